// Edit spaces, the independent containers of brushes, and the iterators over
// their brushes.
#pragma once

#include <cstdint>

#include "Cobrist/ibrush.h"
#include "quillon/nxstream.h"
#include "quillon/types.h"

struct IRendWorld;
struct IEditBrushIter;

// A brush matches the masks when (type & typeMask) != 0, when (flags &
// flagMask) != 0 or flagMask is -1, and when (flags & excludeFlags) == 0.
struct IEditSpace : IUnknown {
    // Releases every brush (without notifications) and makes a new renderer
    // world.
    virtual HRESULT Reset() = 0;
    virtual HRESULT Write(INxStream* stream) = 0;
    // Adds the stored brushes to what the space holds.
    virtual HRESULT MergeRead(INxStream* stream, int32_t version) = 0;
    virtual int32_t GetID() = 0;
    // Makes a brush of the type, reads its record and adds it; the caller owns
    // the reference. NULL for an unsupported type.
    virtual IEditBrush* LoadBrush(eEditBrushType type, INxStream* stream, int32_t version) = 0;
    virtual float GetVertexSnapSize() = 0;
    virtual HRESULT SetVertexSnapSize(float size) = 0;
    virtual HRESULT DisableVertexSnap() = 0;
    // A new iterator over the matching brushes; the caller owns the reference.
    virtual IEditBrushIter* CreateIter(int32_t typeMask, int32_t flagMask, int32_t excludeFlags) = 0;
    // The first matching brush in ascending ID order, AddRef'd, or NULL.
    virtual IEditBrush* GetFirstBrush(int32_t typeMask, int32_t flagMask, int32_t excludeFlags) = 0;
    // The next matching brush after `previous`, AddRef'd, or NULL; releases
    // `previous` in every case.
    virtual IEditBrush* GetNextBrush(IEditBrush* previous, int32_t typeMask, int32_t flagMask,
                                     int32_t excludeFlags) = 0;
    // The brush with the ID, AddRef'd, or NULL.
    virtual IEditBrush* GetBrush(int32_t id) = 0;
    // Borrowed; NULL when no renderer world manager exists.
    virtual IRendWorld* AccessRendererWorld() = 0;
    virtual HRESULT AddBrush(IEditBrush* brush) = 0;
    virtual HRESULT RemoveBrush(IEditBrush* brush) = 0;
};

struct IEditBrushIter : IUnknown {
    // The current brush, AddRef'd; NULL when done.
    virtual IEditBrush* GetBrush() = 0;
    // The current brush, borrowed: valid until the iterator moves on; NULL
    // when done.
    virtual IEditBrush* AccessBrush() = 0;
    virtual HRESULT Reset() = 0;
    // E_FAIL when done.
    virtual HRESULT Next() = 0;
    virtual BOOL Done() = 0;
};
