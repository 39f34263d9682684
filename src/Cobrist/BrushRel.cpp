/*
 * Keeps directed relations between brushes in a table from brush ID to a list of kind and partner,
 * where a forward relation also has a mirror entry, its kind marked with kBrushRel_Reverse, in the
 * partner's list. An entry with a brush holds a reference to it, so two related brushes keep each
 * other alive until the relation is dropped, the table is cleared, or the world sink hears that
 * one of them is destroyed. Creating and destroying work on the forward entry first and then on
 * the mirror, telling the sinks about both. Toggling a restriction wraps the same calls in an undo
 * action, and replaying a packet files its opposite before making the change. Loading reads and
 * checks the whole section first and only then moves its lists into the table.
 */
#include "Cobrist/BrushRel.h"

#include <map>
#include <new>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "Cobrist/Brush.h"
#include "Cobrist/ibrushset.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/hshpptem.h"
#include "quillon/appobj.h"
#include "quillon/critmsg.h"
#include "quillon/idman.h"
#include "quillon/log.h"

namespace {

constexpr int kTableSizeHint = 10;
// The stored end of the relation section (a from ID that maps to none).
constexpr int32_t kSectionEnd = -1;
// The first minor version whose relation targets are brush references.
constexpr int32_t kBrushPtrVersion = 5;
// The size of the packet as stored by the undo manager: four 32-bit fields.
constexpr int32_t kUndoPacketSize = 16;

const sCORelConstraint kConstraints[] = {{kCORelAfter, "Editor WorldRep"}, {0, nullptr}};

// Entries whose brush loaded as none stay in the list but never match a
// query: they name no brush that a caller could be given.
bool Matches(const sBrushRelation& entry, int32_t kind, IEditBrush* to) {
    // The kind is compared whole, reverse bit included, so a forward query does not find mirrors.
    // A null `to` stands for whichever brush the entry names.
    return entry.kind == kind && entry.other != nullptr && (to == nullptr || entry.other == to);
}

// Null is taken literally here: it finds an entry that names no brush, where FindMatch takes null
// to mean no particular brush. Answers -1 when nothing fits.
int FindEntry(const cDynArray<sBrushRelation>& list, int32_t kind, IEditBrush* other) {
    for (unsigned i = 0; i < list.Size(); ++i)
        if (list[i].kind == kind && list[i].other == other)
            return static_cast<int>(i);
    return -1;
}

// Answers the first match in list order, or -1. An entry without a brush is passed over even when
// `to` is null, so callers may use the brush found without a null test.
int FindMatch(const cDynArray<sBrushRelation>& list, int32_t kind, IEditBrush* to) {
    for (unsigned i = 0; i < list.Size(); ++i)
        if (Matches(list[i], kind, to))
            return static_cast<int>(i);
    return -1;
}

// The kinds that lead from a brush to one derived from it.
constexpr int32_t kResultKinds = kBrushRel_SubtractionResult | kBrushRel_SourceResult | kBrushRel_HollowResult;

// One of the relation kinds, read forwards or backwards.
bool IsKnownKind(int32_t kind) {
    // Whole values are compared after the reverse bit is masked out, so a stored kind with stray
    // bits that make up no known kind is refused.
    switch (kind & ~kBrushRel_Reverse) {
    case kBrushRel_CutBy:
    case kBrushRel_SubtractionResult:
    case kBrushRel_SourceResult:
    case kBrushRel_HollowResult:
    case kBrushRel_AppliesTo:
        return true;
    default:
        return false;
    }
}

// Whether following result relations from some brush leads back to it: a
// depth-first walk without recursion, so that long chains cost no stack.
bool HasResultCycle(const std::map<int32_t, std::vector<int32_t>>& results) {
    // kOpen marks a brush on the path being walked, kDone one whose results have been walked to
    // the end. Only meeting an open one is a cycle. With 1 -> 2, 1 -> 3 and 2 -> 3, brush 3 is
    // done when 1 reaches it again, which is no cycle; with 1 -> 2 and 2 -> 1, brush 1 is still
    // open when 2 names it.
    enum class eMark { kOpen, kDone };
    std::map<int32_t, eMark> marks;
    for (const auto& start : results) {
        if (marks.count(start.first) != 0)
            continue;
        std::vector<std::pair<int32_t, size_t>> path = {{start.first, 0}};
        marks[start.first] = eMark::kOpen;
        while (!path.empty()) {
            // Both names refer into the top element of `path`, so they must not be used after a
            // push or a pop.
            auto& [id, next] = path.back();
            // An ID without a list of its own is a leaf and is finished at once.
            const auto found = results.find(id);
            if (found == results.end() || next == found->second.size()) {
                marks[id] = eMark::kDone;
                path.pop_back();
                continue;
            }
            // The child is copied and the position advanced before the push below, which may move
            // the vector's storage. When the walk comes back to this brush it goes on with the
            // next child.
            const int32_t child = found->second[next++];
            const auto mark = marks.find(child);
            if (mark != marks.end() && mark->second == eMark::kOpen)
                return true;
            // A child already done is not walked again, so shared results do not multiply the
            // work.
            if (mark == marks.end()) {
                marks[child] = eMark::kOpen;
                path.push_back({child, 0});
            }
        }
    }
    return false;
}

}  // namespace

