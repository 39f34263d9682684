// Object brushes: basic box brushes whose frame is their game object's:
// position and facing from the object-position property, scale from the
// object's "Scale" property, default name from the object's name.
#pragma once

#include <cstdint>

#include "Cobrist/BBrushConv.h"
#include "Cobrist/iobjbrush.h"
#include "object/objpos.h"
#include "quillon/str.h"

class cObjectBrush : public cCTE1<cEditBasicBrush, IObjectBrush, &IID_IObjectBrush> {
public:
    cObjectBrush();

    // IEditBrush
    const char* GetDefaultName(cAnsiStr& out) override;
    // The basic brush's copy, then a copy of the source's object, which this
    // brush then stands for.
    HRESULT CopyFrom(IEditBrush* source) override;
    // The origin, for an object without a position.
    const vec3f& GetPosition() override;
    // The identity, for an object without a position.
    const mat3f& GetOrientation() override;
    // (1, 1, 1) for an object without a "Scale" value.
    const vec3f& GetScale() override;
    // The setters write the object's records; the change comes back through
    // the position listener. E_FAIL without the position property, and for a
    // frame outside the world. A move the object system makes itself is
    // heard, not checked.
    HRESULT SetPosition(const vec3f& position) override;
    HRESULT SetOrientation(const mat3f& orientation) override;
    // E_FAIL, nothing changed, for an object without a "Scale" value.
    HRESULT SetScale(const vec3f& scale) override;
    // The base record and the object ID.
    HRESULT Write(INxStream* stream) override;
    // Enters the brush in the object-to-brush map under the live object ID.
    HRESULT Read(INxStream* stream, int32_t version) override;

    // IObjectBrush
    const sObjPos* GetObjPos() override;
    ObjID* GetObjID(ObjID* out) override;
    HRESULT SetObjID(ObjID id) override;
    HRESULT SetMapped(BOOL mapped) override;
    BOOL IsMapped() override;
    HRESULT OnPositionChange(int32_t unused) override;

    // Destroying a mapped brush destroys its object, which the brush keeps
    // the state of; the brush brought back (undo) brings its object back.
    void OnModify(int32_t bits) override;

    // Leaves the object-to-brush map, without destroying the object's brush.
    void DropUnloaded() override;

    // The object's frame as the undo recorder keeps it beside the record:
    // its position record (location and facing) as it is, and its scale.
    // Reading it back gives the object that frame exactly.
    void WriteObjectFrame(INxStream* stream);
    void ReadObjectFrame(INxStream* stream);

protected:
    size_t ObjectBytes() const override { return sizeof(cObjectBrush); }

private:
    // The object this brush destroyed with its own destruction, as it was.
    struct sDepartedObject {
        ObjID id = OBJ_NULL;
        cAnsiStr name;
        bool hasPosition = false;
        sObjPos position{};
        bool hasScale = false;
        vec3f scale;
    };
    void DestroyObject();
    // Gives the departed object back to the object system (under its ID when
    // that is free) and enters this brush in the map as its brush again.
    void BringBackObject();

    ObjID m_ObjID = OBJ_NULL;
    BOOL m_Mapped = FALSE;
    mat3f m_Orientation;  // the last orientation handed out
    sDepartedObject m_Departed;
};
