#include "Cobrist/EditWR.h"

#include <algorithm>
#include <initializer_list>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "Cobrist/BrushGroup.h"
#include "Cobrist/BrushObj.h"
#include "Cobrist/BrushPersist.h"
#include "Cobrist/BrushQmx.h"
#include "Cobrist/BrushSet.h"
#include "Cobrist/BrushSolid.h"
#include "Cobrist/EditCtrlCursor.h"
#include "Cobrist/EditSpace.h"
#include "Cobrist/EditWRUndo.h"
#include "Cobrist/cobrist.h"
#include "Cobrist/ibrushcsg.h"
#include "Cobrist/ibrushmesh.h"
#include "Cobrist/ibrushobjmap.h"
#include "Cobrist/ibrushrel.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/hshpptem.h"
#include "quillon/critmsg.h"
#include "quillon/log.h"

namespace {

// The range of brush, group and edit-space IDs.
constexpr int32_t kLastID = 0x0FFFFFFF;
constexpr int kGroupTableSizeHint = 10;
// The first minor version whose world record carries the group section.
constexpr int32_t kGroupSectionVersion = 8;

}  // namespace

cEditBrush* ConstructBrushOfType(eEditBrushType type, bool startPrimitive) {
    // Each concrete brush class adds its one case here.
    switch (type) {
    case kEBT_Solid:
        return startPrimitive ? new cSolidBrush : new cSolidBrush(sNoStartPrimitive{});
    case kEBT_Qmx:
        return new cQmxBrush;
    case kEBT_Object:
        return new cObjectBrush;
    case kEBT_Group:
        return new cGroupBrush;
    default:
        break;
    }
    CriticalMsg(cFmtStr("Brush type %d not supported!", static_cast<int>(type)));
    return nullptr;
}

// --- creation and life ------------------------------------------------------

cEditorWR::cEditorWR(IUnknown*)
    : cAOM1<IEditorWR, &IID_IEditorWR, 1>("Editor WorldRep", 0x8000, nullptr),
      m_GroupTable(kGroupTableSizeHint),
      m_pUndo(nullptr),
      m_pBrushIDManager(CreateIDManager(kIDSpaceDefault, 0, kLastID)),
      m_pGroupIDManager(CreateIDManager(kIDSpaceDefault, 0, kLastID)),
      m_pEditSpaceIDManager(CreateIDManager(kIDSpaceDefault, 1, kLastID)) {
    // Made in the body, not the initializer list: m_pUndo is declared before the ID managers, so
    // only here does the recorder receive a world whose members are all set.
    m_pUndo = new cEditorWRUndo(this);
}

// Edit spaces, held brushes and filed groups are given up by Term, not here, so Term has to run
// before the last reference goes.
cEditorWR::~cEditorWR() {
    m_pBrushIDManager->Release();
    m_pGroupIDManager->Release();
    m_pEditSpaceIDManager->Release();
    // The undo manager may still hold packets of the recorder, and with them
    // a reference to it.
    m_pUndo->Release();
}

// Edit space 0 is built directly because its ID lies below the range of the edit-space ID manager,
// which starts at 1.
HRESULT cEditorWR::Init() {
    m_pEditSpace0 = new cEditSpace(0);
    m_EditSpaces.SetSize(0);
    // The list entry and m_pEditSpace0 share the one construction reference, so Term releases the
    // space once and then just drops the entry.
    m_EditSpaces.Append(m_pEditSpace0);
    BrushPersistCreate();
    Reset();
    return S_OK;
}

HRESULT cEditorWR::Term() {
    BrushPersistTerm();
    // Must run before edit space 0 is released: the destructor of a space leaves the brushes in
    // its tree alone, and Reset is what releases them.
    Reset();
    if (m_pEditSpace0 != nullptr)
        m_pEditSpace0->Release();
    m_pEditSpace0 = nullptr;
    // No entry may point at the released space.
    m_EditSpaces.SetSize(0);
    return S_OK;
}

