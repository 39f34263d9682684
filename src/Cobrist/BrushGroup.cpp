#include "Cobrist/BrushGroup.h"

#include "Cobrist/BrushRecord.h"
#include "Cobrist/WorldExtent.h"
#include "Cobrist/ibrushset.h"
#include "Cobrist/ieditwr.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/vecinl.h"
#include "editor/undo.h"
#include "quillon/appobj.h"
#include "quillon/critmsg.h"
#include "quillon/idman.h"

namespace {

// The ratio of the box scale to the reference scale. An axis along which the
// members had no extent keeps the ratio 1: there is nothing to stretch.
vec3f ScaleRatio(const vec3f& scale, const vec3f& reference) {
    vec3f ratio(1.0f, 1.0f, 1.0f);
    for (int k = 0; k < 3; ++k)
        if (reference[k] != 0.0f)
            ratio[k] = scale[k] / reference[k];
    return ratio;
}

// The coordinates of a world vector along the rows of a frame.
vec3f InFrame(const mat3f& frame, const vec3f& v) {
    return vec3f(Dot(v, frame.Row(0)), Dot(v, frame.Row(1)), Dot(v, frame.Row(2)));
}

}  // namespace

cGroupBrush::cGroupBrush() {
    SetType(kEBT_Group);
    if (m_pEditorWR != nullptr) {
        cAutoIPtr<IIDManager> groupIDs(m_pEditorWR->GetGroupIDManager());
        SetGroupID(groupIDs->NewID());
    }
    m_ReferenceScale = GetScale();
}

cGroupBrush::~cGroupBrush() {
    if (m_LoadSinkConnected)
        m_pEditorWR->Disconnect(&m_LoadSink);
    ReleaseMembers();
    FreeGroupID(m_GroupID);
}

void cGroupBrush::FreeGroupID(int32_t groupID) {
    if (groupID == kNoGroup || !OfCurrentWorld())
        return;
    cAutoIPtr<IIDManager> groupIDs(m_pEditorWR->GetGroupIDManager());
    groupIDs->FreeID(groupID);
}

int32_t cGroupBrush::OwnedHeapBytes() const {
    return cEditBoxBrush::OwnedHeapBytes() + UndoHeapBytes(m_Members.BlockBytes()) +
           UndoHeapBytes(m_LoadedMembers.BlockBytes()) + UndoHeapBytes(m_LoadedIDs.BlockBytes());
}

void cGroupBrush::ReleaseMembers() {
    for (unsigned i = 0; i < m_Members.Size(); ++i) {
        if (m_Members[i].pBrush != nullptr)
            m_Members[i].pBrush->Release();
        m_Members[i].pBrush = nullptr;
    }
    m_Members.SetSize(0);
}

int32_t cGroupBrush::GetGroupID() { return m_GroupID; }

int32_t cGroupBrush::GetArchetypeIndex() { return m_ArchetypeIndex; }

ObjID* cGroupBrush::GetArchetype(ObjID* out) {
    if (out != nullptr)
        *out = m_Archetype;
    return out;
}

HRESULT cGroupBrush::BuildFromArchetype(int32_t) {
    CriticalMsg("cGroupBrush::BuildFromArchetype() Not implemented!");
    return E_FAIL;
}

int32_t cGroupBrush::GetNumBrushes() { return static_cast<int32_t>(m_Members.Size()); }

IEditBrush* cGroupBrush::AccessBrush(int32_t index) {
    if (index < 0 || !m_Members.IsValidIndex(static_cast<unsigned>(index)))
        return nullptr;
    return m_Members[index].pBrush;
}

IEditBrush* cGroupBrush::GetBrush(int32_t index) {
    IEditBrush* brush = AccessBrush(index);
    if (brush != nullptr)
        brush->AddRef();
    return brush;
}

// --- membership -------------------------------------------------------------

