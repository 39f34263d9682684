#include "Cobrist/EditWRUndo.h"

#include "Cobrist/BrushGroup.h"

#include "Cobrist/Brush.h"
#include "Cobrist/BrushObj.h"
#include "Cobrist/BrushRecord.h"
#include "Cobrist/ibrushgrp.h"
#include "Cobrist/ibrushrel.h"
#include "Cobrist/ibrushset.h"
#include "Cobrist/iedspace.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/vecinl.h"
#include "quillon/appobj.h"
#include "quillon/critmsg.h"

namespace {

// The version with which the recorder reads back its own brush records; it
// takes every branch of every record.
constexpr int32_t kUndoRecordVersion = 0xFFFF;
constexpr int32_t kBrushStreamSizeHint = 0x10000;
constexpr int kHeldSizeHint = 10;

// The changes that record a brush's state before they happen.
constexpr int32_t kStateBits = kBM_PreFlag | kBM_PreGeometry | kBM_PreMaterial;

// The undo manager, or NULL when the editor has none.
IUndoManager* GetUndoManager() { return AppGetObj<IUndoManager>(IID_IUndoManager); }

// An object brush keeps its frame in its object, not in its record: the
// frame follows the record in the brush's undo stream.
bool FrameOutsideRecord(IEditBrush* brush) { return brush->GetType() == kEBT_Object; }

void WriteFrame(INxStream* stream, IEditBrush* brush) {
    if (auto* object = dynamic_cast<cObjectBrush*>(AsEditBrush(brush)))
        object->WriteObjectFrame(stream);
}

void ReadFrame(INxStream* stream, IEditBrush* brush) {
    // The frame was the brush's, inside the world; its position record and
    // its scale, set one after the other, may pass beyond its edge on the way.
    const cWorldCheckHold checked(brush);
    if (auto* object = dynamic_cast<cObjectBrush*>(AsEditBrush(brush)))
        object->ReadObjectFrame(stream);
}

// The brushes a packet holds the state of, borrowed.
cDynArray<IEditBrush*> BrushesOf(const sEditWRUndoData* packet) {
    cDynArray<IEditBrush*> brushes;
    switch (packet->type) {
    case kUT_Modify: {
        const auto* record = static_cast<const sEditWRUndoModify*>(packet->data);
        brushes.Append(record->pBrush);
        for (unsigned i = 0; i < record->followers.Size(); ++i)
            brushes.Append(record->followers[i].pBrush);
        break;
    }
    case kUT_Flag:
        brushes.Append(static_cast<const sEditWRUndoFlag*>(packet->data)->pBrush);
        break;
    default:
        break;
    }
    return brushes;
}

// The members of a group brush, borrowed; none for any other brush.
cDynArray<IEditBrush*> MembersOf(IEditBrush* brush) {
    cDynArray<IEditBrush*> members;
    // For a brush that is not a group the pointer stays null, the loop ends at once and the empty
    // list gives a modify packet without followers.
    cAutoIPtr<IBrushGroup> group(brush->GetType() == kEBT_Group ? QueryInterfacePtr<IBrushGroup>(brush, IID_IBrushGroup)
                                                                : nullptr);
    for (int32_t i = 0; group != nullptr && i < group->GetNumBrushes(); ++i)
        members.Append(group->AccessBrush(i));
    return members;
}

bool IsInItsEditSpace(IEditorWR* wr, IEditBrush* brush) {
    IEditSpace* space = wr->AccessEditSpace(brush->GetEditSpaceID());
    if (space == nullptr)
        return false;
    // The ID alone is not enough: another brush may be found under it, so the pointers are
    // compared as well.
    cAutoIPtr<IEditBrush> found(space->GetBrush(brush->GetID()));
    return found == brush;
}

// A memory stream's own object, beside the block of its bytes.
constexpr size_t kMemoryStreamBytes = 88;

int32_t StreamHeapBytes(INxBufStream* stream) {
    return UndoHeapBytes(kMemoryStreamBytes) + UndoHeapBytes(static_cast<size_t>(stream->GetSize()));
}

// A stream of the source's bytes that holds no more than them, at its start.
INxBufStream* ExactCopy(INxBufStream* source) {
    const int32_t size = source->GetSize();
    cDynArray<uint8_t> bytes(size);
    source->Seek(0, 0);
    source->Read(bytes.AsPointer(), size);
    INxBufStream* copy = CreateEmptyNxBufStream(0, size);
    copy->Write(bytes.AsPointer(), size);
    copy->Seek(0, 0);
    return copy;
}

}  // namespace

