#include "Cobrist/Brush.h"

#include <algorithm>
#include <typeinfo>
#include <utility>

#include "Cobrist/BrushRecord.h"
#include "Cobrist/EditWR.h"
#include "Cobrist/ieditwr.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/prefetch.h"
#include "editor/undo.h"
#include "quillon/appobj.h"
#include "quillon/critmsg.h"

namespace {

// Reads a counted text (int32 length, then that many bytes). The length comes
// from the file, so the text is read in pieces and never allocated beyond
// what the stream really holds. False for a negative length or a short read.
bool ReadCountedText(cRecordReader& in, cAnsiStr* out) {
    int32_t length = 0;
    if (!in.Int32(&length) || length < 0)
        return false;
    std::string text;
    while (length > 0) {
        const int32_t piece = std::min<int32_t>(length, 256);
        const uint8_t* bytes = in.Take(piece);
        if (bytes == nullptr)
            return false;
        text.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(piece));
        length -= piece;
    }
    if (out != nullptr)
        out->Assign(text.c_str(), static_cast<int>(text.size()));
    return true;
}

}  // namespace

cEditBrush::cEditBrush() : m_pEditorWR(AppGetObj<IEditorWR>(IID_IEditorWR)) {
    if (m_pEditorWR != nullptr)
        m_WorldResets = static_cast<cEditorWR*>(m_pEditorWR)->ResetCount();
}

cEditBrush::~cEditBrush() {
    if (m_pEditorWR == nullptr)
        return;
    if (OfCurrentWorld()) {
        cAutoIPtr<IIDManager> brushIDs(m_pEditorWR->GetBrushIDManager());
        if (brushIDs->IsUsed(m_ID))
            brushIDs->FreeID(m_ID);
        // The undo history held the brush, not just its ID: with the brush
        // gone nothing can bring the ID back, and it may be issued again.
        brushIDs->ForgetUndo(m_ID);
    }
    m_pEditorWR->Release();
}

bool cEditBrush::OfCurrentWorld() const {
    return m_pEditorWR != nullptr && static_cast<cEditorWR*>(m_pEditorWR)->ResetCount() == m_WorldResets;
}

int32_t cEditBrush::GetID() { return m_ID; }
int32_t cEditBrush::GetEditSpaceID() { return m_EditSpace; }
int32_t cEditBrush::GetGroupID() { return m_GroupID; }
eEditBrushType cEditBrush::GetType() { return m_Type; }
int32_t cEditBrush::GetFlags() { return m_Flags; }

HRESULT cEditBrush::SetFlag(int32_t mask, int32_t on) {
    // The whole mask is refused when the type may not carry one of its bits.
    if ((m_Type != kEBT_Solid && (mask & kBF_SolidOnlyMask) != 0) ||
        (m_Type != kEBT_Group && (mask & kBF_GroupOnlyMask) != 0))
        return S_FALSE;
    const bool changes = on ? (m_Flags & mask) != mask : (m_Flags & mask) != 0;
    if (!changes)
        return S_FALSE;
    NotifyChange(kBM_PreFlag);
    if (on)
        m_Flags |= mask;
    else
        m_Flags &= ~mask;
    NotifyChange(kBM_Flag);
    return S_OK;
}

HRESULT cEditBrush::SetFlags(int32_t flags) {
    NotifyChange(kBM_PreFlag);
    m_Flags = flags;
    NotifyChange(kBM_Flag);
    return S_OK;
}

const char* cEditBrush::GetDefaultName(cAnsiStr& out) {
    out.FmtStr("Brush %d", m_ID);
    return out.Text();
}

HRESULT cEditBrush::SetName(const char* name) {
    m_Name.Assign(name);
    return S_OK;
}

const char* cEditBrush::GetName() { return m_Name.Text(); }

HRESULT cEditBrush::CopyFrom(IEditBrush* source) {
    NotifyChange(kBM_PreFlag);
    m_Flags = source->GetFlags();
    NotifyChange(kBM_Flag);
    return S_OK;
}

HRESULT cEditBrush::NotifyChange(int32_t bits) {
    // A brush made while no world representation exists has nobody to tell
    // but itself.
    if (m_pEditorWR == nullptr) {
        OnModify(bits);
        return S_OK;
    }
    if (m_pEditorWR->IsBrushNotifyLocked()) {
        m_pEditorWR->QueueNotification(this, bits);
        return S_OK;
    }
    m_pEditorWR->NotifyUndoRedoEdit(this, bits);
    OnModify(bits);
    m_pEditorWR->NotifyBrushEdit(this, bits);
    return S_OK;
}