HRESULT cGroupBrush::RemoveAllBrushes() {
    if (!m_ChangingMembers && m_Members.Size() > 0 && m_pEditorWR != nullptr) {
        cDynArray<IEditBrush*> members;
        for (unsigned i = 0; i < m_Members.Size(); ++i)
            members.Append(m_Members[i].pBrush);
        m_pEditorWR->NotifyGroupEdit(this, static_cast<int32_t>(members.Size()), members.AsPointer(), kGE_PreMembers);
    }
    m_LoadedMembers.SetSize(0);
    m_LoadedIDs.SetSize(0);
    // The members' marks and the shrunken box are derived from the removal.
    cAutoIPtr<IUndoManager> undo(AppGetObj<IUndoManager>(IID_IUndoManager));
    if (undo != nullptr)
        undo->BeginDerivedChange();
    // Each entry is replaced by the last one, so the list reads first, last,
    // second-to-last, ... The list keeps the member references until the
    // sinks have heard of it.
    cDynArray<IEditBrush*> removed;
    while (m_Members.Size() > 0) {
        IEditBrush* brush = m_Members[0].pBrush;
        AsEditBrush(brush)->SetGroupID(kNoGroup);
        brush->SetFlag(kBF_Grouped, 0);
        m_Members.FastDeleteItem(0);
        removed.Append(brush);
    }
    if (m_pEditorWR != nullptr)
        m_pEditorWR->NotifyGroupEdit(this, static_cast<int32_t>(removed.Size()), removed.AsPointer(),
                                     kGE_RemoveBrushes);
    for (unsigned i = 0; i < removed.Size(); ++i)
        removed[i]->Release();
    RecomputeBounds();
    if (undo != nullptr)
        undo->EndDerivedChange();
    return S_OK;
}

HRESULT cGroupBrush::AddBrushes(IBrushSet* brushes) {
    if (brushes == nullptr) {
        CriticalMsg("cGroupBrush::AddBrushes: no brush set");
        return E_FAIL;
    }
    // A set the group cannot take is refused before anything changes. A
    // group's group ID is its own, so a group cannot become a member.
    const int32_t count = brushes->GetNumBrushes();
    for (int32_t i = 0; i < count; ++i) {
        IEditBrush* brush = brushes->AccessBrush(i);
        bool twice = false;
        for (int32_t j = 0; j < i && !twice; ++j)
            twice = brushes->AccessBrush(j) == brush;
        if (twice || brush->GetType() == kEBT_Group) {
            CriticalMsg(twice ? "Attempt to doubly add group brush" : "Attempt to add a group brush to a group");
            return E_FAIL;
        }
    }
    if (m_pEditorWR != nullptr) {
        cDynArray<IEditBrush*> concerned;
        for (unsigned i = 0; i < m_Members.Size(); ++i)
            concerned.Append(m_Members[i].pBrush);
        for (int32_t i = 0; i < brushes->GetNumBrushes(); ++i)
            concerned.Append(brushes->AccessBrush(i));
        m_pEditorWR->NotifyGroupEdit(this, static_cast<int32_t>(concerned.Size()), concerned.AsPointer(),
                                     kGE_PreMembers);
    }
    m_ChangingMembers = true;
    static_cast<IBrushGroup*>(this)->RemoveAllBrushes();
    m_ChangingMembers = false;

    // The fit and the members' marks are derived from the new membership.
    cAutoIPtr<IUndoManager> undo(AppGetObj<IUndoManager>(IID_IUndoManager));
    if (undo != nullptr)
        undo->BeginDerivedChange();
    cDynArray<IEditBrush*> added;
    for (int32_t i = 0; i < count; ++i) {
        IEditBrush* brush = brushes->AccessBrush(i);
        AsEditBrush(brush)->SetGroupID(GetGroupID());
        brush->SetFlag(kBF_Grouped, 1);
        brush->AddRef();
        // Where the brush sits now; taken again once the box fits.
        m_Members.Append({brush, InFrame(GetOrientation(), brush->GetCenter() - GetCenter()), brush->GetOrientation(),
                          brush->GetScale()});
        added.Append(brush);
    }

    RecomputeBounds();
    const mat3f& frame = GetOrientation();
    for (unsigned m = 0; m < m_Members.Size(); ++m) {
        sGroupMember& member = m_Members[m];
        member.offset = InFrame(frame, member.pBrush->GetCenter() - GetCenter());
        MultTrans(frame, member.pBrush->GetOrientation(), &member.orientation);
        member.scale = member.pBrush->GetScale();
    }
    if (undo != nullptr)
        undo->EndDerivedChange();

    if (m_pEditorWR != nullptr)
        m_pEditorWR->NotifyGroupEdit(this, static_cast<int32_t>(added.Size()), added.AsPointer(), kGE_AddBrushes);
    return S_OK;
}

// --- the box around the members ---------------------------------------------

HRESULT cGroupBrush::UpdateBounds() {
    RecomputeBounds();
    return S_OK;
}