// The manager is kept for the whole scope, so the end goes to the same manager as the begin.
// Without a manager the scope does nothing.
cUndoAction::cUndoAction() : m_pUndo(GetUndoManager()) {
    if (m_pUndo != nullptr)
        m_pUndo->BeginAction(kURT_Undo);
}

cUndoAction::~cUndoAction() {
    if (m_pUndo != nullptr) {
        m_pUndo->EndAction(kURT_Undo);
        // The reference is given up last, because EndAction still needs the manager.
        m_pUndo->Release();
    }
}

cEditorWRUndo::cEditorWRUndo(IEditorWR* editorWR) : m_pEditorWR(editorWR), m_Held(kHeldSizeHint) {}

// --- packet makers ----------------------------------------------------------

sEditWRUndoData* cEditorWRUndo::GenerateUndoPacket(eUndoType type, void* data) {
    // The data pointer is untyped and only the type tells what it points to. A new type needs its
    // own case in OnOperation, OnRelease and AllocSize.
    return new sEditWRUndoData{type, data};
}

INxBufStream* cEditorWRUndo::GenerateBrushStream(IEditBrush* brush) {
    return GenerateBrushStream(brush, brush->GetFlags());
}

// The record is written into a stream that grows as it goes, then copied
// into one of its own size: the packet keeps what it holds and no more.
INxBufStream* cEditorWRUndo::GenerateBrushStream(IEditBrush* brush, int32_t flags) {
    cAutoIPtr<INxBufStream> written(CreateEmptyNxBufStream(0, kBrushStreamSizeHint));
    if (flags == brush->GetFlags())
        brush->Write(written);
    else
        AsEditBrush(brush)->WriteWithFlags(written, flags);
    if (FrameOutsideRecord(brush))
        WriteFrame(written, brush);
    return ExactCopy(written);
}

sEditWRUndoData* cEditorWRUndo::GenerateUndoModify(IEditBrush* brush, int32_t count, IEditBrush* const* followers) {
    brush->AddRef();
    auto* record = new sEditWRUndoModify{GenerateBrushStream(brush), brush, {}};
    AppendRecords(record, count, followers);
    return GenerateUndoPacket(kUT_Modify, record);
}

void cEditorWRUndo::AppendRecords(sEditWRUndoModify* record, int32_t count, IEditBrush* const* brushes) {
    for (int32_t i = 0; i < count; ++i) {
        brushes[i]->AddRef();
        record->followers.Append({GenerateBrushStream(brushes[i]), brushes[i]});
    }
}

sEditWRUndoData* cEditorWRUndo::GenerateUndoFlag(IEditBrush* brush) {
    // The flags are copied here, so this must run before the new flags are set.
    brush->AddRef();
    return GenerateUndoPacket(kUT_Flag, new sEditWRUndoFlag{brush->GetFlags(), brush});
}

sEditWRUndoData* cEditorWRUndo::GenerateUndoCreate(IEditBrush* brush) {
    cAutoIPtr<IIDManager> brushIDs(m_pEditorWR->GetBrushIDManager());
    brushIDs->NoteUndo(brush->GetID(), 0);
    // The brush itself is the packet's data, with no stream beside it; this reference is the one
    // that OnRelease gives back.
    brush->AddRef();
    return GenerateUndoPacket(kUT_Create, brush);
}

sEditWRUndoData* cEditorWRUndo::GenerateUndoDestroy(IEditBrush* brush) {
    cAutoIPtr<IIDManager> brushIDs(m_pEditorWR->GetBrushIDManager());
    brushIDs->NoteUndo(brush->GetID(), 1);
    // This reference keeps the brush alive after it has left the world, so that undoing the
    // destruction can put the same object back.
    brush->AddRef();
    return GenerateUndoPacket(kUT_Destroy, brush);
}