cBrushRel::cBrushRel(IUnknown*)
    : cAOM3<IBrushRel, &IID_IBrushRel, IEditorWRSink, &IID_IEditorWRSink, IUndoRedoNotify, &IID_IUndoRedoNotify>(
          "Brush Relation Manager", 0x8000, kConstraints),
      m_BrushRelTable(kTableSizeHint) {}

cBrushRel::~cBrushRel() { Clear(); }

HRESULT BrushRelCreate() {
    cAutoIPtr<IUnknown> appObj(_AppGetObj(IID_IUnknown));
    cBrushRel* manager = new (std::nothrow) cBrushRel(appObj);
    if (manager == nullptr)
        return E_FAIL;
    // The application object holds the manager from its registration on.
    manager->Release();
    return S_OK;
}

// --- life -------------------------------------------------------------------

HRESULT cBrushRel::Init() {
    // The connection brings the destroy notices that OnBrushEdit acts on; without them relations
    // would go on holding brushes that have left the world. A missing world is no failure.
    cAutoIPtr<IEditorWR> editorWR(AppGetObj<IEditorWR>(IID_IEditorWR));
    if (editorWR != nullptr)
        editorWR->Connect(static_cast<IEditorWRSink*>(this));
    return S_OK;
}

// Passes the same sink interface that Init connected.
HRESULT cBrushRel::Term() {
    cAutoIPtr<IEditorWR> editorWR(AppGetObj<IEditorWR>(IID_IEditorWR));
    if (editorWR != nullptr)
        editorWR->Disconnect(static_cast<IEditorWRSink*>(this));
    return S_OK;
}

// Drops every relation at once and gives back the references the lists hold. The sinks are not
// told, unlike in DestroyRelation.
HRESULT cBrushRel::Clear() {
    for (auto iter = m_BrushRelTable.Iter(); !iter.Done(); iter.Next()) {
        cRelationList* list = iter.Value();
        for (unsigned i = 0; i < list->Size(); ++i) {
            if ((*list)[i].other != nullptr)
                (*list)[i].other->Release();
            (*list)[i].other = nullptr;
        }
        // From here until the table is cleared below, it holds pointers to freed lists, so nothing
        // may look a brush up in between.
        delete list;
    }
    m_BrushRelTable.Clear(kTableSizeHint);
    return S_OK;
}

// --- the table --------------------------------------------------------------

cBrushRel::cRelationList* cBrushRel::FindList(int32_t brushID) const {
    // The list stays the table's own. The pointer is good only until the brush's last entry goes,
    // because RemoveEntry then frees the list.
    cRelationList* list = nullptr;
    if (!m_BrushRelTable.Lookup(brushID, &list))
        return nullptr;
    return list;
}

// Frees the list with its last entry, which keeps empty lists out of the table;
// DestroyBrushRelations reads entry 0 on the strength of that. The caller must not touch `list`
// afterwards. The entry's reference is not released here, so that is left to the caller.
void cBrushRel::RemoveEntry(int32_t brushID, cRelationList* list, unsigned index) {
    list->FastDeleteItem(index);
    if (list->Size() == 0) {
        m_BrushRelTable.Delete(brushID);
        delete list;
    }
}