HRESULT cEditorWR::Reset() {
    ++m_ResetCount;
    NotifyWREdit(kWRE_Reset);
    m_Flags = 0;
    m_MajorGeomLockCount = 0;
    m_NotifyLockCount = 0;
    for (unsigned i = 0; i < m_MajorGeomBrushes.Size(); ++i)
        if (m_MajorGeomBrushes[i] != nullptr)
            m_MajorGeomBrushes[i]->Release();
    m_MajorGeomBrushes.SetSize(0);
    for (unsigned i = 0; i < m_NotifyQueue.Size(); ++i)
        if (m_NotifyQueue[i].pBrush != nullptr)
            m_NotifyQueue[i].pBrush->Release();
    m_NotifyQueue.SetSize(0);
    for (auto iter = m_GroupTable.Iter(); !iter.Done(); iter.Next())
        iter.Value()->Release();
    m_GroupTable.Clear(kGroupTableSizeHint);
    if (m_pEditSpace0 != nullptr)
        m_pEditSpace0->Reset();
    for (unsigned i = 1; i < m_EditSpaces.Size(); ++i) {
        cEditSpace* space = m_EditSpaces[i];
        space->Reset();
        m_EditSpaces[i] = nullptr;
        space->Release();
    }
    m_EditSpaces.SetSize(m_pEditSpace0 != nullptr ? 1 : 0);
    m_pBrushIDManager->Reset();
    m_pGroupIDManager->Reset();
    m_pEditSpaceIDManager->Reset();
    return S_OK;
}

// --- the world's own flags --------------------------------------------------

HRESULT cEditorWR::SetFlag(int32_t mask, int32_t on) {
    // Tells whether any bit would really change, so that a call without effect sends no events.
    // With m_Flags 0101 and mask 0110, switching on finds 0100 instead of 0110 and gives 0111;
    // switching off finds 0100 set and gives 0001. A second identical call then changes nothing.
    const bool changes = on ? (m_Flags & mask) != mask : (m_Flags & mask) != 0;
    if (changes) {
        NotifyWREdit(kWRE_PreFlags);
        if (on)
            m_Flags |= mask;
        else
            m_Flags &= ~mask;
        NotifyWREdit(kWRE_Flags);
    }
    return S_OK;
}

HRESULT cEditorWR::SetFlags(int32_t flags) {
    if (flags != m_Flags) {
        // At this event GetFlags still gives the old value, and at kWRE_Flags the new one.
        NotifyWREdit(kWRE_PreFlags);
        m_Flags = flags;
        NotifyWREdit(kWRE_Flags);
    }
    return S_OK;
}

int32_t cEditorWR::GetFlags() { return m_Flags; }

// --- brushes ----------------------------------------------------------------

IEditBrush* cEditorWR::PreCreateBrush(eEditBrushType type, int32_t editSpaceID) {
    return PreCreateBrush(type, editSpaceID, nullptr);
}

IEditBrush* cEditorWR::PreCreateBrush(eEditBrushType type, int32_t editSpaceID, const tFirstState& first) {
    IEditSpace* space = nullptr;
    if (editSpaceID != kNoEditSpace) {
        space = AccessEditSpace(editSpaceID);
        if (space == nullptr) {
            CriticalMsg(cFmtStr("Cannot create a brush in edit space %d: no such edit space", editSpaceID));
            return nullptr;
        }
    }
    // The ID is drawn before the type is tested; a refused type gives it
    // back, as a refusal changes nothing.
    const int32_t id = m_pBrushIDManager->NewID();
    // A brush given its first state needs no start primitive.
    cEditBrush* brush = ConstructBrushOfType(type, !first);
    if (brush == nullptr) {
        m_pBrushIDManager->FreeID(id);
        return nullptr;
    }
    brush->SetID(id);
    brush->SetEditSpaceID(editSpaceID);
    if (first)
        first(brush);
    brush->NotifyChange(kBM_PreCreate);
    if (space != nullptr)
        space->AddBrush(brush);
    return brush;
}

HRESULT cEditorWR::PostCreateBrush(IEditBrush* brush) {
    // The second half of creation. Whoever calls PreCreateBrush directly can fill in the brush
    // before this tells the listeners that it exists.
    brush->NotifyChange(kBM_Create);
    return S_OK;
}

IEditBrush* cEditorWR::CreateBrush(eEditBrushType type, int32_t editSpaceID) {
    IEditBrush* brush = PreCreateBrush(type, editSpaceID);
    if (brush != nullptr)
        PostCreateBrush(brush);
    return brush;
}

