// Box brushes: brushes given by a frame (the box centre, an orientation whose
// rows are the box's axes, and the full edge lengths along them).
// cEditBasicBrush works every geometric operation out through the six frame
// accessors, which its subclasses supply; cEditBoxBrush stores the frame.
//
// A move that would take a corner of the box out of the world, or give it an
// orientation that is no rotation, is refused with E_FAIL and one message,
// and changes nothing (WorldExtent.h).
#pragma once

#include "Cobrist/Brush.h"
#include "Cobrist/ibbrush.h"

class cEditBasicBrush : public cCTE1<cEditBrush, IEditBasicBrush, &IID_IEditBasicBrush> {
public:
    // The flags, then position, orientation and scale through this brush's
    // own setters.
    HRESULT CopyFrom(IEditBrush* source) override;
    const vec3f& GetCenter() override;
    // Half the box diagonal.
    float GetRadius() override;
    HRESULT Translate(const vec3f& delta) override;
    HRESULT Rotate(const mat3f& rotation, const vec3f& pivot) override;
    HRESULT RotateAxis(const vec3f& axis, float angle, const vec3f& pivot) override;
    // The factors scale the box along its own axes and move its position
    // along the world axes. Scaling in world axes is refused with S_FALSE.
    HRESULT Scale(const vec3f& factors, const vec3f& pivot, int32_t worldAxes) override;
    // The eight corners: 0-3 around the +C face, 4-7 around the -C face.
    HRESULT GetVertices(cDynClassArray<vec3f>& out) override;
    HRESULT GetEdgeMidpoints(cDynClassArray<vec3f>& out) override;
    HRESULT GetFaceCenters(cDynClassArray<vec3f>& out) override;
    HRESULT Convert(int32_t kind) override;

    // The box of the frame within the bound of the brush's edits.
    bool FitsWorldAt(const vec3f& position, const mat3f& orientation, const vec3f& scale) override;

protected:
    // Whether the frame may become this one: it fits the world, or the
    // brush's check is held. When not, the refusal's message has been raised.
    bool FrameMayBecome(const vec3f& position, const mat3f& orientation, const vec3f& scale);

private:
    // Turns the brush to `orientation` and carries its position around the
    // pivot by `rotation`, once the frame where both end fits the world.
    HRESULT Turn(const mat3f& rotation, const mat3f& orientation, const vec3f& pivot);
};

class cEditBoxBrush : public cEditBasicBrush {
public:
    const vec3f& GetPosition() override;
    const mat3f& GetOrientation() override;
    const vec3f& GetScale() override;
    // Each setter brackets its change with kBM_PreGeometry and kBM_Geometry,
    // also when the value stays the same; what it refuses is a frame outside
    // the world.
    HRESULT SetPosition(const vec3f& position) override;
    HRESULT SetOrientation(const mat3f& orientation) override;
    HRESULT SetScale(const vec3f& scale) override;
    // The box record: the base record, position, orientation (row 0 first)
    // and scale. Read stores the frame directly and sends nothing; a frame
    // that is no number, beyond any in the world or turned by no rotation is
    // refused.
    HRESULT Write(INxStream* stream) override;
    HRESULT Read(INxStream* stream, int32_t version) override;

protected:
    size_t ObjectBytes() const override { return sizeof(cEditBoxBrush); }

    vec3f m_Position;
    mat3f m_Orientation;
    vec3f m_Scale{1.0f, 1.0f, 1.0f};
};
