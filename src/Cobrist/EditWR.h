// The editor world representation: owns the edit spaces, creates, destroys
// and finds brushes and groups, issues their IDs, writes and merges the saved
// world and carries every change notification to the undo recorder and the
// world sinks.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Cobrist/Brush.h"
#include "Cobrist/EditSpace.h"
#include "Cobrist/ibrushgrp.h"
#include "Cobrist/ieditwr.h"
#include "comtools/apis/aggmember.h"
#include "comtools/apis/cnpntimp.h"
#include "cpptools/apis/dynarray.h"
#include "cpptools/apis/hashpp.h"
#include "quillon/idman.h"

class cEditorWRUndo;

class cEditorWR : public cAOM1<IEditorWR, &IID_IEditorWR, 1> {
public:
    // Registers itself with the application object; `outer` is not used.
    explicit cEditorWR(IUnknown* outer);
    ~cEditorWR() override;

    // ICompoundControl
    HRESULT Init() override;
    HRESULT Term() override;
    using cCTCompoundControl::Connect;
    using cCTCompoundControl::Disconnect;

    // IEditorWR
    HRESULT Reset() override;
    HRESULT Write(INxStream* stream) override;
    HRESULT MergeRead(INxStream* stream, int32_t version) override;
    HRESULT SetFlag(int32_t mask, int32_t on) override;
    HRESULT SetFlags(int32_t flags) override;
    int32_t GetFlags() override;
    HRESULT CreateBrush(IEditBrush* brush) override;
    IEditBrush* CreateBrush(eEditBrushType type, int32_t editSpaceID) override;
    HRESULT DestroyBrush(IEditBrush* brush) override;
    IEditBrush* PreCreateBrush(eEditBrushType type, int32_t editSpaceID) override;
    HRESULT PostCreateBrush(IEditBrush* brush) override;
    IBrushGroup* CreateGroup(int32_t editSpaceID) override;
    HRESULT DestroyGroup(IBrushGroup* group) override;
    IUnknown* CreateEditController() override;
    IBrushSet* CreateBrushSet() override;
    HRESULT CreateEditSpace(int* id) override;
    HRESULT DestroyEditSpace(int32_t id) override;
    IEditSpace* GetEditSpace(int32_t id) override;
    IEditSpace* AccessEditSpace(int32_t id) override;
    // AccessEditSpace for the brush database's own hot paths: the space found
    // last is taken without a call through the interface.
    cEditSpace* EditSpaceOf(int32_t id) {
        cEditSpace* const* spaces = m_EditSpaces.AsPointer();
        if (m_LastSpaceSlot < m_EditSpaces.Size() && spaces[m_LastSpaceSlot]->GetID() == id)
            return spaces[m_LastSpaceSlot];
        return static_cast<cEditSpace*>(AccessEditSpace(id));
    }
    IEditBrush* GetBrush(int32_t id, int* editSpaceID) override;
    IBrushGroup* GetGroup(int32_t groupID) override;
    HRESULT WriteBrushPtr(INxStream* stream, IEditBrush* brush) override;
    HRESULT ReadBrushPtr(INxStream* stream, IEditBrush** brush) override;
    IIDManager* GetBrushIDManager() override;
    // The brush ID manager, without a reference.
    IIDManager* BrushIDs() const { return m_pBrushIDManager; }
    // Whether any edit space holds a brush with the ID: GetBrush's question
    // alone, without a reference.
    bool HoldsBrush(int32_t id) const;
    IIDManager* GetGroupIDManager() override;
    IIDManager* GetEditSpaceIDManager() override;
    HRESULT NotifyBrushEdit(IEditBrush* brush, int32_t bits) override;
    HRESULT NotifyGroupEdit(IBrushGroup* group, int32_t count, IEditBrush** brushes, int32_t kind) override;
    HRESULT NotifyUndoRedoEdit(IEditBrush* brush, int32_t bits) override;
    HRESULT LockBrushNotifications() override;
    HRESULT UnlockBrushNotifications() override;
    BOOL IsBrushNotifyLocked() override;
    HRESULT QueueNotification(IEditBrush* brush, int32_t bits) override;
    HRESULT LockForMajorGeom() override;
    HRESULT UnlockForMajorGeom() override;
    HRESULT Connect(IEditorWRSink* sink) override;
    HRESULT Disconnect(IEditorWRSink* sink) override;

