#include "Cobrist/EditWRUndo.h"

#include "Cobrist/BrushRecord.h"
#include "Cobrist/ibrushrel.h"
#include "Cobrist/ibrushset.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/vecinl.h"
#include "quillon/appobj.h"
#include "quillon/critmsg.h"

namespace {

// The version with which the recorder reads back its own brush records; it
// takes every branch of every record.
constexpr int32_t kUndoRecordVersion = 0xFFFF;
constexpr int32_t kBrushStreamSizeHint = 0x10000;

// The undo manager, or NULL when the editor has none.
IUndoManager* GetUndoManager() { return AppGetObj<IUndoManager>(IID_IUndoManager); }

// An object brush keeps its frame in its object, not in its record: the
// frame follows the record in the brush's undo stream.
bool FrameOutsideRecord(IEditBrush* brush) { return brush->GetType() == kEBT_Object; }

void WriteFrame(INxStream* stream, IEditBrush* brush) {
    NxWriteVec3(stream, brush->GetPosition());
    NxWriteMat3(stream, brush->GetOrientation());
    NxWriteVec3(stream, brush->GetScale());
}

void ReadFrame(INxStream* stream, IEditBrush* brush) {
    vec3f position, scale;
    mat3f orientation;
    if (!NxReadVec3(stream, &position) || !NxReadMat3(stream, &orientation) || !NxReadVec3(stream, &scale))
        return;
    brush->SetPosition(position);
    brush->SetOrientation(orientation);
    brush->SetScale(scale);
}

}  // namespace

cEditorWRUndo::cEditorWRUndo(IEditorWR* editorWR) : m_pEditorWR(editorWR) {}

// --- packet makers ----------------------------------------------------------

sEditWRUndoData* cEditorWRUndo::GenerateUndoPacket(eUndoType type, void* data) {
    return new sEditWRUndoData{type, data};
}

INxBufStream* cEditorWRUndo::GenerateBrushStream(IEditBrush* brush) {
    INxBufStream* stream = CreateEmptyNxBufStream(0, kBrushStreamSizeHint);
    brush->Write(stream);
    if (FrameOutsideRecord(brush))
        WriteFrame(stream, brush);
    stream->Seek(0, 0);
    return stream;
}

sEditWRUndoData* cEditorWRUndo::GenerateUndoModify(IEditBrush* brush) {
    brush->AddRef();
    return GenerateUndoPacket(kUT_Modify, new sEditWRUndoModify{GenerateBrushStream(brush), brush});
}

sEditWRUndoData* cEditorWRUndo::GenerateUndoFlag(IEditBrush* brush) {
    brush->AddRef();
    return GenerateUndoPacket(kUT_Flag, new sEditWRUndoFlag{brush->GetFlags(), brush});
}

sEditWRUndoData* cEditorWRUndo::GenerateUndoCreate(IEditBrush* brush) {
    cAutoIPtr<IIDManager> brushIDs(m_pEditorWR->GetBrushIDManager());
    brushIDs->NoteUndo(brush->GetID(), 0);
    brush->AddRef();
    return GenerateUndoPacket(kUT_Create, brush);
}

sEditWRUndoData* cEditorWRUndo::GenerateUndoDestroy(IEditBrush* brush) {
    cAutoIPtr<IIDManager> brushIDs(m_pEditorWR->GetBrushIDManager());
    brushIDs->NoteUndo(brush->GetID(), 1);
    brush->AddRef();
    return GenerateUndoPacket(kUT_Destroy, brush);
}

sEditWRUndoGroup* cEditorWRUndo::GenerateUndoGroup(IBrushGroup* group, int32_t count, IEditBrush** brushes) {
    auto* record = new sEditWRUndoGroup;
    group->AddRef();
    record->pGroup = group;
    for (int32_t i = 0; i < count; ++i) {
        brushes[i]->AddRef();
        record->brushes.Append(brushes[i]);
    }
    return record;
}