// Removes one direction only. The sinks are told first, while the relation can still be queried;
// an entry without a brush is removed without telling them. `other` must be kept alive by the
// caller, since a sink may drop the list's reference to it.
void cBrushRel::DropEntry(IEditBrush* from, int32_t kind, IEditBrush* other) {
    if (other != nullptr) {
        tCTConnectIter iter;
        for (IBrushRelSink* sink = m_Sinks.GetFirst(&iter); sink != nullptr; sink = m_Sinks.GetNext(&iter))
            sink->OnDestroyRelation(from, other, kind);
    }
    // A sink may have changed the list meanwhile: look the entry up again.
    const int32_t fromID = from->GetID();
    cRelationList* list = FindList(fromID);
    // When a sink has already removed the entry, its reference went with it, and releasing again
    // here would take one that belongs to somebody else.
    const int index = list != nullptr ? FindEntry(*list, kind, other) : -1;
    if (index < 0)
        return;
    RemoveEntry(fromID, list, static_cast<unsigned>(index));
    if (other != nullptr)
        other->Release();
}

// Adds the entry under `from` and, for a forward kind, its mirror under `to`. A cut relation from
// 3 to 7 gives list 3 the entry (kBrushRel_CutBy, 7) and list 7 the entry (kBrushRel_CutBy |
// kBrushRel_Reverse, 3). A second relation of the same kind between the same brushes is refused.
HRESULT cBrushRel::CreateRelation(int32_t kind, IEditBrush* from, IEditBrush* to) {
    if (from == nullptr || to == nullptr) {
        CriticalMsg("Attempt to create relation with a null brush");
        return E_FAIL;
    }
    const int32_t fromID = from->GetID();
    cRelationList* list = FindList(fromID);
    if (list == nullptr) {
        list = new cRelationList;
        m_BrushRelTable.Insert(fromID, list);
    } else if (FindEntry(*list, kind, to) >= 0) {
        CriticalMsg("Attempt to create pre-existing relation");
        return E_FAIL;
    }
    // The list's own reference, given back when the entry is removed.
    to->AddRef();
    list->Append({kind, to});
    tCTConnectIter iter;
    for (IBrushRelSink* sink = m_Sinks.GetFirst(&iter); sink != nullptr; sink = m_Sinks.GetNext(&iter))
        sink->OnCreateRelation(from, to, kind);
    // The mirror's kind carries the reverse bit, so the recursion ends after one step. The sinks
    // hear of the forward entry before the mirror exists.
    if (!(kind & kBrushRel_Reverse))
        CreateRelation(kind | kBrushRel_Reverse, to, from);
    return S_OK;
}

// With a null `to`, removes every relation of this kind that starts at `from`. S_FALSE means that
// `from` is null or has no relations at all; a list without a match still gives S_OK. A reverse
// kind removes only the mirror entry, so whoever wants both halves gone must name the forward
// kind.
HRESULT cBrushRel::DestroyRelation(int32_t kind, IEditBrush* from, IEditBrush* to) {
    if (from == nullptr)
        return S_FALSE;
    const int32_t fromID = from->GetID();
    if (FindList(fromID) == nullptr)
        return S_FALSE;
    // Each pass removes the first matching entry and then its mirror; the
    // list is looked up afresh every time, because the mirror of a relation
    // of a brush to itself lies in the same list and may empty it.
    for (;;) {
        cRelationList* list = FindList(fromID);
        if (list == nullptr)
            break;
        int index = FindMatch(*list, kind, to);
        if (index < 0) {
            // Entries whose brush loaded as none go with every call that
            // names their kind and no particular brush.
            if (to == nullptr && (index = FindEntry(*list, kind, nullptr)) >= 0) {
                // Such an entry has no mirror, no reference to give back and nothing to tell the
                // sinks, so DropEntry is not needed.
                RemoveEntry(fromID, list, static_cast<unsigned>(index));
                continue;
            }
            break;
        }
        // A copy, because DropEntry may free the list the entry lies in.
        const sBrushRelation entry = (*list)[static_cast<unsigned>(index)];
        // The entry's reference keeps its brush alive until the mirror is gone.
        entry.other->AddRef();
        DropEntry(from, entry.kind, entry.other);
        if (!(entry.kind & kBrushRel_Reverse))
            DestroyRelation(entry.kind | kBrushRel_Reverse, entry.other, from);
        entry.other->Release();
    }
    return S_OK;
}

