// The undo recorder: turns brush and group changes into undo packets for the
// editor's undo manager, and applies those packets on undo and redo, each
// time first recording the inverse into the opposite list.
#pragma once

#include <cstdint>

#include "Cobrist/ieditwr.h"
#include "comtools/apis/objmodel.h"
#include "cpptools/apis/dynarray.h"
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

// The brush's record from before a geometry or material change. A group's
// packet also holds the records of the brushes the change concerns (its
// members, and the brushes joining it), restored after the group's own:
// re-placing members from the group's frame is not exact, their records are.
struct sEditWRUndoModify {
    INxBufStream* pStream;
    IEditBrush* pBrush;
    cDynArray<sEditWRUndoRecord> followers;
};

// The flag word from before a flag change.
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
    HRESULT OnOperation(eUndoRedoType list, sEditWRUndoData* packet);

    static sEditWRUndoData* GenerateUndoPacket(eUndoType type, void* data);
    static INxBufStream* GenerateBrushStream(IEditBrush* brush);
    sEditWRUndoData* GenerateUndoModify(IEditBrush* brush);
    // The modify packet with the records of the followers too.
    sEditWRUndoData* GenerateUndoModify(IEditBrush* brush, int32_t count, IEditBrush* const* followers);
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

    IEditorWR* m_pEditorWR;
};