sEditWRUndoData* cEditorWRUndo::GenerateUndoRelations(IEditBrush* brush) {
    cAutoIPtr<IBrushRel> rel(AppGetObj<IBrushRel>(IID_IBrushRel));
    if (rel == nullptr)
        return nullptr;
    sEditWRUndoRelations record{1, {}};
    for (const int32_t kind : {int32_t{kBrushRel_AppliesTo}, kBrushRel_AppliesTo | kBrushRel_Reverse}) {
        cAutoIPtr<IBrushSet> others(rel->GetRelatedBrushes(kind, brush, nullptr));
        const bool reverse = (kind & kBrushRel_Reverse) != 0;
        for (int32_t i = 0; i < others->GetNumBrushes(); ++i) {
            IEditBrush* other = others->AccessBrush(i);
            record.relations.Append({kBrushRel_AppliesTo, reverse ? other : brush, reverse ? brush : other});
        }
    }
    return record.relations.Size() > 0 ? GenerateUndoRelations(record, 1) : nullptr;
}

sEditWRUndoData* cEditorWRUndo::GenerateUndoRelations(const sEditWRUndoRelations& from, int32_t restore) {
    auto* record = new sEditWRUndoRelations{restore, from.relations};
    for (unsigned i = 0; i < record->relations.Size(); ++i) {
        record->relations[i].pFrom->AddRef();
        record->relations[i].pTo->AddRef();
    }
    return GenerateUndoPacket(kUT_Relations, record);
}

void cEditorWRUndo::ApplyRelations(const sEditWRUndoRelations& record) {
    cAutoIPtr<IBrushRel> rel(AppGetObj<IBrushRel>(IID_IBrushRel));
    if (rel == nullptr)
        return;
    cAutoIPtr<IBrushSet> restricting(m_pEditorWR->CreateBrushSet());
    for (unsigned i = 0; i < record.relations.Size(); ++i) {
        const sEditWRUndoRelation& r = record.relations[i];
        if (record.restore != 0)
            rel->CreateRelation(r.kind, r.pFrom, r.pTo);
        else
            rel->DestroyRelation(r.kind, r.pFrom, r.pTo);
        restricting->AddBrush(r.pFrom);
    }
    // What a restricting brush cuts follows its relations, as after a toggle.
    for (int32_t i = 0; i < restricting->GetNumBrushes(); ++i) {
        m_pEditorWR->LockForMajorGeom();
        restricting->AccessBrush(i)->NotifyChange(kBM_Geometry);
        m_pEditorWR->UnlockForMajorGeom();
    }
}

void cEditorWRUndo::Record(IUndoManager* undo, eUndoRedoType list, sEditWRUndoData* packet) {
    undo->BeginAction(list);
    undo->AddPacket(list, this, packet);
    undo->EndAction(list);
}

// --- recording --------------------------------------------------------------

HRESULT cEditorWRUndo::OnWREdit(int32_t event) {
    cAutoIPtr<IUndoManager> undo(GetUndoManager());
    if (undo == nullptr || undo->IsBusy())
        return S_FALSE;
    if ((event & kWRE_PreSave) != 0)
        undo->PreSave();
    return S_OK;
}

HRESULT cEditorWRUndo::OnBrushEdit(IEditBrush* brush, int32_t bits) {
    cAutoIPtr<IUndoManager> undo(GetUndoManager());
    if (undo == nullptr || undo->IsBusy())
        return S_FALSE;
    // A brush in no edit space is a temporary of a geometric operation.
    if (brush->GetEditSpaceID() == kNoEditSpace)
        return S_FALSE;
    const int32_t flags = brush->GetFlags();
    // Fragments and walls are derived from other brushes and made again.
    if ((flags & (kBF_SubResult | kBF_HollowResult)) != 0)
        return S_FALSE;
    // A grouped brush follows its group; only its destruction is its own.
    if ((flags & kBF_Grouped) != 0 && bits != kBM_PreDestroy)
        return S_FALSE;
    if ((bits & kBM_PreFlag) != 0)
        Record(undo, kURT_Undo, GenerateUndoFlag(brush));
    if ((bits & (kBM_PreGeometry | kBM_PreMaterial)) != 0)
        Record(undo, kURT_Undo, GenerateUndoModify(brush));
    if ((bits & (kBM_Create | kBM_PreDestroy)) != 0) {
        undo->BeginAction(kURT_Undo);
        if ((bits & kBM_Create) != 0)
            undo->AddPacket(kURT_Undo, this, GenerateUndoCreate(brush));
        if ((bits & kBM_PreDestroy) != 0) {
            // Replayed backwards: the brush is back before its relations.
            if (sEditWRUndoData* relations = GenerateUndoRelations(brush))
                undo->AddPacket(kURT_Undo, this, relations);
            undo->AddPacket(kURT_Undo, this, GenerateUndoDestroy(brush));
        }
        undo->EndAction(kURT_Undo);
    }
    return S_OK;
}