// Empties the brush's list from the front, whichever end of each relation the brush is on. The
// loop ends when RemoveEntry has freed the list and FindList answers null.
HRESULT cBrushRel::DestroyBrushRelations(IEditBrush* brush) {
    if (brush == nullptr)
        return S_OK;
    const int32_t id = brush->GetID();
    while (cRelationList* list = FindList(id)) {
        const sBrushRelation entry = (*list)[0u];
        if (entry.other == nullptr) {
            RemoveEntry(id, list, 0);
            continue;
        }
        entry.other->AddRef();
        // A mirror entry is turned back into its forward relation, so that one call removes both
        // halves. If 7 holds (kBrushRel_CutBy | kBrushRel_Reverse, 3), the relation destroyed is
        // the cut from 3 to 7.
        if (entry.kind & kBrushRel_Reverse)
            DestroyRelation(entry.kind & ~kBrushRel_Reverse, entry.other, brush);
        else
            DestroyRelation(entry.kind, brush, entry.other);
        // A mirror entry whose forward partner is missing is still here:
        // remove it by itself, so that every pass makes progress.
        list = FindList(id);
        if (list != nullptr && FindEntry(*list, entry.kind, entry.other) >= 0)
            DropEntry(brush, entry.kind, entry.other);
        // Held until here so that the pointer compared above still belongs to a living brush.
        entry.other->Release();
    }
    return S_OK;
}

// --- queries ----------------------------------------------------------------

IBrushSet* cBrushRel::GetRelatedBrushes(int32_t kind, IEditBrush* from, IEditBrush* to) {
    // The caller owns the set. A null `from` or a brush without relations gives an empty set, not
    // null.
    cAutoIPtr<IEditorWR> editorWR(AppGetObj<IEditorWR>(IID_IEditorWR));
    IBrushSet* set = editorWR->CreateBrushSet();
    if (from == nullptr)
        return set;
    if (cRelationList* list = FindList(from->GetID())) {
        for (unsigned i = 0; i < list->Size(); ++i)
            if (Matches((*list)[i], kind, to))
                set->AddBrush((*list)[i].other);
    }
    return set;
}

IEditBrush* cBrushRel::GetRelatedBrush(int32_t kind, IEditBrush* from) {
    if (from == nullptr)
        return nullptr;
    cRelationList* list = FindList(from->GetID());
    if (list == nullptr)
        return nullptr;
    const int index = FindMatch(*list, kind, nullptr);
    if (index < 0)
        return nullptr;
    // The list keeps its own reference; the one added here belongs to the caller.
    IEditBrush* brush = (*list)[static_cast<unsigned>(index)].other;
    brush->AddRef();
    return brush;
}

BOOL cBrushRel::HasRelation(int32_t kind, IEditBrush* from, IEditBrush* to) {
    if (from == nullptr || to == nullptr)
        return FALSE;
    cRelationList* list = FindList(from->GetID());
    // Tests this exact direction and kind: a mirror is found only by asking with the reverse bit
    // and the brushes exchanged.
    return list != nullptr && FindEntry(*list, kind, to) >= 0 ? TRUE : FALSE;
}

HRESULT cBrushRel::Connect(IBrushRelSink* sink) { return m_Sinks.Connect(sink); }

HRESULT cBrushRel::Disconnect(IBrushRelSink* sink) { return m_Sinks.Disconnect(sink); }

// --- undoable toggle ----------------------------------------------------------

void cBrushRel::AddUndoPacket(IUndoManager* undo, eUndoRedoType list, int32_t wasCreate, IEditBrush* from,
                              IEditBrush* to, int32_t kind) {
    // The packet holds both brushes, so they outlive their removal from the world for as long as
    // the packet may be replayed. OnRelease gives the two references back.
    from->AddRef();
    to->AddRef();
    undo->AddPacket(list, static_cast<IUndoRedoNotify*>(this), new sBrushRelUndo{wasCreate, from, to, kind});
}

// A change of relations is not itself a brush edit, so the brush is reported as changed in
// geometry. The lock and unlock must stay paired around the notification.
void cBrushRel::NotifyGeometry(IEditBrush* brush) {
    cAutoIPtr<IEditorWR> editorWR(AppGetObj<IEditorWR>(IID_IEditorWR));
    editorWR->LockForMajorGeom();
    brush->NotifyChange(kBM_Geometry);
    editorWR->UnlockForMajorGeom();
}

