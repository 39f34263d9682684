// The relation manager: keeps every brush relation in both directions,
// drops the relations of a destroyed brush, and records toggles of
// restrictions for undo.
#pragma once

#include <cstdint>

#include "Cobrist/Brush.h"
#include "Cobrist/ibrushrel.h"
#include "Cobrist/ieditwr.h"
#include "comtools/apis/aggmember.h"
#include "comtools/apis/cnpntimp.h"
#include "cpptools/apis/dynarray.h"
#include "cpptools/apis/hashpp.h"
#include "editor/undo.h"

// The undo packet of a relation toggle.
struct sBrushRelUndo {
    int32_t wasCreate;  // 1 when the recorded operation created the relation
    IEditBrush* from;   // AddRef'd
    IEditBrush* to;     // AddRef'd
    int32_t kind;
};

class cBrushRel : public cAOM3<IBrushRel, &IID_IBrushRel, IEditorWRSink, &IID_IEditorWRSink, IUndoRedoNotify,
                               &IID_IUndoRedoNotify> {
public:
    // Registers itself with the application object; `outer` is not used.
    explicit cBrushRel(IUnknown* outer);
    ~cBrushRel() override;

    // ICompoundControl and IBrushRel
    HRESULT Init() override;
    HRESULT Term() override;
    using cCTCompoundControl::Connect;
    using cCTCompoundControl::Disconnect;

    // IBrushRel
    HRESULT Clear() override;
    HRESULT Save(INxStream* stream) override;
    HRESULT Load(INxStream* stream, int32_t version) override;
    HRESULT CreateRelation(int32_t kind, IEditBrush* from, IEditBrush* to) override;
    HRESULT DestroyRelation(int32_t kind, IEditBrush* from, IEditBrush* to) override;
    HRESULT DestroyBrushRelations(IEditBrush* brush) override;
    IBrushSet* GetRelatedBrushes(int32_t kind, IEditBrush* from, IEditBrush* to) override;
    IEditBrush* GetRelatedBrush(int32_t kind, IEditBrush* from) override;
    BOOL HasRelation(int32_t kind, IEditBrush* from, IEditBrush* to) override;
    HRESULT Connect(IBrushRelSink* sink) override;
    HRESULT Disconnect(IBrushRelSink* sink) override;
    HRESULT ToggleRelation(IEditBrush* a, IEditBrush* b) override;
    HRESULT Spew() override;

    // Load, for a staged load of the brushes `staged` (borrowed; in the
    // world, not yet announced): the section is refused too when
    // one of them that the CSG makes (a fragment, a wall) is named the
    // result of no brush. Load is this with no brush staged.
    HRESULT LoadStaged(INxStream* stream, int32_t version, const cDynArray<cEditBrush*>& staged);
    // Whether none of the staged brushes is a fragment or a wall, as a block
    // without relations must hold; raises the message when one is.
    static bool HoldsNoResults(const cDynArray<cEditBrush*>& staged);

    // IEditorWRSink
    HRESULT OnWREdit(int32_t event) override;
    HRESULT OnBrushEdit(IEditBrush* brush, int32_t bits) override;
    HRESULT OnGroupEdit(IBrushGroup* group, int32_t count, IEditBrush** brushes, int32_t kind) override;

    // IUndoRedoNotify
    HRESULT OnUndo(void* packet) override;
    HRESULT OnRedo(void* packet) override;
    HRESULT OnRelease(void* packet) override;
    int32_t AllocSize(void* packet) override;

private:
    typedef cDynArray<sBrushRelation> cRelationList;
    // A list read by Load, not yet taken into the table.
    struct sLoadedList {
        int32_t fromID;  // mapped to the live ID
        cRelationList* list;
    };

    // The list of the brush ID, or NULL.
    cRelationList* FindList(int32_t brushID) const;
    // Removes entry `index` of the brush's list, deleting the list when it
    // becomes empty; the entry's reference is the caller's from then on.
    void RemoveEntry(int32_t brushID, cRelationList* list, unsigned index);
    // Tells every sink of a removal, then removes the entry (kind, other) of
    // the brush if it is still there and releases its reference.
    void DropEntry(IEditBrush* from, int32_t kind, IEditBrush* other);
    // Whether the lists read hold together: each from a brush that exists and
    // has no relations yet, listed once; each entry of a known kind, to a
    // brush, once, with its mirror among the lists; no brush a result of
    // itself. Raises the message saying what is wrong when they do not.
    bool CheckLoaded(const cDynArray<sLoadedList>& loaded) const;
    // Whether every staged fragment is named the piece of a brush, and every
    // staged wall (not a fragment) the wall of a hollow brush, by the lists
    // read: the CSG destroys results and makes them anew from their
    // sources, and one without a source it could not keep (a restricted
    // subtraction could not even tell whether it cuts it). Raises the
    // message when not.
    static bool ResultsHaveSources(const cDynArray<cEditBrush*>& staged, const cDynArray<sLoadedList>& loaded);
    // Gives up the lists read by a Load that failed, with their references.
    static void ReleaseLoaded(cDynArray<sLoadedList>& loaded);
    // Files a loaded list under its brush, joining a list already there.
    void TakeLoaded(int32_t fromID, cRelationList* list);
    // Adds the packet {wasCreate, from, to, kind} to the undo list.
    void AddUndoPacket(IUndoManager* undo, eUndoRedoType list, int32_t wasCreate, IEditBrush* from, IEditBrush* to,
                       int32_t kind);
    // Applies a packet of the undo manager, recording its inverse on `list`.
    HRESULT Replay(void* packet, eUndoRedoType list);
    // Sends `brush` a geometry change under the major-geometry lock.
    void NotifyGeometry(IEditBrush* brush);

    cCTConnections<IBrushRelSink> m_Sinks;
    cHashTable<int, cRelationList*, cHashTableFunctions<int>> m_BrushRelTable;
};