// Gives null when there is no relation database or the brush has no relations, so the caller must
// test the result before adding it.
sEditWRUndoData* cEditorWRUndo::GenerateUndoRelations(IEditBrush* brush) {
    cAutoIPtr<IBrushRel> rel(AppGetObj<IBrushRel>(IID_IBrushRel));
    if (rel == nullptr)
        return nullptr;
    sEditWRUndoRelations record{1, {}};
    // The first pass finds the brushes this one applies to, the second those that apply to it. If
    // A applies to B and C applies to A, the record for A holds A to B and C to A.
    for (const int32_t kind : {int32_t{kBrushRel_AppliesTo}, kBrushRel_AppliesTo | kBrushRel_Reverse}) {
        cAutoIPtr<IBrushSet> others(rel->GetRelatedBrushes(kind, brush, nullptr));
        const bool reverse = (kind & kBrushRel_Reverse) != 0;
        for (int32_t i = 0; i < others->GetNumBrushes(); ++i) {
            IEditBrush* other = others->AccessBrush(i);
            // A brush restricted to itself is found both ways: once is enough.
            if (reverse && other == brush)
                continue;
            record.relations.Append({kBrushRel_AppliesTo, reverse ? other : brush, reverse ? brush : other});
        }
    }
    // The local record holds no references; the overload copies the list and takes them for the
    // packet.
    return record.relations.Size() > 0 ? GenerateUndoRelations(record, 1) : nullptr;
}

sEditWRUndoData* cEditorWRUndo::GenerateUndoRelations(const sEditWRUndoRelations& from, int32_t restore) {
    // The list is copied and both ends of every relation are referenced again, so the source
    // packet and the new one can be released independently.
    auto* record = new sEditWRUndoRelations{restore, from.relations};
    for (unsigned i = 0; i < record->relations.Size(); ++i) {
        record->relations[i].pFrom->AddRef();
        record->relations[i].pTo->AddRef();
    }
    return GenerateUndoPacket(kUT_Relations, record);
}

void cEditorWRUndo::Record(IUndoManager* undo, eUndoRedoType list, sEditWRUndoData* packet) {
    undo->BeginAction(list);
    undo->AddPacket(list, this, packet);
    undo->EndAction(list);
}

// --- recording --------------------------------------------------------------

void cEditorWRUndo::FollowCreation(IEditBrush* brush, int32_t bits) {
    if ((bits & kBM_PreCreate) != 0 && !IsBeingCreated(brush)) {
        brush->AddRef();
        m_Creating.Append(brush);
    }
    if ((bits & (kBM_Create | kBM_PreDestroy)) == 0)
        return;
    for (unsigned i = 0; i < m_Creating.Size(); ++i) {
        if (m_Creating[i] == brush) {
            m_Creating.FastDeleteItem(i);
            brush->Release();
            return;
        }
    }
}

bool cEditorWRUndo::IsBeingCreated(IEditBrush* brush) const {
    for (unsigned i = 0; i < m_Creating.Size(); ++i)
        if (m_Creating[i] == brush)
            return true;
    return false;
}

void cEditorWRUndo::ForgetCreations() {
    cDynArray<IEditBrush*> creating = m_Creating;
    m_Creating.SetSize(0);
    for (unsigned i = 0; i < creating.Size(); ++i)
        creating[i]->Release();
}

HRESULT cEditorWRUndo::OnWREdit(int32_t event) {
    if ((event & kWRE_Reset) != 0)
        ForgetCreations();
    cAutoIPtr<IUndoManager> undo(GetUndoManager());
    if (undo == nullptr || undo->IsBusy())
        return S_FALSE;
    if ((event & kWRE_PreSave) != 0)
        undo->PreSave();
    return S_OK;
}