// Adds the restriction of `a` to `b` if it is missing, else removes it. Without an undo manager
// the change is made all the same, but cannot be undone.
HRESULT cBrushRel::ToggleRelation(IEditBrush* a, IEditBrush* b) {
    if (a == nullptr || b == nullptr) {
        CriticalMsg("Attempt to toggle relation with a null brush");
        return E_FAIL;
    }
    // A restriction is stated on whole brushes (it reaches their fragments):
    // the CSG would queue a fragment named in one as a brush to cut.
    if (HasFlag(b, kBF_SubResult)) {
        CriticalMsg(
            cFmtStr("Brush %d cannot be restricted to brush %d, a fragment: restrict it to the brush that "
                    "was cut",
                    a->GetID(), b->GetID()));
        return E_FAIL;
    }
    cAutoIPtr<IUndoManager> undo(AppGetObj<IUndoManager>(IID_IUndoManager));
    if (undo != nullptr)
        undo->BeginAction(kURT_Undo);
    // Read before anything changes, since it decides both the packet and the action. An existing
    // restriction is about to be destroyed, so its packet says wasCreate 0 and undoing it creates
    // the relation again.
    const bool existed = HasRelation(kBrushRel_AppliesTo, a, b);
    if (undo != nullptr)
        AddUndoPacket(undo, kURT_Undo, existed ? 0 : 1, a, b, kBrushRel_AppliesTo);
    if (existed)
        DestroyRelation(kBrushRel_AppliesTo, a, b);
    else
        CreateRelation(kBrushRel_AppliesTo, a, b);
    {
        cAutoIPtr<IBrushSet> partners(GetRelatedBrushes(kBrushRel_AppliesTo, a, nullptr));
        // The flag follows from the partners left, not from this one toggle. If `a` is restricted
        // to two brushes, removing one leaves a count of 1 and the flag stays set; removing the
        // other gives 0 and clears it. It is set before the geometry notification so that whoever
        // handles that reads the new state.
        a->SetFlag(kBF_Restricted, partners->GetNumBrushes() > 0 ? 1 : 0);
    }
    NotifyGeometry(a);
    if (undo != nullptr)
        undo->EndAction(kURT_Undo);
    return S_OK;
}

// Does the opposite of what the packet records; `list` is where the packet for the way back goes.
// Undoing a creation files a packet with wasCreate 0 for redo and destroys the relation; redoing
// that one files wasCreate 1 for undo and creates it again. The packet itself is left for
// OnRelease to free.
HRESULT cBrushRel::Replay(void* packet, eUndoRedoType list) {
    const auto* data = static_cast<sBrushRelUndo*>(packet);
    if (data->from == nullptr || data->to == nullptr)
        return E_FAIL;
    cAutoIPtr<IUndoManager> undo(AppGetObj<IUndoManager>(IID_IUndoManager));
    if (undo != nullptr) {
        undo->BeginAction(list);
        AddUndoPacket(undo, list, data->wasCreate ? 0 : 1, data->from, data->to, data->kind);
        undo->EndAction(list);
    }
    if (data->wasCreate)
        DestroyRelation(data->kind, data->from, data->to);
    else
        CreateRelation(data->kind, data->from, data->to);
    NotifyGeometry(data->from);
    return S_OK;
}

HRESULT cBrushRel::OnUndo(void* packet) { return Replay(packet, kURT_Redo); }

HRESULT cBrushRel::OnRedo(void* packet) { return Replay(packet, kURT_Undo); }

HRESULT cBrushRel::OnRelease(void* packet) {
    auto* data = static_cast<sBrushRelUndo*>(packet);
    if (data->from != nullptr)
        data->from->Release();
    if (data->to != nullptr)
        data->to->Release();
    delete data;
    return S_OK;
}

int32_t cBrushRel::AllocSize(void*) { return kUndoPacketSize; }

// --- world sink -------------------------------------------------------------

HRESULT cBrushRel::OnWREdit(int32_t) { return S_OK; }

HRESULT cBrushRel::OnBrushEdit(IEditBrush* brush, int32_t bits) {
    // Removing the relations here also breaks the mutual references that would otherwise keep the
    // destroyed brush and its partners alive.
    if (bits & kBM_Destroy)
        DestroyBrushRelations(brush);
    return S_OK;
}