HRESULT cEditBrush::Write(INxStream* stream) {
    cRecordWriter out(stream);
    out.Int32(m_ID);
    out.Int32(m_EditSpace);
    out.Int32(m_GroupID);
    out.Int32(m_Flags);
    out.Int32(m_Name.GetLength());
    out.Bytes(m_Name.Text(), m_Name.GetLength());
    return S_OK;
}

int32_t cEditBrush::HeapBytes() const { return UndoHeapBytes(ObjectBytes()) + OwnedHeapBytes(); }

int32_t cEditBrush::OwnedHeapBytes() const {
    return m_Name.GetLength() > 0 ? UndoHeapBytes(static_cast<size_t>(m_Name.GetLength()) + 1) : 0;
}

HRESULT cEditBrush::WriteWithFlags(INxStream* stream, int32_t flags) {
    const int32_t now = std::exchange(m_Flags, flags);
    const HRESULT hr = Write(stream);
    m_Flags = now;
    return hr;
}

HRESULT cEditBrush::Read(INxStream* stream, int32_t version) {
    cRecordReader in(stream);
    return ReadBaseRecord(in, version);
}

HRESULT cEditBrush::ReadRecord(cRecordReader& in, int32_t version) { return Read(in.Stream(), version); }

HRESULT cEditBrush::ReadBaseRecord(cRecordReader& in, int32_t version) {
    const uint8_t* stored = in.Take(16);
    bool ok = stored != nullptr;
    int32_t id = 0, editSpace = 0, groupID = 0, flags = 0;
    if (ok) {
        id = LoadRecordInt32(stored);
        editSpace = LoadRecordInt32(stored + 4);
        groupID = LoadRecordInt32(stored + 8);
        flags = LoadRecordInt32(stored + 12);
    }
    // Records of minor version 1 or lower carry a string that is no longer used.
    if (ok && version <= 1)
        ok = ReadCountedText(in, nullptr);
    cAnsiStr name;
    if (ok)
        ok = ReadCountedText(in, &name);
    if (!ok) {
        CriticalMsg("Brush record is damaged or cut short");
        return E_FAIL;
    }
    if (m_pEditorWR != nullptr) {
        cAutoIPtr<IIDManager> brushIDs(m_pEditorWR->GetBrushIDManager());
        cAutoIPtr<IIDManager> groupIDs(m_pEditorWR->GetGroupIDManager());
        cAutoIPtr<IIDManager> editSpaceIDs(m_pEditorWR->GetEditSpaceIDManager());
        id = brushIDs->MapStoredID(id);
        editSpace = editSpaceIDs->MapStoredID(editSpace);
        groupID = groupIDs->MapStoredID(groupID);
    }
    m_ID = id;
    m_EditSpace = editSpace;
    m_GroupID = groupID;
    m_Flags = flags;
    m_Name = name;
    return S_OK;
}

void cEditBrush::OnModify(int32_t) {}

void FetchAheadOf(cEditBrush* const* brushes, unsigned count, unsigned i) {
    if (i + 4 < count)
        PrefetchBytes(brushes[i + 4], 1);
    for (int step = 0; step < 3; ++step)
        if (i + 3 - step < count)
            brushes[i + 3 - step]->FetchForLoad(step);
}

HRESULT ReadRecordOver(IEditBrush* brush, INxStream* stream, int32_t version) {
    const eEditBrushType type = brush->GetType();
    const bool madeByTheWorld = type == kEBT_Solid || type == kEBT_Qmx || type == kEBT_Object || type == kEBT_Group;
    cEditBrush* trial = madeByTheWorld ? ConstructBrushOfType(type) : nullptr;
    // A brush of a class the world representation does not make (a stand-in)
    // reads its record as it is.
    const cEditBrush& live = *AsEditBrush(brush);
    if (trial != nullptr && typeid(*trial) != typeid(live)) {
        trial->SetID(-1);
        trial->Release();
        trial = nullptr;
    }
    stream->Seek(0, 0);
    if (trial == nullptr)
        return brush->Read(stream, version);
    const bool whole = SUCCEEDED(trial->Read(stream, version));
    // The trial owns no brush ID, and gives back whatever else it took.
    trial->DropUnloaded();
    trial->SetID(-1);
    trial->Release();
    if (!whole)
        return E_FAIL;
    stream->Seek(0, 0);
    return brush->Read(stream, version);
}

void cEditBrush::SetGroupID(int32_t groupID) {
    AssertMsg((m_Type != kEBT_Group) || (groupID != kNoGroup), "(m_Type != kEBT_Group) || (groupID != kNoGroup)");
    m_GroupID = groupID;
}