void cGroupBrush::RecomputeBounds() {
    const mat3f frame = GetOrientation();
    vec3f lo, hi;
    bool any = false;
    cDynClassArray<vec3f> vertices;
    for (unsigned m = 0; m < m_Members.Size(); ++m) {
        m_Members[m].pBrush->GetVertices(vertices);
        for (unsigned v = 0; v < vertices.Size(); ++v) {
            const vec3f d = InFrame(frame, vertices[v]);
            for (int k = 0; k < 3; ++k) {
                if (!any || d[k] < lo[k])
                    lo[k] = d[k];
                if (!any || d[k] > hi[k])
                    hi[k] = d[k];
            }
            any = true;
        }
    }
    // The extents run along the group's axes; their midpoint goes back into
    // world coordinates through the same axes.
    const vec3f center = any ? frame * Midpoint(lo, hi) : GetPosition();
    const vec3f extent = any ? hi - lo : vec3f();

    // The group's own geometry notifications are held until the unlock and
    // find the update flag still set there, so they re-place nothing. The
    // box follows its members, which are in the world.
    const cWorldCheckHold checked(this);
    m_Updating = 1;
    if (m_pEditorWR != nullptr)
        m_pEditorWR->LockBrushNotifications();
    SetScale(extent);
    SetPosition(center);
    m_ReferenceScale = GetScale();
    if (m_pEditorWR != nullptr)
        m_pEditorWR->UnlockBrushNotifications();
    m_Updating = 0;
}

cGroupBrush::sPlacement cGroupBrush::PlacementOf(const sGroupMember& member, const vec3f& center, const mat3f& frame,
                                                 const vec3f& ratio) {
    sPlacement placement;
    placement.position = center + frame * (member.offset * ratio);
    Mult(frame, member.orientation, &placement.orientation);
    placement.scale = member.scale * ratio;
    return placement;
}

bool cGroupBrush::FitsWorldAt(const vec3f& position, const mat3f& orientation, const vec3f& scale) {
    // The box is not held to the world: it is fitted around the members,
    // and along turned axes it reaches past the world's corners while they
    // lie inside. The members are.
    if (!CheckEditFrame(this, position, orientation, scale))
        return false;
    const vec3f ratio = ScaleRatio(scale, m_ReferenceScale);
    for (unsigned m = 0; m < m_Members.Size(); ++m) {
        const sPlacement placement = PlacementOf(m_Members[m], position, orientation, ratio);
        if (!AsEditBrush(m_Members[m].pBrush)->FitsWorldAt(placement.position, placement.orientation, placement.scale))
            return false;
    }
    return true;
}

void cGroupBrush::PlaceMembers() {
    const mat3f frame = GetOrientation();
    const vec3f center = GetCenter();
    const vec3f ratio = ScaleRatio(GetScale(), m_ReferenceScale);
    // The places follow from the group's change, whose record holds the
    // members' records too.
    cAutoIPtr<IUndoManager> undo(AppGetObj<IUndoManager>(IID_IUndoManager));
    if (undo != nullptr)
        undo->BeginDerivedChange();
    // A member's own notifications may reach code that changes the list, so
    // each record is copied and the size read again on every step. The
    // group's move has checked where every member ends; on the way there a
    // member may pass beyond the world.
    for (unsigned m = 0; m < m_Members.Size(); ++m) {
        const sGroupMember member = m_Members[m];
        cAutoIPtr<IEditBrush> brush(member.pBrush);
        brush->AddRef();
        const cWorldCheckHold checked(brush);
        const sPlacement placement = PlacementOf(member, center, frame, ratio);
        brush->SetPosition(placement.position);
        brush->SetOrientation(placement.orientation);
        brush->SetScale(placement.scale);
    }
    if (undo != nullptr)
        undo->EndDerivedChange();
}

void cGroupBrush::OnModify(int32_t bits) {
    cEditBoxBrush::OnModify(bits);
    if ((bits & kBM_Geometry) != 0 && m_Updating == 0 && !m_PlacementHeld)
        PlaceMembers();
}

// --- copy and record --------------------------------------------------------

