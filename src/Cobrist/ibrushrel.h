// Brush relations: typed, directed links between brushes (which subtraction
// cut a brush, which fragments and walls were made from which brush, which
// brushes a restricted subtraction may cut). Every relation is stored twice,
// once from each end; the mirror entry carries kBrushRel_Reverse.
#pragma once

#include <climits>
#include <cstdint>

#include "Cobrist/cobristapi.h"
#include "Cobrist/ibrush.h"
#include "quillon/iids.h"
#include "quillon/nxstream.h"
#include "quillon/types.h"

struct IBrushSet;

// Relation kinds, from one brush to another.
enum eBrushRelation : int32_t {
    kBrushRel_CutBy = 0x1,              // cut brush to the subtraction that cut it
    kBrushRel_SubtractionResult = 0x2,  // subtraction to a fragment it produced
    kBrushRel_SourceResult = 0x4,       // cut brush to a fragment made from it
    kBrushRel_HollowResult = 0x8,       // hollow brush to one of its walls
    kBrushRel_AppliesTo = 0x10,         // restricted subtraction to a brush it may cut
    kBrushRel_Reverse = INT32_MIN,      // marks the mirror entry: the relation read backwards
};

// One entry of a brush's relation list.
struct sBrushRelation {
    int32_t kind;       // a relation kind, with kBrushRel_Reverse in a mirror entry
    IEditBrush* other;  // the brush at the other end, one reference held
};

// Told of every entry added or removed; the forward and the mirror entry of a
// relation are reported by one call each. Results are ignored.
struct IBrushRelSink : IUnknown {
    // After the entry was added.
    virtual HRESULT OnCreateRelation(IEditBrush* from, IEditBrush* to, int32_t kind) = 0;
    // Before the entry is removed.
    virtual HRESULT OnDestroyRelation(IEditBrush* from, IEditBrush* to, int32_t kind) = 0;
};

struct IBrushRel : IUnknown {
    // Connects the manager to the world representation, so that a destroyed
    // brush loses its relations.
    virtual HRESULT Init() = 0;
    virtual HRESULT Term() = 0;
    // Forgets every relation; no sink is told, nothing is recorded for undo.
    virtual HRESULT Clear() = 0;
    virtual HRESULT Save(INxStream* stream) = 0;
    // `version` is the minor version of the block; brush references from 5 on.
    virtual HRESULT Load(INxStream* stream, int32_t version) = 0;
    // E_FAIL when the same kind already links the two brushes.
    virtual HRESULT CreateRelation(int32_t kind, IEditBrush* from, IEditBrush* to) = 0;
    // With `to` NULL every relation of the kind leaving `from` goes. S_FALSE
    // when `from` has no relations.
    virtual HRESULT DestroyRelation(int32_t kind, IEditBrush* from, IEditBrush* to) = 0;
    virtual HRESULT DestroyBrushRelations(IEditBrush* brush) = 0;
    // A new set (the caller owns it), never NULL. Kinds are compared whole.
    virtual IBrushSet* GetRelatedBrushes(int32_t kind, IEditBrush* from, IEditBrush* to) = 0;
    // The first related brush, AddRef'd, or NULL.
    virtual IEditBrush* GetRelatedBrush(int32_t kind, IEditBrush* from) = 0;
    virtual BOOL HasRelation(int32_t kind, IEditBrush* from, IEditBrush* to) = 0;
    virtual HRESULT Connect(IBrushRelSink* sink) = 0;
    virtual HRESULT Disconnect(IBrushRelSink* sink) = 0;
    // Undoable toggle of the kBrushRel_AppliesTo relation from a to b.
    virtual HRESULT ToggleRelation(IEditBrush* a, IEditBrush* b) = 0;
    // Logs the whole table.
    virtual HRESULT Spew() = 0;
};

// Creates the relation manager as a member of the application object
// ("Brush Relation Manager", initialised after "Editor WorldRep").
COBRIST_API HRESULT BrushRelCreate();