    // Loading in two steps. StageRead reads the world record and takes its
    // edit spaces and brushes in without announcing them, checking that every
    // ID names what it should and that the groups and their members agree;
    // false, after a message, when the record is damaged. Then CommitLoad
    // announces the brushes and files the groups, or AbandonLoad takes
    // everything the read added back out as if it had not happened. Either
    // ends the load (kWRE_Load). MergeRead does all three.
    HRESULT StageRead(INxStream* stream, int32_t version);
    void CommitLoad();
    void AbandonLoad();
    // Takes back what the ID lists read for a load took, and ends their
    // mapping, as a refused block does: for a merge that is refused.
    void CancelIDLists();
    // The IDs the world holds, each list ascending: its brushes' (in every
    // edit space), its groups' and its edit spaces' other than 0. IDs kept in
    // use only by the undo history are not among them.
    void GetWorldIDs(std::vector<int32_t>* brushes, std::vector<int32_t>* groups, std::vector<int32_t>* spaces);
    // One save of the world. Made, it announces the save (kWRE_PreSave) and
    // lists every edit space's brushes in ascending ID order, one walk of
    // each space's tree; the IDs it gives and the record it writes both come
    // from that list. The world does not change while a save writes it.
    class cSave {
    public:
        explicit cSave(cEditorWR* world);
        cSave(const cSave&) = delete;
        cSave& operator=(const cSave&) = delete;

        // The world's IDs, as GetWorldIDs gives them.
        void GetIDs(std::vector<int32_t>* brushes, std::vector<int32_t>* groups, std::vector<int32_t>* spaces) const;
        // Writes the world's record, then announces it saved (kWRE_Save).
        HRESULT Write(INxStream* stream) const;

    private:
        // The record of the edit space at `index` among the world's.
        void WriteSpace(INxStream* stream, unsigned index) const;

        cEditorWR* m_pWorld;
        cDynArray<cEditBrush*> m_Brushes;  // borrowed, space after space
        cDynArray<unsigned> m_SpaceEnds;   // where each space's brushes end in m_Brushes
    };
    // What the staged load brought in, borrowed: the brushes in load order
    // and the IDs of the new edit spaces.
    const cDynArray<cEditBrush*>& StagedBrushes() const { return m_Stage.brushes; }
    const cDynArray<int32_t>& StagedEditSpaces() const { return m_Stage.spaces; }
    // Whether the load's checks of its staged brushes (CheckStagedGroups and
    // those after it) must look at the brush: they pass over a solid brush of
    // no group whose faces show none of another's without a word (unless the
    // CSG made it and yet it cuts). The spaces count the brushes they must
    // look at as they stage them, while each is at hand, so that a load of
    // none walks its brushes no more.
    static bool StagedChecksLookAt(cEditBrush* brush);

    // A held brush notification.
    struct sNotifyData {
        IEditBrush* pBrush;  // reference held
        int32_t bits;
    };

    // What the solid brushes' hollow-wall updates and CSG runs in this world
    // share (BrushSolidCSG.cpp).
    struct sSolidCSGState {
        // Set while walls are being updated: the walls' own notifications
        // must not start another update.
        bool updatingWalls = false;
        // The brush whose pre-destruction the change handler is handling. The
        // CSG run that the pre-destruction starts comes while the brush is
        // still in its edit space; it treats the brush as gone, so that
        // nothing is cut by it or cut from it any more.
        IEditBrush* pPreDestroyed = nullptr;
    };
    sSolidCSGState& SolidCSGState() { return m_SolidCSGState; }

    // Counts the world's resets. What was made before the last one (a brush,
    // a group, an edit space that someone still holds) belonged to a world
    // that is gone: its IDs are the next world's to give out, and it must
    // not free them.
    uint32_t ResetCount() const { return m_ResetCount; }