HRESULT cEditorWR::CreateBrush(IEditBrush* brush) {
    brush->NotifyChange(kBM_PreCreate);
    if (brush->GetEditSpaceID() != kNoEditSpace) {
        if (IEditSpace* space = AccessEditSpace(brush->GetEditSpaceID()))
            space->AddBrush(brush);
    }
    // A group brush brought back (undo) is a group of the world again.
    int32_t filedGroup = kNoGroup;
    if (brush->GetType() == kEBT_Group) {
        IBrushGroup* group = QueryInterfacePtr<IBrushGroup>(brush, IID_IBrushGroup);
        if (group != nullptr && !m_GroupTable.HasKey(group->GetGroupID())) {
            filedGroup = group->GetGroupID();
            m_GroupTable.Insert(filedGroup, group);  // with the query's reference
        } else if (group != nullptr) {
            group->Release();
        }
    }
    brush->NotifyChange(kBM_Create);
    // A restricted subtraction reaches a member through its group brush, so
    // what cuts the brushes carrying the group's ID depends on the group
    // being there. Redo may give them that ID before it brings the group
    // back (their records come with the group they left).
    if (filedGroup != kNoGroup)
        RecutGroupCarriers(brush->GetEditSpaceID(), filedGroup);
    return S_OK;
}

void cEditorWR::RecutGroupCarriers(int32_t editSpaceID, int32_t groupID) {
    IEditSpace* space = editSpaceID != kNoEditSpace ? AccessEditSpace(editSpaceID) : nullptr;
    if (space == nullptr)
        return;
    // Gathered first: the cuts make and destroy fragments of the space.
    cDynArray<IEditBrush*> carriers;
    {
        cAutoIPtr<IEditBrushIter> iter(space->CreateIter(kEBT_Solid, kBF_Grouped, kBF_SubResult | kBF_HollowResult));
        for (; !iter->Done(); iter->Next()) {
            IEditBrush* brush = iter->AccessBrush();
            if (brush->GetGroupID() == groupID) {
                brush->AddRef();
                carriers.Append(brush);
            }
        }
    }
    // As after a relation toggle: a change of geometry alone, which records
    // nothing, rebuilds the brush's walls and cut.
    LockForMajorGeom();
    for (unsigned i = 0; i < carriers.Size(); ++i)
        carriers[i]->NotifyChange(kBM_Geometry);
    UnlockForMajorGeom();
    for (unsigned i = 0; i < carriers.Size(); ++i)
        carriers[i]->Release();
}

void cEditorWR::UnfileGroup(IEditBrush* brush) {
    // Comparing the filed pointer with this group matters when another group is filed under the
    // same ID: that one must stay. The smart pointer keeps the group alive while the table's
    // reference is released.
    cAutoIPtr<IBrushGroup> group(QueryInterfacePtr<IBrushGroup>(brush, IID_IBrushGroup));
    IBrushGroup* filed = nullptr;
    if (group == nullptr || !m_GroupTable.Lookup(group->GetGroupID(), &filed) || filed != group)
        return;
    m_GroupTable.Delete(group->GetGroupID());
    filed->Release();
}

void cEditorWR::DestroyGroupMembers(IEditBrush* brush) {
    cAutoIPtr<IBrushGroup> group(QueryInterfacePtr<IBrushGroup>(brush, IID_IBrushGroup));
    if (group == nullptr || group->GetNumBrushes() == 0)
        return;
    // The members are copied out first because RemoveAllBrushes empties the group. Ungrouping has
    // to precede destruction, since DestroyBrush refuses a brush that still carries a group ID.
    // GetBrush hands out a reference, released after each destruction.
    cDynArray<IEditBrush*> members;
    for (int32_t i = 0; i < group->GetNumBrushes(); ++i)
        members.Append(group->GetBrush(i));
    group->RemoveAllBrushes();
    for (unsigned i = 0; i < members.Size(); ++i) {
        DestroyBrush(members[i]);
        members[i]->Release();
    }
}

HRESULT cEditorWR::DestroyBrush(IEditBrush* brush) {
    // A group member is refused before anything happens: no sink hears of a
    // destruction that does not come, and the brush stays in its edit space.
    if (brush->GetType() != kEBT_Group && brush->GetGroupID() != kNoGroup) {
        CriticalMsg("Attempt to destroy brush that's part of a group!");
        return E_FAIL;
    }
    cAutoIPtr<IEditBrush> hold(brush);
    brush->AddRef();
    // Destroying a group destroys its members, once they are ungrouped, all
    // before the group's own destruction: undo then brings the group back
    // first, and redo takes the members first.
    if (brush->GetType() == kEBT_Group && !IsBrushNotifyLocked())
        DestroyGroupMembers(brush);
    brush->NotifyChange(kBM_PreDestroy);
    if (brush->GetEditSpaceID() != kNoEditSpace) {
        if (IEditSpace* space = AccessEditSpace(brush->GetEditSpaceID()))
            space->RemoveBrush(brush);
    }
    // A destroyed group brush (also by undo) leaves the world's groups.
    if (brush->GetType() == kEBT_Group)
        UnfileGroup(brush);
    brush->NotifyChange(kBM_Destroy);
    return S_OK;
}