HRESULT cGroupBrush::CopyFrom(IEditBrush* source) {
    const HRESULT hr = cEditBoxBrush::CopyFrom(source);
    if (FAILED(hr))
        return hr;
    cAutoIPtr<IBrushGroup> sourceGroup(QueryInterfacePtr<IBrushGroup>(source, IID_IBrushGroup));
    if (sourceGroup == nullptr || m_pEditorWR == nullptr)
        return S_OK;
    cAutoIPtr<IBrushSet> copies(m_pEditorWR->CreateBrushSet());

    // Both groups are regrouped at the identity orientation and turned back
    // afterwards, which re-places both groups' members, and both end where
    // they began.
    const cWorldCheckHold checkedSource(source);
    const cWorldCheckHold checked(this);
    const mat3f saved = source->GetOrientation();
    const mat3f identity;
    source->SetOrientation(identity);
    SetOrientation(identity);
    for (int32_t i = 0; i < sourceGroup->GetNumBrushes(); ++i) {
        cAutoIPtr<IEditBrush> member(sourceGroup->GetBrush(i));
        cAutoIPtr<IEditBrush> copy(m_pEditorWR->CreateBrush(member->GetType(), member->GetEditSpaceID()));
        if (copy == nullptr)
            continue;
        copy->CopyFrom(member);
        copies->AddBrush(copy);
    }
    static_cast<IBrushGroup*>(this)->AddBrushes(copies);
    source->SetOrientation(saved);
    SetOrientation(saved);
    return S_OK;
}

void cGroupBrush::DropUnloaded() {
    m_LoadedMembers.SetSize(0);
    m_LoadedIDs.SetSize(0);
    ReleaseMembers();
    // A group ID that a filed group holds stays that group's.
    cAutoIPtr<IBrushGroup> holder(m_pEditorWR != nullptr ? m_pEditorWR->GetGroup(m_GroupID) : nullptr);
    if (holder != nullptr && holder != static_cast<IBrushGroup*>(this))
        m_GroupID = kNoGroup;
}

cDynArray<int32_t> cGroupBrush::RecordMemberIDs() const {
    if (m_LoadedIDs.Size() > 0)
        return m_LoadedIDs;
    cDynArray<int32_t> ids;
    for (unsigned m = 0; m < m_Members.Size(); ++m)
        ids.Append(m_Members[m].pBrush->GetID());
    return ids;
}

bool cGroupBrush::RecordPlacesInWorld(unsigned m, cEditBrush* member) {
    const cDynArray<sGroupMember>& records = m_LoadedIDs.Size() > 0 ? m_LoadedMembers : m_Members;
    const sPlacement placement =
        PlacementOf(records[m], GetCenter(), GetOrientation(), ScaleRatio(GetScale(), m_ReferenceScale));
    return member->FitsWorldAt(placement.position, placement.orientation, placement.scale);
}

HRESULT cGroupBrush::cLoadSink::OnWREdit(int32_t event) {
    if ((event & kWRE_Load) != 0)
        m_pOwner->ResolveLoadedMembers();
    if ((event & kWRE_Reset) != 0) {
        m_pOwner->m_LoadedMembers.SetSize(0);
        m_pOwner->m_LoadedIDs.SetSize(0);
    }
    return S_OK;
}

void cGroupBrush::ResolveLoadedMembers() {
    if (m_LoadedMembers.Size() == 0)
        return;
    // The members found at reading are in m_Members already, with their
    // references, which move over to the list in the record's order.
    cDynArray<sGroupMember> resolved;
    for (unsigned m = 0; m < m_LoadedMembers.Size(); ++m) {
        sGroupMember member = m_LoadedMembers[m];
        if (member.pBrush == nullptr && m_LoadedIDs[m] != -1)
            member.pBrush = m_pEditorWR->GetBrush(m_LoadedIDs[m], nullptr);
        if (member.pBrush == nullptr) {
            CriticalMsg("Group brush record names a member brush that does not exist");
            continue;
        }
        resolved.Append(member);
    }
    m_Members.SetSize(0);
    m_Members = resolved;
    m_LoadedMembers.SetSize(0);
    m_LoadedIDs.SetSize(0);
}

HRESULT cGroupBrush::Write(INxStream* stream) {
    const HRESULT hr = cEditBoxBrush::Write(stream);
    if (FAILED(hr))
        return hr;
    NxWriteInt32(stream, static_cast<int32_t>(m_Members.Size()));
    for (unsigned m = 0; m < m_Members.Size(); ++m) {
        const sGroupMember& member = m_Members[m];
        m_pEditorWR->WriteBrushPtr(stream, member.pBrush);
        NxWriteVec3(stream, member.offset);
        NxWriteMat3(stream, member.orientation);
        NxWriteVec3(stream, member.scale);
    }
    NxWriteVec3(stream, m_ReferenceScale);
    return S_OK;
}