HRESULT cBrushRel::OnGroupEdit(IBrushGroup*, int32_t, IEditBrush**, int32_t) { return S_OK; }

// --- dump and storage -------------------------------------------------------

HRESULT cBrushRel::Spew() {
    for (auto iter = m_BrushRelTable.Iter(); !iter.Done(); iter.Next()) {
        LogInfo("From Brush %d\n", iter.Key());
        const cRelationList* list = iter.Value();
        for (unsigned i = 0; i < list->Size(); ++i) {
            const sBrushRelation& entry = (*list)[i];
            // The kind is printed with its reverse bit, so a relation shows up twice, once under
            // each brush.
            LogInfo("  to Brush %d, rel: %d\n", entry.other != nullptr ? entry.other->GetID() : -1, entry.kind);
        }
    }
    return S_OK;
}

// Each list is stored as its brush ID, an entry count and the entries, and an end mark follows the
// last list. Mirrors are written too, and CheckLoaded insists on finding them. Entries keep their
// list order; only the brushes are sorted.
HRESULT cBrushRel::Save(INxStream* stream) {
    cAutoIPtr<IEditorWR> editorWR(AppGetObj<IEditorWR>(IID_IEditorWR));
    // In ascending brush ID order, so that the same relations always give the
    // same bytes.
    for (const int fromID : SortedKeys(m_BrushRelTable)) {
        const cRelationList* list = FindList(fromID);
        NxWriteInt32(stream, fromID);
        NxWriteInt32(stream, static_cast<int32_t>(list->Size()));
        for (unsigned i = 0; i < list->Size(); ++i) {
            NxWriteInt32(stream, (*list)[i].kind);
            editorWR->WriteBrushPtr(stream, (*list)[i].other);
        }
    }
    NxWriteInt32(stream, kSectionEnd);
    return S_OK;
}

// With no staged brushes, the test that fragments and walls have a source passes without looking
// at anything.
HRESULT cBrushRel::Load(INxStream* stream, int32_t version) { return LoadStaged(stream, version, {}); }

// Works in three steps: read everything into `loaded`, check it as a whole, then hand the lists to
// the table. Up to the last step `loaded` owns the lists and their references, so each failure
// must go through ReleaseLoaded.
HRESULT cBrushRel::LoadStaged(INxStream* stream, int32_t version, const cDynArray<cEditBrush*>& staged) {
    cAutoIPtr<IEditorWR> editorWR(AppGetObj<IEditorWR>(IID_IEditorWR));
    cAutoIPtr<IIDManager> ids(editorWR->GetBrushIDManager());
    // The whole section is read before any of it is taken in, so that a
    // damaged one changes nothing.
    cDynArray<sLoadedList> loaded;
    for (;;) {
        int32_t storedID = 0;
        if (!NxReadInt32(stream, &storedID)) {
            CriticalMsg("Relation section is cut short");
            ReleaseLoaded(loaded);
            return E_FAIL;
        }
        // The end is recognised on the mapped ID, so no entry count may be read before this test.
        const int32_t fromID = ids->MapStoredID(storedID);
        if (fromID == kSectionEnd)
            break;
        int32_t count = 0;
        if (!NxReadInt32(stream, &count) || count < 0) {
            CriticalMsg(cFmtStr("Relation section is damaged: bad entry count for brush %d", storedID));
            ReleaseLoaded(loaded);
            return E_FAIL;
        }
        // The count is not trusted for allocation: the list grows with the
        // entries actually read.
        cRelationList* list = new cRelationList;
        // Recorded before its entries are read, so that ReleaseLoaded also frees a list that
        // breaks off half way.
        loaded.Append({fromID, list});
        for (int32_t i = 0; i < count; ++i) {
            int32_t kind = 0;
            IEditBrush* other = nullptr;
            bool complete = NxReadInt32(stream, &kind) != 0;
            // Either way `other` arrives with a reference, which passes to the list when the entry
            // is appended.
            if (complete && version >= kBrushPtrVersion) {
                complete = SUCCEEDED(editorWR->ReadBrushPtr(stream, &other));
            } else if (complete) {
                int32_t storedOther = 0;
                complete = NxReadInt32(stream, &storedOther) != 0;
                if (complete)
                    other = editorWR->GetBrush(ids->MapStoredID(storedOther), nullptr);
            }
            if (!complete) {
                CriticalMsg("Relation section is cut short");
                ReleaseLoaded(loaded);
                return E_FAIL;
            }
            // A target that could not be found is stored as null for now; CheckLoaded then refuses
            // the whole section.
            list->Append({kind, other});
        }
    }
    // CheckLoaded comes first because ResultsHaveSources keeps one list per brush ID and relies on
    // none being listed twice.
    if (!CheckLoaded(loaded) || !ResultsHaveSources(staged, loaded)) {
        ReleaseLoaded(loaded);
        return E_FAIL;
    }
    // TakeLoaded takes over each list, so ReleaseLoaded must not be called on `loaded` from here
    // on.
    for (unsigned n = 0; n < loaded.Size(); ++n)
        TakeLoaded(loaded[n].fromID, loaded[n].list);
    return S_OK;
}