// Asks the spaces in ascending ID order and stops at the first hit; brush IDs are drawn from one
// manager for the whole world. The brush comes with a reference that the caller must release. On a
// miss, *editSpaceID is kNoEditSpace.
IEditBrush* cEditorWR::GetBrush(int32_t id, int* editSpaceID) {
    if (editSpaceID != nullptr)
        *editSpaceID = kNoEditSpace;
    for (unsigned i = 0; i < m_EditSpaces.Size(); ++i) {
        cEditSpace* space = m_EditSpaces[i];
        if (IEditBrush* brush = space->GetBrush(id)) {
            if (editSpaceID != nullptr)
                *editSpaceID = space->GetID();
            return brush;
        }
    }
    return nullptr;
}

bool cEditorWR::HoldsBrush(int32_t id) const {
    for (unsigned i = 0; i < m_EditSpaces.Size(); ++i)
        if (m_EditSpaces[i]->HoldsBrush(id))
            return true;
    return false;
}

HRESULT cEditorWR::WriteBrushPtr(INxStream* stream, IEditBrush* brush) {
    // Brush IDs start at 0, so -1 is free to stand for "no brush".
    NxWriteInt32(stream, brush != nullptr ? brush->GetID() : -1);
    return S_OK;
}

HRESULT cEditorWR::ReadBrushPtr(INxStream* stream, IEditBrush** brush) {
    *brush = nullptr;
    int32_t storedID = -1;
    if (!NxReadInt32(stream, &storedID)) {
        CriticalMsg("Brush reference is cut short");
        return E_FAIL;
    }
    // The stored ID is mapped first, because a merged brush may have another ID here than in the
    // record. An ID that names no brush gives NULL with S_OK, just as -1 does; only a short read
    // is a failure, so callers must test the pointer.
    if (storedID != -1)
        *brush = GetBrush(m_pBrushIDManager->MapStoredID(storedID), nullptr);
    return S_OK;
}

// --- groups -----------------------------------------------------------------

IBrushGroup* cEditorWR::CreateGroup(int32_t editSpaceID) {
    // Holds the construction reference just for this function. Afterwards the table and the caller
    // have one reference each, besides the tree's.
    cAutoIPtr<IEditBrush> brush(CreateBrush(kEBT_Group, editSpaceID));
    if (brush == nullptr)
        return nullptr;
    IBrushGroup* group = QueryInterfacePtr<IBrushGroup>(brush, IID_IBrushGroup);
    if (group == nullptr)
        return nullptr;
    group->AddRef();  // the table's reference
    m_GroupTable.Insert(group->GetGroupID(), group);
    // Sent once the group is filed, so a sink can already find it with GetGroup.
    NotifyGroupEdit(group, 0, nullptr, kGE_Create);
    return group;  // with the query's reference
}

// The table entry is deleted before the brush is destroyed, so UnfileGroup finds nothing and does
// not release the table's reference. That reference thus keeps the group alive until kGE_Destroy
// has been sent, and is given back last.
HRESULT cEditorWR::DestroyGroup(IBrushGroup* group) {
    // Only a filed group gives its table reference back.
    const bool filed = m_GroupTable.Delete(group->GetGroupID()) == 0;
    {
        cAutoIPtr<IEditBrush> brush(QueryInterfacePtr<IEditBrush>(group, IID_IEditBrush));
        DestroyBrush(brush);
    }
    NotifyGroupEdit(group, 0, nullptr, kGE_Destroy);
    if (filed)
        group->Release();
    return S_OK;
}

IBrushGroup* cEditorWR::GetGroup(int32_t groupID) {
    IBrushGroup* group = nullptr;
    if (!m_GroupTable.Lookup(groupID, &group))
        return nullptr;
    group->AddRef();
    return group;
}

// --- helpers handed out -----------------------------------------------------

IUnknown* cEditorWR::CreateEditController() {
    // The brush cursor, which also holds the camera and view options of the
    // geometry views; it answers IUnknown with its camera.
    cEditBrushCursor* controller = new (std::nothrow) cEditBrushCursor;
    return controller != nullptr ? static_cast<IGeomViewCamera*>(controller) : nullptr;
}

IBrushSet* cEditorWR::CreateBrushSet() { return new cBrushSet; }

// This getter and the two after it add a reference, which the caller must release.
IIDManager* cEditorWR::GetBrushIDManager() {
    m_pBrushIDManager->AddRef();
    return m_pBrushIDManager;
}

