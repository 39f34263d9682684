// The undo recorder: turns brush and group changes into undo packets for the
// editor's undo manager, and applies those packets on undo and redo, each
// time first recording the inverse into the opposite list.
#pragma once

#include <cstdint>

#include "Cobrist/ieditwr.h"
#include "comtools/apis/objmodel.h"
#include "cpptools/apis/dynarray.h"
#include "cpptools/apis/hashpp.h"
#include "editor/undo.h"
#include "quillon/nxstream.h"

enum eUndoType : int32_t {
    kUT_Modify = 0,
    kUT_Flag = 1,
    kUT_Create = 2,     // data: the IEditBrush* itself
    kUT_Destroy = 3,    // data: the IEditBrush* itself
    kUT_Relations = 6,  // sEditWRUndoRelations
};
// The values 4 and 5 were group membership packets; a group's membership is
// now part of its modify packet.

// One packet. Every interface pointer in the records holds one reference.
struct sEditWRUndoData {
    eUndoType type;
    void* data;
};

// A brush's whole record (and, for a brush whose frame lives outside it, its
// frame).
struct sEditWRUndoRecord {
    INxBufStream* pStream;
    IEditBrush* pBrush;
};

// The brush's record from before the action that changed its geometry or
// faces (or, after a flag change, its geometry too). A group's packet also
// holds the records of the brushes the change concerns (its members, and the
// brushes joining it), restored after the group's own: re-placing members
// from the group's frame is not exact, their records are.
struct sEditWRUndoModify {
    INxBufStream* pStream;
    IEditBrush* pBrush;
    cDynArray<sEditWRUndoRecord> followers;
};

// The flag word from before the action that changed the brush's flags only.
struct sEditWRUndoFlag {
    int32_t flags;
    IEditBrush* pBrush;
};

// The relations between whole brushes (restrictions) that a brush had
// before its destruction, which drops them: applying the packet creates
// them again (restore 1) or, as its inverse, destroys them (restore 0). The
// relations derived by CSG runs are made again by the runs.
struct sEditWRUndoRelation {
    int32_t kind;
    IEditBrush* pFrom;
    IEditBrush* pTo;
};

struct sEditWRUndoRelations {
    int32_t restore;
    cDynArray<sEditWRUndoRelation> relations;
};

// One undo action around a whole user operation (a cursor operation, a
// console command); the recorder's own actions nest inside it.
class cUndoAction {
public:
    cUndoAction();
    ~cUndoAction();
    cUndoAction(const cUndoAction&) = delete;
    cUndoAction& operator=(const cUndoAction&) = delete;

private:
    IUndoManager* m_pUndo;
};

class cEditorWRUndo : public cCTSAO2<IUndoRedoNotify, &IID_IUndoRedoNotify, IEditorWRSink, &IID_IEditorWRSink> {
public:
    // `editorWR` is the world representation that owns the recorder; it is
    // borrowed, as the owner outlives every call.
    explicit cEditorWRUndo(IEditorWR* editorWR);

    // IUndoRedoNotify
    HRESULT OnUndo(void* packet) override;
    HRESULT OnRedo(void* packet) override;
    HRESULT OnRelease(void* packet) override;
    int32_t AllocSize(void* packet) override;

    // IEditorWRSink, called by the world representation before every sink.
    HRESULT OnWREdit(int32_t event) override;
    HRESULT OnBrushEdit(IEditBrush* brush, int32_t bits) override;
    HRESULT OnGroupEdit(IBrushGroup* group, int32_t count, IEditBrush** brushes, int32_t kind) override;

private:
    // What the action being recorded holds for one brush: the packet with
    // its state from before the action (its record, alone or among a
    // group's, or its flag word), and the packet of its creation when the
    // action created it.
    struct sHeld {
        sEditWRUndoData* state = nullptr;
        sEditWRUndoData* creation = nullptr;
    };

    HRESULT OnOperation(eUndoRedoType list, sEditWRUndoData* packet);

    static sEditWRUndoData* GenerateUndoPacket(eUndoType type, void* data);
    // The brush's record as it is, or as it was under the flag word `flags`.
    static INxBufStream* GenerateBrushStream(IEditBrush* brush);
    static INxBufStream* GenerateBrushStream(IEditBrush* brush, int32_t flags);
    // The brush's modify packet with the records of the followers too.
    sEditWRUndoData* GenerateUndoModify(IEditBrush* brush, int32_t count, IEditBrush* const* followers);
    static void AppendRecords(sEditWRUndoModify* record, int32_t count, IEditBrush* const* brushes);
    sEditWRUndoData* GenerateUndoFlag(IEditBrush* brush);
    sEditWRUndoData* GenerateUndoCreate(IEditBrush* brush);
    sEditWRUndoData* GenerateUndoDestroy(IEditBrush* brush);
    // NULL when the brush has no relations of its own.
    static sEditWRUndoData* GenerateUndoRelations(IEditBrush* brush);
    static sEditWRUndoData* GenerateUndoRelations(const sEditWRUndoRelations& from, int32_t restore);
    // Reads the brush's record back over it, between the pre- and post-bits
    // of a geometry and material change.
    static void RestoreRecord(const sEditWRUndoRecord& record);
    void ApplyRelations(const sEditWRUndoRelations& record);
    // Brackets the packet with BeginAction and EndAction of the list.
    void Record(IUndoManager* undo, eUndoRedoType list, sEditWRUndoData* packet);

    // Recording into the action open on the undo list, one state packet per
    // brush: the first change of a brush in the action records its state
    // (`whole`: the record, else the flag word); later changes record
    // nothing, but a geometry change after a flag change turns the flag
    // packet into the record from before the action. A brush the action
    // created needs nothing: undoing the creation takes it as it is.
    void RecordState(IUndoManager* undo, IEditBrush* brush, bool whole);
    // Before a membership change: the group's record and those of the
    // brushes concerned that the action does not hold yet.
    void RecordMembership(IUndoManager* undo, IEditBrush* group, int32_t count, IEditBrush* const* brushes);
    // Forgets what an earlier action held.
    void FollowOpenAction(IUndoManager* undo);
    // Nothing held: no state and not created.
    sHeld Held(IEditBrush* brush) const;
    void Hold(IEditBrush* brush, sEditWRUndoData* state);
    void HoldCreation(IEditBrush* brush, sEditWRUndoData* creation);
    // Forgets the packet, which the undo manager lets go.
    void Unhold(IEditBrush* brush, const sEditWRUndoData* packet);
    // Of the brushes, those whose state the action does not hold yet; a flag
    // packet among them becomes a record first.
    cDynArray<IEditBrush*> NotYetRecorded(int32_t count, IEditBrush* const* brushes, bool withCreated);
    // A flag packet of the open action becomes the brush's record from
    // before the action.
    void MakeWhole(sEditWRUndoData* packet);
    // Adds the brushes' records to a modify packet of the open action.
    void AddFollowers(sEditWRUndoData* packet, cDynArray<IEditBrush*> brushes);

    // Follows the brushes announced as about to be created whose creation
    // has not come yet: what they go through meanwhile (their first faces
    // and flags, in their edit space already) is undone with their creation.
    void FollowCreation(IEditBrush* brush, int32_t bits);
    bool IsBeingCreated(IEditBrush* brush) const;
    void ForgetCreations();

    IEditorWR* m_pEditorWR;
    cDynArray<IEditBrush*> m_Creating;  // one reference each
    cHashTable<IEditBrush*, sHeld, cHashTableFunctions<IEditBrush*>> m_Held;
    int32_t m_HeldAction = 0;  // the undo manager's number of the action
};
