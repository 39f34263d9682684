// The object-to-brush map: follows the object system's positions, keeping
// one object brush in edit space 0 for every object that has a position.
#pragma once

#include "Cobrist/ibrushobjmap.h"
#include "Cobrist/ieditwr.h"
#include "comtools/apis/aggmember.h"
#include "comtools/apis/objmodel.h"
#include "cpptools/apis/hashpp.h"
#include "object/objpos.h"

// The position property, held from the map's Init to its Term (NULL
// otherwise); object brushes read and write their objects' positions
// through it.
extern IObjPosProperty* g_pObjPosProperty;

// Game object to its brush; one reference held per brush.
class cObjBrushTable : public cHashTable<ObjID, IObjectBrush*, cHashTableFunctions<ObjID>> {
public:
    // The size the table starts with and is cleared back to.
    static constexpr int kSizeHint = 10;
    cObjBrushTable() : cHashTable<ObjID, IObjectBrush*, cHashTableFunctions<ObjID>>(kSizeHint) {}
};

// A position listener whose removal handler does nothing.
class cObjPosSinkBase : public cCTSAO1<IObjPosSink, &IID_IObjPosSink> {
public:
    void OnPositionRemove(ObjID id) override;
};

class cBrushObjMap;

// The map's listener. Embedded in the map, it lives and dies with it; its
// reference count is never used to delete it.
class cObjPosSink : public cObjPosSinkBase {
public:
    explicit cObjPosSink(cBrushObjMap* map) : m_pMap(map) {}
    // A known object's brush hears of the move; an unknown object gets one.
    void OnPositionChange(ObjID id, int32_t created, int32_t unused) override;
    void OnPositionRemove(ObjID id) override;

private:
    cBrushObjMap* m_pMap;
};

class cBrushObjMap : public cAOM1<IBrushObjMap, &IID_IBrushObjMap, 1> {
public:
    // Registers itself as "Object to Brush Map", priority 0x4000.
    cBrushObjMap();
    ~cBrushObjMap() override;

    // ICompoundControl: starts and stops listening to the positions.
    HRESULT Init() override;
    HRESULT Term() override;

    // IBrushObjMap
    IObjectBrush* GetBrush(ObjID id) override;
    ObjID* GetObjID(ObjID* out, IObjectBrush* brush) override;
    HRESULT AddBrush(ObjID id, IObjectBrush* brush) override;
    HRESULT RemoveBrush(ObjID id) override;
    HRESULT CreateBrush(ObjID id, IObjectBrush** out) override;
    HRESULT Clear() override;

private:
    cObjBrushTable m_Table;
    cObjPosSink m_Sink;
    IEditorWR* m_pEditorWR = nullptr;  // reference held from Init to Term
};