HRESULT cEditorWRUndo::OnGroupEdit(IBrushGroup* group, int32_t count, IEditBrush** brushes, int32_t kind) {
    cAutoIPtr<IUndoManager> undo(GetUndoManager());
    if (undo == nullptr || undo->IsBusy())
        return S_FALSE;
    if ((kind & (kGE_AddBrushes | kGE_RemoveBrushes)) == 0)
        return S_OK;
    // Each packet gets a record of its own, as each is released on its own.
    undo->BeginAction(kURT_Undo);
    if ((kind & kGE_AddBrushes) != 0)
        undo->AddPacket(kURT_Undo, this,
                        GenerateUndoPacket(kUT_GroupAdd, GenerateUndoGroup(group, count, brushes)));
    if ((kind & kGE_RemoveBrushes) != 0)
        undo->AddPacket(kURT_Undo, this,
                        GenerateUndoPacket(kUT_GroupRemove, GenerateUndoGroup(group, count, brushes)));
    undo->EndAction(kURT_Undo);
    return S_OK;
}

// --- applying ---------------------------------------------------------------

HRESULT cEditorWRUndo::OnUndo(void* packet) { return OnOperation(kURT_Redo, static_cast<sEditWRUndoData*>(packet)); }

HRESULT cEditorWRUndo::OnRedo(void* packet) { return OnOperation(kURT_Undo, static_cast<sEditWRUndoData*>(packet)); }

void cEditorWRUndo::ReAddGroupBrushes(sEditWRUndoGroup* record) {
    cAutoIPtr<IEditBrush> groupBrush(QueryInterfacePtr<IEditBrush>(record->pGroup, IID_IEditBrush));
    const mat3f orientation = groupBrush->GetOrientation();
    mat3f back;
    Transpose(orientation, &back);
    cAutoIPtr<IBrushSet> set(m_pEditorWR->CreateBrushSet());
    for (unsigned i = 0; i < record->brushes.Size(); ++i) {
        IEditBrush* brush = record->brushes[i];
        const vec3f center = groupBrush->GetCenter();
        brush->Rotate(back, center);
        set->AddBrush(brush);
    }
    const vec3f center = groupBrush->GetCenter();
    groupBrush->Rotate(back, center);
    record->pGroup->AddBrushes(set);
    // Forward again about the centre it turned back about, not the one that
    // AddBrushes fitted: the members then end up exactly where they were, also
    // when one of them had moved on its own inside the group.
    groupBrush->Rotate(orientation, center);
}