// Stops at the first error with a message and changes neither the table nor the lists.
bool cBrushRel::CheckLoaded(const cDynArray<sLoadedList>& loaded) const {
    cAutoIPtr<IEditorWR> editorWR(AppGetObj<IEditorWR>(IID_IEditorWR));
    // (from ID, kind, partner ID) of every entry read.
    std::set<std::tuple<int32_t, int32_t, int32_t>> entries;
    std::map<int32_t, std::vector<int32_t>> results;  // from ID -> the brushes it produced
    for (unsigned n = 0; n < loaded.Size(); ++n) {
        const int32_t fromID = loaded[n].fromID;
        cAutoIPtr<IEditBrush> from(editorWR->GetBrush(fromID, nullptr));
        if (from == nullptr || FindList(fromID) != nullptr || results.count(fromID) != 0) {
            CriticalMsg(
                cFmtStr("Relation section is damaged: brush %d does not exist, already has relations "
                        "or is listed twice",
                        fromID));
            return false;
        }
        // Makes a key even for a brush that produces nothing, so that the count test above notices
        // when the same brush is listed again.
        results[fromID];
        const cRelationList& list = *loaded[n].list;
        for (unsigned i = 0; i < list.Size(); ++i) {
            const int32_t kind = list[i].kind;
            // The order of the tests matters: the partner's ID may be read only once it is known
            // not to be null. The insertion comes last and fails for a triple already seen.
            if (!IsKnownKind(kind) || list[i].other == nullptr ||
                !entries.emplace(fromID, kind, list[i].other->GetID()).second) {
                CriticalMsg(
                    cFmtStr("Relation section is damaged: brush %d has a relation of unknown kind 0x%x, "
                            "to no brush or twice",
                            fromID, static_cast<unsigned>(kind)));
                return false;
            }
            // A result is a brush the CSG made: a fragment, or a wall. The
            // CSG destroys its results, and must not take a brush of the
            // user's for one.
            const int32_t madeFlag =
                (kind & ~kBrushRel_Reverse) == kBrushRel_HollowResult ? kBF_HollowResult : kBF_SubResult;
            // Both halves of a relation lead to the same brush. For a result relation from 3 to 7,
            // the forward entry tests its partner 7, and the mirror in list 7 tests the list's own
            // brush, again 7.
            IEditBrush* result = (kind & kBrushRel_Reverse) == 0 ? list[i].other : from.operator IEditBrush*();
            if ((kind & kResultKinds) != 0 && !HasFlag(result, madeFlag)) {
                CriticalMsg(
                    cFmtStr("Relation section is damaged: brush %d is named a result of brush %d, but the "
                            "CSG did not make it",
                            result->GetID(), result == list[i].other ? fromID : list[i].other->GetID()));
                return false;
            }
            // A restriction is stated on whole brushes, which the CSG cuts;
            // it would queue a fragment named in one as a brush to cut.
            if (kind == kBrushRel_AppliesTo && HasFlag(list[i].other, kBF_SubResult)) {
                CriticalMsg(cFmtStr("Relation section is damaged: brush %d is restricted to brush %d, a fragment",
                                    fromID, list[i].other->GetID()));
                return false;
            }
            // Only forward entries become edges. With the mirrors included, a plain relation from
            // 3 to 7 would read as 3 -> 7 -> 3 and look like a cycle.
            if ((kind & kBrushRel_Reverse) == 0 && (kind & kResultKinds) != 0)
                results[fromID].push_back(list[i].other->GetID());
        }
    }
    // Waits until all lists are read, as a mirror may lie in a later one. Flipping the reverse bit
    // tests both ways: a forward entry needs its mirror, and a mirror needs its forward entry.
    for (const auto& [fromID, kind, otherID] : entries)
        if (entries.count({otherID, kind ^ kBrushRel_Reverse, fromID}) == 0) {
            CriticalMsg(
                cFmtStr("Relation section is damaged: the relation of kind 0x%x from brush %d to brush %d "
                        "has no mirror",
                        static_cast<unsigned>(kind), fromID, otherID));
            return false;
        }
    if (HasResultCycle(results)) {
        CriticalMsg("Relation section is damaged: a brush is, through its results, a result of itself");
        return false;
    }
    return true;
}

