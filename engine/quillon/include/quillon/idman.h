// ID managers: issue, free and store IDs of one kind, and map stored IDs to
// live ones while loading so that a load merges into what exists.
#pragma once

#include <cstdint>

#include "quillon/nxstream.h"
#include "quillon/types.h"

enum eIDSpaceType {
    kIDSpaceDefault = 0,
};

// Operations on one ID answer S_OK when they changed something and S_FALSE
// when there was nothing to do; MarkUsed and NoteUndo refuse an ID outside the
// range (or an unknown kind) with E_FAIL.
struct IIDManager : IUnknown {
    // Frees every ID, releases the held-back ones and ends any mapping.
    virtual HRESULT Reset() = 0;
    virtual HRESULT MarkUsed(int32_t id) = 0;
    // A free ID from the range, the lowest one not in use and not held back
    // for an undo; -1 when the range is used up.
    virtual int32_t NewID() = 0;
    // Freeing an ID outside the range or not in use does nothing (S_FALSE).
    virtual HRESULT FreeID(int32_t id) = 0;
    virtual BOOL IsUsed(int32_t id) = 0;
    // Notes that an undo may bring the ID back (0 creation, 1 destruction).
    // A destruction holds the ID back: NewID does not issue it again until
    // ForgetUndo or the next Reset (the undo history never outlives a reset
    // of the world), though it can still be marked used, freed and stored. A
    // creation needs nothing: the ID stays in use, and undoing the creation
    // notes its destruction.
    virtual HRESULT NoteUndo(int32_t id, int32_t kind) = 0;
    // Notes that no undo can bring the ID back any more (what it named is
    // gone): an ID held back is held no longer, and stays used or free as it
    // is. S_FALSE when it was not held back.
    virtual HRESULT ForgetUndo(int32_t id) = 0;
    // Stores the used IDs: their count, then the IDs in ascending order.
    virtual HRESULT Write(INxStream* stream) = 0;
    // Reads stored IDs and prepares their mapping: a stored ID that is free
    // keeps its value, one in use or held back gets a fresh ID; all end up
    // used. A damaged list (a count the stream does not hold, IDs outside the
    // range or repeated) or one that does not fit the free IDs is refused
    // with a negative result and changes nothing, the stream's position
    // included. Each Read replaces the mapping of the one before.
    virtual HRESULT Read(INxStream* stream) = 0;
    // The live ID for a stored one; -1 stays -1; an ID that was not read maps
    // to itself.
    virtual int32_t MapStoredID(int32_t storedID) = 0;
    // Ends the mapping of the last Read: from then on every ID maps to itself.
    virtual HRESULT EndLoad() = 0;
    // Whether the last Read, until its load ends, took the live ID: a stored
    // ID that kept its value or the fresh ID one was given.
    virtual BOOL IsLoadedID(int32_t id) = 0;
    // Takes the last Read back: every ID it took that is still in use is
    // freed, and its mapping ends, as if the load had not happened.
    virtual HRESULT CancelLoad() = 0;
};

// IDs from `firstID` to `lastID`, all free at first; NULL unless
// 0 <= firstID <= lastID. The brush database uses (0, 0, 0x0FFFFFFF) for
// brushes and groups and (0, 1, 0x0FFFFFFF) for edit spaces.
IIDManager* CreateIDManager(eIDSpaceType type, int32_t firstID, int32_t lastID);