HRESULT cEditorWRUndo::OnOperation(eUndoRedoType list, sEditWRUndoData* packet) {
    cAutoIPtr<IUndoManager> undo(GetUndoManager());
    if (undo == nullptr)
        return E_FAIL;
    switch (packet->type) {
    case kUT_Modify: {
        auto* record = static_cast<sEditWRUndoModify*>(packet->data);
        IEditBrush* brush = record->pBrush;
        Record(undo, list, GenerateUndoModify(brush));
        brush->NotifyChange(kBM_PreGeometry | kBM_PreMaterial);
        record->pStream->Seek(0, 0);
        brush->Read(record->pStream, kUndoRecordVersion);
        if (FrameOutsideRecord(brush))
            ReadFrame(record->pStream, brush);
        brush->NotifyChange(kBM_Geometry | kBM_Material);
        break;
    }
    case kUT_Flag: {
        auto* record = static_cast<sEditWRUndoFlag*>(packet->data);
        Record(undo, list, GenerateUndoFlag(record->pBrush));
        record->pBrush->SetFlags(record->flags);
        break;
    }
    case kUT_Create: {
        auto* brush = static_cast<IEditBrush*>(packet->data);
        Record(undo, list, GenerateUndoDestroy(brush));
        m_pEditorWR->DestroyBrush(brush);
        break;
    }
    case kUT_Destroy: {
        auto* brush = static_cast<IEditBrush*>(packet->data);
        Record(undo, list, GenerateUndoCreate(brush));
        m_pEditorWR->CreateBrush(brush);
        break;
    }
    case kUT_GroupAdd: {
        auto* record = static_cast<sEditWRUndoGroup*>(packet->data);
        Record(undo, list,
               GenerateUndoPacket(kUT_GroupRemove, GenerateUndoGroup(record->pGroup, record->brushes.Size(),
                                                                     record->brushes.AsPointer())));
        record->pGroup->RemoveAllBrushes();
        break;
    }
    case kUT_GroupRemove: {
        auto* record = static_cast<sEditWRUndoGroup*>(packet->data);
        Record(undo, list,
               GenerateUndoPacket(kUT_GroupAdd, GenerateUndoGroup(record->pGroup, record->brushes.Size(),
                                                                  record->brushes.AsPointer())));
        ReAddGroupBrushes(record);
        break;
    }
    case kUT_Relations: {
        auto* record = static_cast<sEditWRUndoRelations*>(packet->data);
        Record(undo, list, GenerateUndoRelations(*record, record->restore != 0 ? 0 : 1));
        ApplyRelations(*record);
        break;
    }
    default:
        CriticalMsg(cFmtStr("Unknown undo packet type! (%d)", static_cast<int>(packet->type)));
        return E_FAIL;
    }
    return S_OK;
}

// --- releasing and sizing ---------------------------------------------------

HRESULT cEditorWRUndo::OnRelease(void* packet) {
    auto* data = static_cast<sEditWRUndoData*>(packet);
    switch (data->type) {
    case kUT_Modify: {
        auto* record = static_cast<sEditWRUndoModify*>(data->data);
        record->pStream->Release();
        record->pBrush->Release();
        delete record;
        break;
    }
    case kUT_Flag: {
        auto* record = static_cast<sEditWRUndoFlag*>(data->data);
        record->pBrush->Release();
        delete record;
        break;
    }
    case kUT_Create:
    case kUT_Destroy:
        static_cast<IEditBrush*>(data->data)->Release();
        break;
    case kUT_GroupAdd:
    case kUT_GroupRemove: {
        auto* record = static_cast<sEditWRUndoGroup*>(data->data);
        record->pGroup->Release();
        for (unsigned i = 0; i < record->brushes.Size(); ++i)
            record->brushes[i]->Release();
        delete record;
        break;
    }
    case kUT_Relations: {
        auto* record = static_cast<sEditWRUndoRelations*>(data->data);
        for (unsigned i = 0; i < record->relations.Size(); ++i) {
            record->relations[i].pFrom->Release();
            record->relations[i].pTo->Release();
        }
        delete record;
        break;
    }
    default:
        CriticalMsg(cFmtStr("Unhandled Release in EditorWRUndo for type %d", static_cast<int>(data->type)));
        break;
    }
    delete data;
    return S_OK;
}

int32_t cEditorWRUndo::AllocSize(void* packet) {
    auto* data = static_cast<sEditWRUndoData*>(packet);
    switch (data->type) {
    case kUT_Modify:
        return 8 + static_cast<sEditWRUndoModify*>(data->data)->pStream->GetSize();
    case kUT_Flag:
        return 8;
    case kUT_Create:
    case kUT_Destroy:
        return 0;
    case kUT_GroupAdd:
    case kUT_GroupRemove:
        return 12 + 4 * static_cast<int32_t>(static_cast<sEditWRUndoGroup*>(data->data)->brushes.Size());
    case kUT_Relations:
        return 12 + 12 * static_cast<int32_t>(static_cast<sEditWRUndoRelations*>(data->data)->relations.Size());
    default:
        CriticalMsg(cFmtStr("Unhandled AllocSize in EditorWRUndo for type %d", static_cast<int>(data->type)));
        return 0;
    }
}