// Each staged brush flagged as a fragment or a wall must have a mirror entry that leads back to
// the brush it came from. Other brushes are passed over.
bool cBrushRel::ResultsHaveSources(const cDynArray<cEditBrush*>& staged, const cDynArray<sLoadedList>& loaded) {
    std::map<int32_t, const cRelationList*> lists;
    for (unsigned n = 0; n < loaded.Size(); ++n)
        lists[loaded[n].fromID] = loaded[n].list;
    for (unsigned i = 0; i < staged.Size(); ++i) {
        cEditBrush* brush = staged[i];
        // A brush with both flags counts as a fragment and needs the fragment's kind of source.
        const bool fragment = HasFlag(brush, kBF_SubResult);
        if (!fragment && !HasFlag(brush, kBF_HollowResult))
            continue;
        const int32_t source = (fragment ? kBrushRel_SourceResult : kBrushRel_HollowResult) | kBrushRel_Reverse;
        const auto found = lists.find(brush->GetID());
        // Stays false for a brush that has no list in the section, since the loop below then does
        // not run.
        bool named = false;
        for (unsigned e = 0; found != lists.end() && e < found->second->Size() && !named; ++e)
            named = (*found->second)[e].kind == source;
        if (!named) {
            CriticalMsg(cFmtStr("Brush %d is %s of no brush: the CSG could not keep it", brush->GetID(),
                                fragment ? "a fragment" : "a wall"));
            return false;
        }
    }
    return true;
}

// With no lists to find a source in, this is true only when no staged brush is flagged as a
// fragment or a wall. A false answer also raises the message.
bool cBrushRel::HoldsNoResults(const cDynArray<cEditBrush*>& staged) { return ResultsHaveSources(staged, {}); }

void cBrushRel::ReleaseLoaded(cDynArray<sLoadedList>& loaded) {
    for (unsigned n = 0; n < loaded.Size(); ++n) {
        cRelationList* list = loaded[n].list;
        for (unsigned i = 0; i < list->Size(); ++i)
            if ((*list)[i].other != nullptr)
                (*list)[i].other->Release();
        delete list;
    }
    // Forgets the freed lists, so that a second call finds nothing to release.
    loaded.SetSize(0);
}

// Takes over the list and the references in it. Entries go straight into the table, so the sinks
// are not told of loaded relations.
void cBrushRel::TakeLoaded(int32_t fromID, cRelationList* list) {
    cRelationList* existing = FindList(fromID);
    if (existing == nullptr) {
        // An empty list is freed rather than inserted, because the rest of the class counts on a
        // listed brush having at least one entry.
        if (list->Size() > 0)
            m_BrushRelTable.Insert(fromID, list);
        else
            delete list;
        return;
    }
    // CheckLoaded refuses a brush that already has relations, so a list that passed it normally
    // takes the path above.
    CriticalMsg("!m_BrushRelTable.HasKey(fromBrushID)");
    // The relations already held stay; the loaded ones join them.
    for (unsigned i = 0; i < list->Size(); ++i) {
        const sBrushRelation& entry = (*list)[i];
        // A new entry carries its reference over to the list already held; a duplicate gives its
        // reference back, as the entry kept has one of its own.
        if (FindEntry(*existing, entry.kind, entry.other) < 0)
            existing->Append(entry);
        else if (entry.other != nullptr)
            entry.other->Release();
    }
    delete list;
}