IIDManager* cEditorWR::GetGroupIDManager() {
    m_pGroupIDManager->AddRef();
    return m_pGroupIDManager;
}

IIDManager* cEditorWR::GetEditSpaceIDManager() {
    m_pEditSpaceIDManager->AddRef();
    return m_pEditSpaceIDManager;
}

// --- edit spaces ------------------------------------------------------------

unsigned cEditorWR::EditSpaceSlot(int32_t id) const {
    // Binary search for the first entry whose ID is not below the one asked for. With spaces 0, 3,
    // 7 and ID 5: middle 1 holds 3, so low becomes 2; middle 2 holds 7, so high becomes 2, and the
    // slot is 2. ID 9 gives 3, one past the end, so callers must check both the bound and the ID
    // found.
    unsigned low = 0, high = m_EditSpaces.Size();
    while (low < high) {
        const unsigned middle = low + (high - low) / 2;
        if (m_EditSpaces[middle]->GetID() < id)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void cEditorWR::FileEditSpace(cEditSpace* space) {
    // The slot is found before Append, which would put an entry out of order at the end. Filing 5
    // among 0, 3, 7: slot 2, the list grows to 0, 3, 7, 5, the 7 moves up one, and 5 goes into
    // slot 2. The ID must not be filed yet.
    const unsigned slot = EditSpaceSlot(space->GetID());
    m_EditSpaces.Append(space);
    for (unsigned i = m_EditSpaces.Size() - 1; i > slot; --i)
        m_EditSpaces[i] = m_EditSpaces[i - 1];
    m_EditSpaces[slot] = space;
}

cEditSpace* cEditorWR::UnfileEditSpace(int32_t id) {
    const unsigned slot = EditSpaceSlot(id);
    if (slot >= m_EditSpaces.Size() || m_EditSpaces[slot]->GetID() != id)
        return nullptr;
    // The list's reference passes to the caller, who must release the space.
    cEditSpace* space = m_EditSpaces[slot];
    m_EditSpaces.DeleteItem(slot);
    return space;
}

HRESULT cEditorWR::CreateEditSpace(int* id) {
    const int32_t newID = m_pEditSpaceIDManager->NewID();
    *id = newID;
    // On failure *id has already been set to the negative value that NewID gave.
    if (newID < 0) {
        CriticalMsg("No edit-space ID left");
        return E_FAIL;
    }
    FileEditSpace(new cEditSpace(newID));
    return S_OK;
}

HRESULT cEditorWR::DestroyEditSpace(int32_t id) {
    // Edit space 0 exists from Init to Term.
    cEditSpace* space = id != 0 ? static_cast<cEditSpace*>(AccessEditSpace(id)) : nullptr;
    if (space == nullptr)
        return E_FAIL;
    // Emptied while still filed, so its brushes leave a space that AccessEditSpace can still find;
    // the destructor would not release them.
    space->Reset();
    UnfileEditSpace(id);
    space->Release();
    return S_OK;
}

IEditSpace* cEditorWR::AccessEditSpace(int32_t id) {
    if (m_LastSpaceSlot < m_EditSpaces.Size() && m_EditSpaces[m_LastSpaceSlot]->GetID() == id)
        return m_EditSpaces[m_LastSpaceSlot];
    const unsigned slot = EditSpaceSlot(id);
    if (slot >= m_EditSpaces.Size() || m_EditSpaces[slot]->GetID() != id)
        return nullptr;
    m_LastSpaceSlot = slot;
    return m_EditSpaces[slot];
}

IEditSpace* cEditorWR::GetEditSpace(int32_t id) {
    IEditSpace* space = AccessEditSpace(id);
    if (space != nullptr)
        space->AddRef();
    return space;
}

// --- saved world ------------------------------------------------------------

HRESULT cEditorWR::Write(INxStream* stream) { return cSave(this).Write(stream); }

void cEditorWR::ListBrushes(cDynArray<cEditBrush*>* brushes, cDynArray<unsigned>* spaceEnds) {
    for (unsigned i = 0; i < m_EditSpaces.Size(); ++i) {
        m_EditSpaces[i]->AppendBrushes(brushes);
        spaceEnds->Append(brushes->Size());
    }
}

void cEditorWR::ListIDs(const cDynArray<cEditBrush*>& listed, std::vector<int32_t>* brushes,
                        std::vector<int32_t>* groups, std::vector<int32_t>* spaces) {
    brushes->clear();
    brushes->reserve(listed.Size());
    for (unsigned i = 0; i < listed.Size(); ++i)
        brushes->push_back(*listed[i]->GetIDKey());
    // Each space's IDs ascend already; the spaces' may interleave.
    if (m_EditSpaces.Size() > 1)
        std::sort(brushes->begin(), brushes->end());
    spaces->clear();
    for (unsigned i = 0; i < m_EditSpaces.Size(); ++i)
        if (m_EditSpaces[i]->GetID() != 0)
            spaces->push_back(m_EditSpaces[i]->GetID());
    *groups = SortedKeys(m_GroupTable);
}

void cEditorWR::GetWorldIDs(std::vector<int32_t>* brushes, std::vector<int32_t>* groups, std::vector<int32_t>* spaces) {
    cDynArray<cEditBrush*> listed;
    cDynArray<unsigned> spaceEnds;
    ListBrushes(&listed, &spaceEnds);
    ListIDs(listed, brushes, groups, spaces);
}

cEditorWR::cSave::cSave(cEditorWR* world) : m_pWorld(world) {
    if (world->IsBrushNotifyLocked())
        CriticalMsg("Attempt to save EditorWR while Notify Locked!");
    world->NotifyWREdit(kWRE_PreSave);
    world->ListBrushes(&m_Brushes, &m_SpaceEnds);
}

void cEditorWR::cSave::GetIDs(std::vector<int32_t>* brushes, std::vector<int32_t>* groups,
                              std::vector<int32_t>* spaces) const {
    m_pWorld->ListIDs(m_Brushes, brushes, groups, spaces);
}

HRESULT cEditorWR::cSave::Write(INxStream* stream) const {
    // Edit space 0's brushes, the count of the spaces, then each further
    // space's ID and brushes (the spaces are filed by ID, 0 first).
    const cDynArray<cEditSpace*>& spaces = m_pWorld->m_EditSpaces;
    if (spaces.Size() > 0)
        WriteSpace(stream, 0);
    NxWriteInt32(stream, static_cast<int32_t>(spaces.Size()));
    for (unsigned i = 1; i < spaces.Size(); ++i) {
        NxWriteInt32(stream, spaces[i]->GetID());
        WriteSpace(stream, i);
    }
    // The groups in ascending group ID order, so that the same world always
    // gives the same bytes.
    NxWriteInt32(stream, m_pWorld->m_GroupTable.Count());
    for (const int groupID : SortedKeys(m_pWorld->m_GroupTable)) {
        IBrushGroup* group = nullptr;
        m_pWorld->m_GroupTable.Lookup(groupID, &group);
        cAutoIPtr<IEditBrush> brush(QueryInterfacePtr<IEditBrush>(group, IID_IEditBrush));
        m_pWorld->WriteBrushPtr(stream, brush);
    }
    m_pWorld->NotifyWREdit(kWRE_Save);
    return S_OK;
}

void cEditorWR::cSave::WriteSpace(INxStream* stream, unsigned index) const {
    const unsigned start = index > 0 ? m_SpaceEnds[index - 1] : 0;
    cEditSpace::WriteBrushes(stream, m_Brushes.AsPointer() + start, m_SpaceEnds[index] - start);
}

HRESULT cEditorWR::MergeRead(INxStream* stream, int32_t version) {
    if (FAILED(StageRead(stream, version))) {
        AbandonLoad();
        CancelIDLists();
        return E_FAIL;
    }
    CommitLoad();
    return S_OK;
}

HRESULT cEditorWR::StageRead(INxStream* stream, int32_t version) {
    NotifyWREdit(kWRE_PreLoad);
    const bool ok = m_pEditSpace0 != nullptr &&
                    SUCCEEDED(m_pEditSpace0->StageRead(stream, version, &m_Stage.brushes, &m_Stage.checked)) &&
                    StageEditSpaces(stream, version) && StageGroups(stream, version) &&
                    ((m_Stage.checked == 0 && m_Stage.groups.Size() == 0) ||
                     (CheckStagedGroups() && CheckStagedCells() && CheckStagedRedirects() && CheckStagedResults()));
    return ok ? S_OK : E_FAIL;
}

bool cEditorWR::StageEditSpaces(INxStream* stream, int32_t version) {
    int32_t spaces = 0;
    if (!NxReadInt32(stream, &spaces) || spaces < 1) {
        CriticalMsg("World record is damaged: bad edit-space count");
        return false;
    }
    for (int32_t i = 1; i < spaces; ++i) {
        int32_t storedID = 0;
        if (!NxReadInt32(stream, &storedID)) {
            CriticalMsg("World record is cut short");
            return false;
        }
        const int32_t id = m_pEditSpaceIDManager->MapStoredID(storedID);
        if (id <= 0 || id > kLastID || AccessEditSpace(id) != nullptr) {
            CriticalMsg(cFmtStr("World record is damaged: edit space %d cannot be loaded", storedID));
            return false;
        }
        m_pEditSpaceIDManager->MarkUsed(id);
        cEditSpace* space = new cEditSpace(id);
        FileEditSpace(space);
        m_Stage.spaces.Append(id);
        if (FAILED(space->StageRead(stream, version, &m_Stage.brushes, &m_Stage.checked)))
            return false;
    }
    return true;
}

bool cEditorWR::StageGroups(INxStream* stream, int32_t version) {
    // Needed because ReadBrushPtr searches the whole world: a damaged reference could name a group
    // that was there before the load.
    auto isStagedGroup = [this](IBrushGroup* group) {
        for (unsigned i = 0; i < m_Stage.brushes.Size(); ++i)
            if (m_Stage.brushes[i]->GetType() == kEBT_Group && static_cast<cGroupBrush*>(m_Stage.brushes[i]) == group)
                return true;
        return false;
    };
    if (version < kGroupSectionVersion) {
        // Older records list no groups: every group loaded is filed.
        for (unsigned i = 0; i < m_Stage.brushes.Size(); ++i)
            if (m_Stage.brushes[i]->GetType() == kEBT_Group) {
                IBrushGroup* group = static_cast<cGroupBrush*>(m_Stage.brushes[i]);
                // The stage holds this reference apart from the one in its brush list; CommitLoad
                // moves it into the group table.
                group->AddRef();
                m_Stage.groups.Append(group);
            }
        return true;
    }
    int32_t groups = 0;
    if (!NxReadInt32(stream, &groups) || groups < 0) {
        CriticalMsg("World record is damaged: bad group count");
        return false;
    }
    for (int32_t i = 0; i < groups; ++i) {
        IEditBrush* brush = nullptr;
        if (FAILED(ReadBrushPtr(stream, &brush)))
            return false;
        // A reference to no brush is skipped, not treated as damage. If a group brush goes
        // unlisted because of it, CheckStagedGroups finds the list too short.
        if (brush == nullptr) {
            LogInfo("Attempt to load null group\n");
            continue;
        }
        // NULL when the brush is not a group, which the test below refuses. Otherwise the query's
        // reference moves into the stage, or is released on failure.
        IBrushGroup* group = QueryInterfacePtr<IBrushGroup>(brush, IID_IBrushGroup);
        brush->Release();
        bool listed = false;
        for (unsigned g = 0; g < m_Stage.groups.Size() && !listed; ++g)
            listed = m_Stage.groups[g] == group;
        if (group == nullptr || listed || !isStagedGroup(group)) {
            CriticalMsg("World record is damaged: bad group reference");
            if (group != nullptr)
                group->Release();
            return false;
        }
        m_Stage.groups.Append(group);
    }
    return true;
}

// Every staged group is listed once, with a group ID of its own; it names
// staged brushes, none twice, none a group, each carrying its group ID and
// the grouped flag; and every staged brush that carries a group ID (or the
// grouped flag) is a member of that group.
bool cEditorWR::CheckStagedGroups() {
    std::unordered_map<int32_t, int> groupsByID;  // group ID -> staged groups carrying it
    int stagedGroups = 0;
    for (unsigned i = 0; i < m_Stage.brushes.Size(); ++i) {
        cEditBrush* brush = m_Stage.brushes[i];
        if (brush->GetType() == kEBT_Group) {
            ++stagedGroups;
            ++groupsByID[brush->GetGroupID()];
        }
    }
    if (static_cast<int>(m_Stage.groups.Size()) != stagedGroups) {
        CriticalMsg("World record is damaged: the group list does not name every group brush");
        return false;
    }
    // The members are looked up by ID only when there are groups to have
    // them.
    std::unordered_map<int32_t, cEditBrush*> byID;
    for (unsigned i = 0; stagedGroups > 0 && i < m_Stage.brushes.Size(); ++i)
        byID[m_Stage.brushes[i]->GetID()] = m_Stage.brushes[i];
    std::unordered_set<int32_t> members;
    for (unsigned i = 0; i < m_Stage.brushes.Size(); ++i) {
        if (m_Stage.brushes[i]->GetType() != kEBT_Group)
            continue;
        auto* group = static_cast<cGroupBrush*>(m_Stage.brushes[i]);
        const int32_t groupID = group->GetGroupID();
        if (groupsByID[groupID] != 1 || m_GroupTable.HasKey(groupID)) {
            CriticalMsg(cFmtStr("World record is damaged: group ID %d is held by more than one group", groupID));
            return false;
        }
        const cDynArray<int32_t> ids = group->RecordMemberIDs();
        for (unsigned m = 0; m < ids.Size(); ++m) {
            const auto found = byID.find(ids[m]);
            cEditBrush* member = found != byID.end() ? found->second : nullptr;
            if (member == nullptr || member->GetType() == kEBT_Group || member->GetGroupID() != groupID ||
                (member->GetFlags() & kBF_Grouped) == 0 || !members.insert(ids[m]).second) {
                CriticalMsg(cFmtStr("World record is damaged: group %d names brush %d, which cannot be its member",
                                    groupID, ids[m]));
                return false;
            }
            // The box's next move puts the member where the record says.
            if (!group->RecordPlacesInWorld(m, member)) {
                CriticalMsg(
                    cFmtStr("World record is damaged: group %d puts brush %d beyond the world", groupID, ids[m]));
                return false;
            }
        }
    }
    for (unsigned i = 0; i < m_Stage.brushes.Size(); ++i) {
        cEditBrush* brush = m_Stage.brushes[i];
        const bool carries = brush->GetGroupID() != kNoGroup || (brush->GetFlags() & kBF_Grouped) != 0;
        if (brush->GetType() != kEBT_Group && carries && members.count(brush->GetID()) == 0) {
            CriticalMsg(cFmtStr("World record is damaged: brush %d names group %d, which does not list it",
                                brush->GetID(), brush->GetGroupID()));
            return false;
        }
    }
    return true;
}

void cEditorWR::CommitLoad() {
    sLoadStage stage = std::move(m_Stage);
    m_Stage = sLoadStage();
    // The brushes were read long before they are announced: in a large load
    // their blocks have left the cache by now. Each brush's chain of blocks
    // is fetched ahead of its turn, a step per brush announced: its object's
    // first line (which names its class), its object, what the object points
    // to, what those point to.
    const unsigned count = stage.brushes.Size();
    for (unsigned i = 0; i < count; ++i) {
        FetchAheadOf(stage.brushes.AsPointer(), count, i);
        // The stage's reference goes while the brush is at hand; the brushes
        // still to come hold theirs until their turn.
        stage.brushes[i]->NotifyChange(kBM_Load);
        stage.brushes[i]->Release();
    }
    for (unsigned i = 0; i < stage.groups.Size(); ++i)
        m_GroupTable.Insert(stage.groups[i]->GetGroupID(), stage.groups[i]);  // the reference moves in
    NotifyWREdit(kWRE_Load);
}

void cEditorWR::CancelIDLists() {
    for (IIDManager* ids : {m_pBrushIDManager, m_pGroupIDManager, m_pEditSpaceIDManager})
        if (ids != nullptr)
            ids->CancelLoad();
}

void cEditorWR::AbandonLoad() {
    sLoadStage stage = std::move(m_Stage);
    m_Stage = sLoadStage();
    for (unsigned i = 0; i < stage.groups.Size(); ++i)
        stage.groups[i]->Release();
    // Counts down with an unsigned index: the test compares and then decrements, so three brushes
    // give 2, 1, 0. The brushes go before the spaces, because each is taken out through its space,
    // which must still be filed.
    for (unsigned i = stage.brushes.Size(); i-- > 0;) {
        cEditBrush* brush = stage.brushes[i];
        static_cast<cEditSpace*>(AccessEditSpace(brush->GetEditSpaceID()))->UnstageBrush(brush);
    }
    for (unsigned i = stage.spaces.Size(); i-- > 0;)
        UnfileEditSpace(stage.spaces[i])->Release();
    // Sent after a failed load too, so that each kWRE_PreLoad is matched by an end.
    NotifyWREdit(kWRE_Load);
}

// --- creation functions -----------------------------------------------------

HRESULT EditorWRCreate() {
    cAutoIPtr<IUnknown> appObj(_AppGetObj(IID_IUnknown));
    // The nothrow form returns null when memory runs out, which becomes E_FAIL here instead of an
    // exception.
    cEditorWR* editorWR = new (std::nothrow) cEditorWR(appObj);
    if (editorWR == nullptr)
        return E_FAIL;
    // The registration holds the world representation from here on.
    editorWR->Release();
    return S_OK;
}

HRESULT CobristCreateObjects() {
    EditorWRCreate();
    BrushObjMapCreate();
    BrushCSGCreate();
    BrushRelCreate();
    BrushMeshManagerCreate();
    return S_OK;
}