HRESULT cGroupBrush::Read(INxStream* stream, int32_t version) {
    // What the base and box parts read is put back when the rest of the
    // record cannot be read.
    const int32_t id = m_ID, editSpace = m_EditSpace, groupID = m_GroupID, flags = m_Flags;
    const cAnsiStr name = m_Name;
    const vec3f position = m_Position, scale = m_Scale;
    const mat3f orientation = m_Orientation;
    const auto restore = [&] {
        m_ID = id;
        m_EditSpace = editSpace;
        m_GroupID = groupID;
        m_Flags = flags;
        m_Name = name;
        m_Position = position;
        m_Orientation = orientation;
        m_Scale = scale;
    };
    const HRESULT hr = cEditBoxBrush::Read(stream, version);
    if (FAILED(hr)) {
        restore();
        return hr;
    }

    // A member brush may come later in the load than the group: its ID is
    // kept, and the brush taken in when the world's load ends.
    cAutoIPtr<IIDManager> brushIDs(m_pEditorWR->GetBrushIDManager());
    cDynArray<sGroupMember> members;
    cDynArray<int32_t> ids;
    vec3f referenceScale;
    int32_t count = 0;
    bool ok = NxReadInt32(stream, &count) && count >= 0;
    if (!ok)
        CriticalMsg("Group brush record is damaged: bad member count");
    for (int32_t i = 0; ok && i < count; ++i) {
        sGroupMember member{};
        int32_t stored = -1;
        ok = NxReadInt32(stream, &stored) && NxReadVec3(stream, &member.offset) &&
             NxReadMat3(stream, &member.orientation) && NxReadVec3(stream, &member.scale);
        if (!ok) {
            CriticalMsg("Group brush record is cut short");
            break;
        }
        ok = IsSaneFrameValue(member.offset) && IsSaneOrientation(member.orientation) && IsSaneFrameValue(member.scale);
        if (!ok) {
            CriticalMsg(
                cFmtStr("Brush record refused: group brush %d puts member %d at a place that is no number, "
                        "beyond %g or turned by no rotation",
                        m_ID, i, kFrameLimit));
            break;
        }
        const int32_t memberID = stored != -1 ? brushIDs->MapStoredID(stored) : -1;
        member.pBrush = memberID != -1 ? m_pEditorWR->GetBrush(memberID, nullptr) : nullptr;
        members.Append(member);
        ids.Append(memberID);
    }
    if (ok && !NxReadVec3(stream, &referenceScale)) {
        CriticalMsg("Group brush record is cut short");
        ok = false;
    }
    if (ok && !IsSaneFrameValue(referenceScale)) {
        CriticalMsg(cFmtStr("Brush record refused: group brush %d has a reference scale that is no number or beyond %g",
                            m_ID, kFrameLimit));
        ok = false;
    }
    // A free group ID read is taken, so that no new group is given it.
    cAutoIPtr<IIDManager> groupIDs(m_pEditorWR->GetGroupIDManager());
    if (ok && FAILED(groupIDs->MarkUsed(m_GroupID))) {
        CriticalMsg(cFmtStr("Group brush record is damaged: group ID %d is out of range", m_GroupID));
        ok = false;
    }
    if (!ok) {
        for (unsigned m = 0; m < members.Size(); ++m)
            if (members[m].pBrush != nullptr)
                members[m].pBrush->Release();
        restore();
        return E_FAIL;
    }
    ReleaseMembers();
    m_LoadedMembers.SetSize(0);
    m_LoadedIDs.SetSize(0);
    bool waiting = false;
    for (unsigned m = 0; m < members.Size(); ++m) {
        if (members[m].pBrush != nullptr)
            m_Members.Append(members[m]);
        else
            waiting = true;
    }
    if (waiting) {
        m_LoadedMembers = members;
        m_LoadedIDs = ids;
        if (!m_LoadSinkConnected)
            m_LoadSinkConnected = SUCCEEDED(m_pEditorWR->Connect(&m_LoadSink));
    }
    m_ReferenceScale = referenceScale;
    // The group ID the constructor took gives way to the record's.
    if (m_GroupID != groupID)
        FreeGroupID(groupID);
    return S_OK;
}