HRESULT cEditorWRUndo::OnBrushEdit(IEditBrush* brush, int32_t bits) {
    FollowCreation(brush, bits);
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
    // What a brush goes through before its creation (its first faces) is
    // undone with its creation.
    if ((bits & kStateBits) != 0 && (!IsInItsEditSpace(m_pEditorWR, brush) || IsBeingCreated(brush)))
        return S_FALSE;
    if ((bits & (kStateBits | kBM_Create | kBM_PreDestroy)) == 0)
        return S_OK;
    undo->BeginAction(kURT_Undo);
    FollowOpenAction(undo);
    if ((bits & kStateBits) != 0)
        RecordState(undo, brush, (bits & (kBM_PreGeometry | kBM_PreMaterial)) != 0);
    if ((bits & kBM_Create) != 0) {
        sEditWRUndoData* creation = GenerateUndoCreate(brush);
        HoldCreation(brush, creation);
        undo->AddPacket(kURT_Undo, this, creation);
    }
    if ((bits & kBM_PreDestroy) != 0) {
        // Replayed backwards: the brush is back before its relations.
        if (sEditWRUndoData* relations = GenerateUndoRelations(brush))
            undo->AddPacket(kURT_Undo, this, relations);
        undo->AddPacket(kURT_Undo, this, GenerateUndoDestroy(brush));
    }
    undo->EndAction(kURT_Undo);
    return S_OK;
}

// A membership change is recorded before it happens, as the group's record
// with those of every brush it concerns; the change itself and what it
// derives (the fit, the members' marks) are then not recorded.
HRESULT cEditorWRUndo::OnGroupEdit(IBrushGroup* group, int32_t count, IEditBrush** brushes, int32_t kind) {
    cAutoIPtr<IUndoManager> undo(GetUndoManager());
    if (undo == nullptr || undo->IsBusy())
        return S_FALSE;
    if ((kind & kGE_PreMembers) == 0)
        return S_OK;
    cAutoIPtr<IEditBrush> groupBrush(QueryInterfacePtr<IEditBrush>(group, IID_IEditBrush));
    if (groupBrush == nullptr || groupBrush->GetEditSpaceID() == kNoEditSpace)
        return S_FALSE;
    undo->BeginAction(kURT_Undo);
    FollowOpenAction(undo);
    RecordMembership(undo, groupBrush, count, brushes);
    undo->EndAction(kURT_Undo);
    return S_OK;
}

// --- one state packet per brush and action -----------------------------------

void cEditorWRUndo::FollowOpenAction(IUndoManager* undo) {
    const int32_t action = undo->GetOpenAction(kURT_Undo);
    if (action == m_HeldAction)
        return;
    m_HeldAction = action;
    if (m_Held.Count() > 0)
        m_Held.Clear(kHeldSizeHint);
}

cEditorWRUndo::sHeld cEditorWRUndo::Held(IEditBrush* brush) const {
    sHeld held;
    m_Held.Lookup(brush, &held);
    return held;
}

void cEditorWRUndo::Hold(IEditBrush* brush, sEditWRUndoData* state) {
    sHeld held = Held(brush);
    held.state = state;
    m_Held.Set(brush, held);
}

void cEditorWRUndo::HoldCreation(IEditBrush* brush, sEditWRUndoData* creation) {
    sHeld held = Held(brush);
    held.creation = creation;
    m_Held.Set(brush, held);
}

void cEditorWRUndo::Unhold(IEditBrush* brush, const sEditWRUndoData* packet) {
    sHeld held;
    if (m_Held.Lookup(brush, &held) == 0)
        return;
    if (held.creation == packet)
        held.creation = nullptr;
    if (held.state == packet)
        held.state = nullptr;
    if (held.state == nullptr && held.creation == nullptr)
        m_Held.Delete(brush);
    else
        m_Held.Set(brush, held);
}

cDynArray<IEditBrush*> cEditorWRUndo::NotYetRecorded(int32_t count, IEditBrush* const* brushes, bool withCreated) {
    cDynArray<IEditBrush*> result;
    for (int32_t i = 0; i < count; ++i) {
        const sHeld held = Held(brushes[i]);
        if (held.state != nullptr) {
            if (held.state->type == kUT_Flag)
                MakeWhole(held.state);
        } else if (held.creation == nullptr || withCreated) {
            result.Append(brushes[i]);
        }
    }
    return result;
}

void cEditorWRUndo::AddFollowers(sEditWRUndoData* packet, cDynArray<IEditBrush*> brushes) {
    AppendRecords(static_cast<sEditWRUndoModify*>(packet->data), static_cast<int32_t>(brushes.Size()),
                  brushes.AsPointer());
    for (unsigned i = 0; i < brushes.Size(); ++i)
        Hold(brushes[i], packet);
}

