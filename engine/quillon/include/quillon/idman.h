// ID managers: issue, free and store IDs of one kind, and map stored IDs to
// live ones while loading so that a load merges into what exists.
#pragma once

#include <cstdint>

#include "quillon/nxstream.h"
#include "quillon/types.h"

enum eIDSpaceType {
    kIDSpaceDefault = 0,
};

struct IIDManager : IUnknown {
    // Frees every ID and ends any mapping.
    virtual HRESULT Reset() = 0;
    virtual HRESULT MarkUsed(int32_t id) = 0;
    // A free ID from the range, the lowest one not in use and not held back
    // for an undo; -1 when the range is used up.
    virtual int32_t NewID() = 0;
    virtual HRESULT FreeID(int32_t id) = 0;
    virtual BOOL IsUsed(int32_t id) = 0;
    // Notes that an undo may bring the ID back (0 creation, 1 destruction):
    // a destroyed ID is not reissued while that may happen.
    virtual HRESULT NoteUndo(int32_t id, int32_t kind) = 0;
    // Stores the used IDs.
    virtual HRESULT Write(INxStream* stream) = 0;
    // Reads stored IDs and prepares their mapping: a stored ID that is free
    // keeps its value, one already in use gets a fresh ID; all are marked used.
    virtual HRESULT Read(INxStream* stream) = 0;
    // The live ID for a stored one; -1 stays -1; an ID that was not read maps
    // to itself.
    virtual int32_t MapStoredID(int32_t storedID) = 0;
    // Ends the mapping of the last Read.
    virtual HRESULT EndLoad() = 0;
};

// IDs from `firstID` to `lastID`. The brush database uses (0, 0, 0x0FFFFFFF)
// for brushes and groups and (0, 1, 0x0FFFFFFF) for edit spaces.
IIDManager* CreateIDManager(eIDSpaceType type, int32_t firstID, int32_t lastID);
