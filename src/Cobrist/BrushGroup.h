// Group brushes: boxes around their member brushes. A group remembers where
// each member sat in its box when the member joined and re-places every
// member when the box is moved, rotated or scaled.
#pragma once

#include <cstdint>

#include "Cobrist/BBrushConv.h"
#include "Cobrist/BrushSet.h"
#include "Cobrist/ibrushgrp.h"
#include "cpptools/apis/dynarray.h"
#include "object/objtype.h"

// One member and its place in the group's box when it joined.
struct sGroupMember {
    IEditBrush* pBrush;  // one reference held
    vec3f offset;        // member centre minus group centre, in the group's frame
    mat3f orientation;   // relative to the group's frame
    vec3f scale;
};

class cGroupBrush : public cCTE1<cEditBoxBrush, IBrushGroup, &IID_IBrushGroup> {
public:
    // Takes a new group ID from the world representation.
    cGroupBrush();
    // Releases the members (they are not told) and gives the group ID back.
    ~cGroupBrush() override;

    // IEditBrush and IBrushGroup: the group's own group ID.
    int32_t GetGroupID() override;

    // IEditBrush
    // The box, then copies of the source group's members as this group's
    // members.
    HRESULT CopyFrom(IEditBrush* source) override;
    // The box record, the members and the reference scale.
    HRESULT Write(INxStream* stream) override;
    // Changes no member's flags or group ID and notifies nothing. A damaged
    // record is refused with E_FAIL and leaves the group as it was.
    HRESULT Read(INxStream* stream, int32_t version) override;

    // IBrushGroup
    int32_t GetArchetypeIndex() override;
    ObjID* GetArchetype(ObjID* out) override;
    HRESULT UpdateBounds() override;
    HRESULT RemoveAllBrushes() override;
    HRESULT AddBrushes(IBrushSet* brushes) override;
    HRESULT BuildFromArchetype(int32_t unused) override;
    int32_t GetNumBrushes() override;
    // NULL for an index out of range.
    IEditBrush* GetBrush(int32_t index) override;
    IEditBrush* AccessBrush(int32_t index) override;

    // Destroying the group destroys its members; a geometry change re-places
    // them.
    void OnModify(int32_t bits) override;
    // The box's frame is sane and every member fits the world where the box
    // would put it.
    bool FitsWorldAt(const vec3f& position, const mat3f& orientation, const vec3f& scale) override;
    void DropUnloaded() override;
    // The brush IDs of the members the record just read names, in its order
    // (-1 for none), whether or not they have been found yet.
    cDynArray<int32_t> RecordMemberIDs() const;
    // Whether the record just read puts its member `m` (the brush `member`,
    // found or not yet) within the world where the box stands, as every
    // edit of the box leaves it; when not, the refusal's message is raised.
    bool RecordPlacesInWorld(unsigned m, cEditBrush* member);
    // While held, a geometry change leaves the members where they are: undo
    // gives them back their own records after the group's.
    void HoldMemberPlacement(bool hold) { m_PlacementHeld = hold; }

protected:
    size_t ObjectBytes() const override { return sizeof(cGroupBrush); }
    // The member lists.
    int32_t OwnedHeapBytes() const override;

private:
    struct sPlacement {
        vec3f position;
        mat3f orientation;
        vec3f scale;
    };
    // Where a box of this centre, frame and scale ratio puts the member.
    static sPlacement PlacementOf(const sGroupMember& member, const vec3f& center, const mat3f& frame,
                                  const vec3f& ratio);
    // Fits the box around the members' vertices along the group's axes.
    void RecomputeBounds();
    // Puts every member where the box now says it belongs.
    void PlaceMembers();
    // Releases the members' references and empties the list.
    void ReleaseMembers();
    // Gives a group ID back to the world representation's group ID manager.
    void FreeGroupID(int32_t groupID);
    // Takes in the members of the last record read whose brushes were loaded
    // after the group, in the record's order.
    void ResolveLoadedMembers();

    // Hears the end of the world's load while members of a loaded record
    // are still to come. Its count is its own; the group disconnects it
    // before it goes.
    class cLoadSink : public cDefaultEditorWRSink {
    public:
        explicit cLoadSink(cGroupBrush* owner) : m_pOwner(owner) {}
        HRESULT OnWREdit(int32_t event) override;

    private:
        cGroupBrush* m_pOwner;
    };

    int32_t m_ArchetypeIndex = -1;
    ObjID m_Archetype = OBJ_NULL;
    cDynArray<sGroupMember> m_Members;  // in the order they joined
    vec3f m_ReferenceScale;             // the box scale at the last bounds computation
    int32_t m_Updating = 0;             // 1 while the bounds are recomputed
    bool m_ChangingMembers = false;     // AddBrushes has announced the change already
    bool m_PlacementHeld = false;       // see HoldMemberPlacement
    // The members of the last record read, in order, while some of their
    // brushes are still to be loaded: found ones borrowed from m_Members,
    // the others NULL with their brush IDs beside them.
    cDynArray<sGroupMember> m_LoadedMembers;
    cDynArray<int32_t> m_LoadedIDs;
    cLoadSink m_LoadSink{this};
    bool m_LoadSinkConnected = false;
};