void cEditorWRUndo::MakeWhole(sEditWRUndoData* packet) {
    auto* flag = static_cast<sEditWRUndoFlag*>(packet->data);
    IEditBrush* brush = flag->pBrush;  // the reference passes to the record
    packet->data = new sEditWRUndoModify{GenerateBrushStream(brush, flag->flags), brush, {}};
    packet->type = kUT_Modify;
    delete flag;
    // A group's geometry change moves its members: their records come too.
    cDynArray<IEditBrush*> members = MembersOf(brush);
    AddFollowers(packet, NotYetRecorded(static_cast<int32_t>(members.Size()), members.AsPointer(), false));
}

void cEditorWRUndo::RecordState(IUndoManager* undo, IEditBrush* brush, bool whole) {
    const sHeld held = Held(brush);
    if (whole && held.state != nullptr && held.state->type == kUT_Flag)
        MakeWhole(held.state);
    if (held.state != nullptr || held.creation != nullptr)
        return;
    sEditWRUndoData* packet = nullptr;
    if (whole) {
        cDynArray<IEditBrush*> members = MembersOf(brush);
        packet = GenerateUndoModify(brush, 0, nullptr);
        AddFollowers(packet, NotYetRecorded(static_cast<int32_t>(members.Size()), members.AsPointer(), false));
    } else {
        packet = GenerateUndoFlag(brush);
    }
    Hold(brush, packet);
    undo->AddPacket(kURT_Undo, this, packet);
}

// The brushes the change concerns come with the group's record even when the
// action created them: undoing their creation needs them out of the group.
void cEditorWRUndo::RecordMembership(IUndoManager* undo, IEditBrush* group, int32_t count, IEditBrush* const* brushes) {
    const sHeld held = Held(group);
    if (held.state != nullptr && held.state->type == kUT_Flag)
        MakeWhole(held.state);
    const cDynArray<IEditBrush*> followers = NotYetRecorded(count, brushes, true);
    if (held.state != nullptr) {
        AddFollowers(held.state, followers);
        return;
    }
    sEditWRUndoData* packet = GenerateUndoModify(group, 0, nullptr);
    Hold(group, packet);
    AddFollowers(packet, followers);
    undo->AddPacket(kURT_Undo, this, packet);
}

// --- applying ---------------------------------------------------------------

HRESULT cEditorWRUndo::OnUndo(void* packet) { return OnOperation(kURT_Redo, static_cast<sEditWRUndoData*>(packet)); }

// Redoing refills the undo list, just as undoing fills the redo list.
HRESULT cEditorWRUndo::OnRedo(void* packet) { return OnOperation(kURT_Undo, static_cast<sEditWRUndoData*>(packet)); }

void cEditorWRUndo::RestoreRecord(const sEditWRUndoRecord& record) {
    IEditBrush* brush = record.pBrush;
    // The notices ahead of the change go out while the brush still has its old state, and the
    // matching ones below follow once record and frame are both in place.
    brush->NotifyChange(kBM_PreGeometry | kBM_PreMaterial);
    ReadRecordOver(brush, record.pStream, kUndoRecordVersion);
    // The frame stands behind the record in the stream, so it can only be read after it.
    if (FrameOutsideRecord(brush))
        ReadFrame(record.pStream, brush);
    brush->NotifyChange(kBM_Geometry | kBM_Material);
}

