/*
 * Keeps one table from object ID to object brush in step with the position property. Init
 * subscribes the embedded sink; from then on a position change notifies the object's brush or
 * creates one, and a position removal ends in RemoveBrush. The table owns one reference per entry.
 * Destruction can start from the brush or from the object, and the brush's object ID and mapped
 * flag tell the two cases apart.
 */
#include "Cobrist/BrushObjMap.h"

#include <new>

#include "comtools/apis/ipointer.h"
#include "cpptools/apis/hshpptem.h"
#include "quillon/appobj.h"

IObjPosProperty* g_pObjPosProperty = nullptr;

HRESULT BrushObjMapCreate() {
    cBrushObjMap* map = new (std::nothrow) cBrushObjMap;
    if (map == nullptr)
        return E_FAIL;
    // The creation reference goes at once: the application object's own
    // reference from the registration keeps the map.
    cAutoIPtr<IBrushObjMap> creation(map);
    return S_OK;
}

// --- the position listener --------------------------------------------------

void cObjPosSinkBase::OnPositionRemove(ObjID) {}

void cObjPosSink::OnPositionChange(ObjID id, int32_t created, int32_t) {
    cAutoIPtr<IObjectBrush> brush(m_pMap->GetBrush(id));
    if (brush != nullptr)
        brush->OnPositionChange(created);
    else
        m_pMap->CreateBrush(id, nullptr);
}

void cObjPosSink::OnPositionRemove(ObjID id) { m_pMap->RemoveBrush(id); }

// --- life -------------------------------------------------------------------

cBrushObjMap::cBrushObjMap()
    : cAOM1<IBrushObjMap, &IID_IBrushObjMap, 1>("Object to Brush Map", 0x4000, nullptr), m_Sink(this) {}

cBrushObjMap::~cBrushObjMap() { Clear(); }

HRESULT cBrushObjMap::Init() {
    g_pObjPosProperty = AppGetObj<IObjPosProperty>(IID_IObjPosProperty);
    if (g_pObjPosProperty != nullptr)
        g_pObjPosProperty->Listen(&m_Sink);
    m_pEditorWR = AppGetObj<IEditorWR>(IID_IEditorWR);
    return S_OK;
}

HRESULT cBrushObjMap::Term() {
    if (g_pObjPosProperty != nullptr) {
        // Unlisten needs the property, so it comes before the release that may end it.
        g_pObjPosProperty->Unlisten(&m_Sink);
        g_pObjPosProperty->Release();
        g_pObjPosProperty = nullptr;
    }
    if (m_pEditorWR != nullptr)
        m_pEditorWR->Release();
    // From here CreateBrush returns E_FAIL, and RemoveBrush only drops the table's entry.
    m_pEditorWR = nullptr;
    return S_OK;
}

// --- the table --------------------------------------------------------------

IObjectBrush* cBrushObjMap::GetBrush(ObjID id) {
    IObjectBrush* brush = nullptr;
    if (!m_Table.Lookup(id, &brush))
        return nullptr;
    // The table keeps its own reference, so the caller gets a second one and must release it.
    brush->AddRef();
    return brush;
}

ObjID* cBrushObjMap::GetObjID(ObjID* out, IObjectBrush* brush) {
    if (brush != nullptr)
        return brush->GetObjID(out);
    *out = OBJ_NULL;
    return out;
}

HRESULT cBrushObjMap::AddBrush(ObjID id, IObjectBrush* brush) {
    if (brush == nullptr)
        return S_FALSE;
    // Keeps the pairing one to one: neither a second brush for an object nor a brush that is
    // already mapped gets in.
    if (m_Table.HasKey(id) || brush->IsMapped())
        return E_FAIL;
    brush->AddRef();
    m_Table.Insert(id, brush);
    brush->SetMapped(TRUE);
    brush->SetObjID(id);
    return S_OK;
}

HRESULT cBrushObjMap::CreateBrush(ObjID id, IObjectBrush** out) {
    if (m_Table.HasKey(id) || m_pEditorWR == nullptr)
        return E_FAIL;
    cAutoIPtr<IEditBrush> brush(m_pEditorWR->PreCreateBrush(kEBT_Object, 0));
    if (brush == nullptr)
        return E_FAIL;
    IObjectBrush* objectBrush = QueryInterfacePtr<IObjectBrush>(brush, IID_IObjectBrush);
    if (objectBrush == nullptr)
        return E_FAIL;
    // ID, mapped flag and table entry are all in place before PostCreateBrush, so a lookup made
    // during it already finds the brush.
    objectBrush->SetObjID(id);
    objectBrush->SetMapped(TRUE);
    m_Table.Insert(id, objectBrush);  // with the query's reference
    m_pEditorWR->PostCreateBrush(brush);
    if (out != nullptr) {
        objectBrush->AddRef();
        *out = objectBrush;
    }
    return S_OK;
}

HRESULT cBrushObjMap::RemoveBrush(ObjID id) {
    IObjectBrush* brush = nullptr;
    if (!m_Table.Lookup(id, &brush))
        return S_FALSE;
    // With the entry gone first, a nested removal of the same ID returns S_FALSE instead of
    // releasing twice.
    m_Table.Delete(id);
    // A brush whose object ID is already cleared is being destroyed itself
    // and took its object with it.
    ObjID object = OBJ_NULL;
    brush->GetObjID(&object);
    if (object != OBJ_NULL && m_pEditorWR != nullptr) {
        // An unmapped brush skips the object destruction in cObjectBrush::OnModify, so the object
        // being removed is not destroyed again from here.
        brush->SetMapped(FALSE);
        cAutoIPtr<IEditBrush> editBrush(QueryInterfacePtr<IEditBrush>(brush, IID_IEditBrush));
        m_pEditorWR->DestroyBrush(editBrush);
    }
    brush->Release();
    return S_OK;
}

HRESULT cBrushObjMap::Clear() {
    // Only the references are given up; no brush or object is destroyed through the editor.
    for (auto iter = m_Table.Iter(); !iter.Done(); iter.Next())
        iter.Value()->Release();
    m_Table.Clear(cObjBrushTable::kSizeHint);
    return S_OK;
}