    // PreCreateBrush, with `first` giving the new brush its first state
    // (quietly: flags, geometry, face looks) once it has its ID and edit
    // space and before its pre-creation is announced: a copy or a cut piece
    // becomes a brush once, with its final geometry. Such a brush is built
    // without a start primitive.
    using tFirstState = std::function<void(cEditBrush*)>;
    IEditBrush* PreCreateBrush(eEditBrushType type, int32_t editSpaceID, const tFirstState& first);

private:
    HRESULT NotifyWREdit(int32_t event);
    // Every edit space's brushes, borrowed, space after space and each
    // space's in ascending ID order; where each space's end goes into
    // spaceEnds. The IDs of GetWorldIDs, the brushes' from such a list.
    void ListBrushes(cDynArray<cEditBrush*>* brushes, cDynArray<unsigned>* spaceEnds);
    void ListIDs(const cDynArray<cEditBrush*>& listed, std::vector<int32_t>* brushes, std::vector<int32_t>* groups,
                 std::vector<int32_t>* spaces);
    // The edit-space list: the slot where the space of the ID is or would go;
    // filing a space in its slot; taking the space of the ID out (NULL when
    // there is none).
    unsigned EditSpaceSlot(int32_t id) const;
    void FileEditSpace(cEditSpace* space);
    cEditSpace* UnfileEditSpace(int32_t id);
    // The world representation's part of the undo recorder.
    IEditorWRSink* UndoSink();
    // Takes a group brush's group out of the group table, if it is there.
    void UnfileGroup(IEditBrush* brush);
    // Ungroups the members of a group brush and destroys them.
    void DestroyGroupMembers(IEditBrush* brush);
    // Cuts again the solid brushes of the space that carry the group ID.
    void RecutGroupCarriers(int32_t editSpaceID, int32_t groupID);
    // The edit-space and group sections of a staged load, and the check that
    // the staged groups and brushes agree.
    bool StageEditSpaces(INxStream* stream, int32_t version);
    bool StageGroups(INxStream* stream, int32_t version);
    bool CheckStagedGroups();
    // What a staged load's brushes must agree on beyond their own records
    // (EditWRLoadChecks.cpp): the cells of the Qmx brushes, the faces that
    // faces show, the kinds of the brushes the CSG made.
    bool CheckStagedCells();
    bool CheckStagedRedirects();
    bool CheckStagedResults();

    // What a staged load brought in, until it is committed or abandoned.
    struct sLoadStage {
        cDynArray<cEditBrush*> brushes;  // one reference each
        cDynArray<int32_t> spaces;
        cDynArray<IBrushGroup*> groups;  // one reference each, to be filed
        unsigned checked = 0;            // brushes that StagedChecksLookAt
    };
    sLoadStage m_Stage;

    cCTConnections<IEditorWRSink> m_Sinks;
    cEditSpace* m_pEditSpace0 = nullptr;
    // Ascending by ID, edit space 0 first: however large an ID, it costs one
    // entry.
    cDynArray<cEditSpace*> m_EditSpaces;
    // The slot of the space that AccessEditSpace found last: most look-ups
    // ask for it again (a brush's faces, one after the other).
    unsigned m_LastSpaceSlot = 0;
    cHashTable<int, IBrushGroup*, cHashTableFunctions<int>> m_GroupTable;  // one reference per entry
    int32_t m_Flags = 0;
    int32_t m_NotifyLockCount = 0;
    cDynArray<sNotifyData> m_NotifyQueue;
    int32_t m_MajorGeomLockCount = 0;
    cDynArray<IEditBrush*> m_MajorGeomBrushes;  // one reference per entry, no brush twice
    cEditorWRUndo* m_pUndo;
    IIDManager* m_pBrushIDManager;
    IIDManager* m_pGroupIDManager;
    IIDManager* m_pEditSpaceIDManager;
    // Re-entry guards of the queue replay and of the deferred major-geometry
    // release.
    bool m_bReplayingQueue = false;
    bool m_bReleasingMajorGeom = false;
    sSolidCSGState m_SolidCSGState;
    uint32_t m_ResetCount = 0;
};

// Constructs a brush of the type with its construction reference, or raises
// "Brush type %d not supported!" and returns NULL. Used by brush creation and
// by edit-space loading. Without `startPrimitive`, a solid brush starts with
// no geometry.
cEditBrush* ConstructBrushOfType(eEditBrushType type, bool startPrimitive = true);