void cEditorWRUndo::ApplyRelations(const sEditWRUndoRelations& record) {
    cAutoIPtr<IBrushRel> rel(AppGetObj<IBrushRel>(IID_IBrushRel));
    if (rel == nullptr)
        return;
    cAutoIPtr<IBrushSet> restricting(m_pEditorWR->CreateBrushSet());
    for (unsigned i = 0; i < record.relations.Size(); ++i) {
        const sEditWRUndoRelation& r = record.relations[i];
        // A relation to a brush that is gone meanwhile (one the action
        // created and undo took away) does not come back without it.
        if (record.restore != 0 && (!IsInItsEditSpace(m_pEditorWR, r.pFrom) || !IsInItsEditSpace(m_pEditorWR, r.pTo)))
            continue;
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

HRESULT cEditorWRUndo::OnOperation(eUndoRedoType list, sEditWRUndoData* packet) {
    cAutoIPtr<IUndoManager> undo(GetUndoManager());
    if (undo == nullptr)
        return E_FAIL;
    switch (packet->type) {
    case kUT_Modify: {
        auto* record = static_cast<sEditWRUndoModify*>(packet->data);
        cDynArray<IEditBrush*> followers;
        for (unsigned i = 0; i < record->followers.Size(); ++i)
            followers.Append(record->followers[i].pBrush);
        Record(undo, list,
               GenerateUndoModify(record->pBrush, static_cast<int32_t>(followers.Size()), followers.AsPointer()));
        // A group's record comes with those of its members: placing them from
        // the group's frame first would run their CSG through states that
        // never were.
        auto* group = record->pBrush->GetType() == kEBT_Group ? static_cast<cGroupBrush*>(record->pBrush) : nullptr;
        if (group != nullptr)
            group->HoldMemberPlacement(true);
        RestoreRecord({record->pStream, record->pBrush});
        if (group != nullptr)
            group->HoldMemberPlacement(false);
        for (unsigned i = 0; i < record->followers.Size(); ++i)
            RestoreRecord(record->followers[i]);
        break;
    }
    case kUT_Flag: {
        auto* record = static_cast<sEditWRUndoFlag*>(packet->data);
        Record(undo, list, GenerateUndoFlag(record->pBrush));
        record->pBrush->SetFlags(record->flags);
        break;
    }
    case kUT_Create: {
        // As a destruction by the user: the restrictions that name the brush
        // (given it since its creation) come back with it.
        auto* brush = static_cast<IEditBrush*>(packet->data);
        undo->BeginAction(list);
        if (sEditWRUndoData* relations = GenerateUndoRelations(brush))
            undo->AddPacket(list, this, relations);
        undo->AddPacket(list, this, GenerateUndoDestroy(brush));
        undo->EndAction(list);
        m_pEditorWR->DestroyBrush(brush);
        break;
    }
    case kUT_Destroy: {
        auto* brush = static_cast<IEditBrush*>(packet->data);
        Record(undo, list, GenerateUndoCreate(brush));
        m_pEditorWR->CreateBrush(brush);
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
    if (m_Held.Count() > 0) {
        if (data->type == kUT_Create)
            Unhold(static_cast<IEditBrush*>(data->data), data);
        const cDynArray<IEditBrush*> brushes = BrushesOf(data);
        for (unsigned i = 0; i < brushes.Size(); ++i)
            Unhold(brushes[i], data);
    }
    switch (data->type) {
    case kUT_Modify: {
        auto* record = static_cast<sEditWRUndoModify*>(data->data);
        record->pStream->Release();
        record->pBrush->Release();
        for (unsigned i = 0; i < record->followers.Size(); ++i) {
            record->followers[i].pStream->Release();
            record->followers[i].pBrush->Release();
        }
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

// What the packet keeps alive: its own records and streams, and a destroyed
// brush, which only the history holds (a created one lives in the world).
int32_t cEditorWRUndo::AllocSize(void* packet) {
    auto* data = static_cast<sEditWRUndoData*>(packet);
    const int32_t own = UndoHeapBytes(sizeof(sEditWRUndoData));
    switch (data->type) {
    case kUT_Modify: {
        auto* record = static_cast<sEditWRUndoModify*>(data->data);
        int32_t bytes = own + UndoHeapBytes(sizeof(sEditWRUndoModify)) + UndoHeapBytes(record->followers.BlockBytes()) +
                        StreamHeapBytes(record->pStream);
        for (unsigned i = 0; i < record->followers.Size(); ++i)
            bytes += StreamHeapBytes(record->followers[i].pStream);
        return bytes;
    }
    case kUT_Flag:
        return own + UndoHeapBytes(sizeof(sEditWRUndoFlag));
    case kUT_Create:
        return own;
    case kUT_Destroy:
        return own + AsEditBrush(static_cast<IEditBrush*>(data->data))->HeapBytes();
    case kUT_Relations: {
        auto* record = static_cast<sEditWRUndoRelations*>(data->data);
        return own + UndoHeapBytes(sizeof(sEditWRUndoRelations)) + UndoHeapBytes(record->relations.BlockBytes());
    }
    default:
        CriticalMsg(cFmtStr("Unhandled AllocSize in EditorWRUndo for type %d", static_cast<int>(data->type)));
        return 0;
    }
}
