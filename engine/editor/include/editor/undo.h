// The editor's undo manager: two lists of user actions (undo and redo), each
// action a sequence of opaque packets whose owners know how to apply, release
// and size them.
#pragma once

#include <cstdint>

#include "quillon/types.h"

// The list a packet goes to: normal recording, or the inverse recorded while
// an action is being undone.
enum eUndoRedoType {
    kURT_Undo = 0,
    kURT_Redo = 1,
};

// The owner of packets. The manager calls OnUndo or OnRedo to apply a packet,
// OnRelease exactly once when it drops the packet, and AllocSize to learn its
// size in bytes.
struct IUndoRedoNotify : IUnknown {
    virtual HRESULT OnUndo(void* packet) = 0;
    virtual HRESULT OnRedo(void* packet) = 0;
    virtual HRESULT OnRelease(void* packet) = 0;
    virtual int32_t AllocSize(void* packet) = 0;
};

struct IUndoManager : IUnknown {
    // Drops both lists, releasing every packet (open brackets stay open).
    virtual HRESULT Clear() = 0;
    // Changes made while this bracket is open are derived from the change
    // that opened it and are made again whenever that change is replayed:
    // nothing is recorded for them (IsBusy answers non-zero, and packets
    // added meanwhile, other than during a replay, are released at once).
    virtual HRESULT BeginDerivedChange() = 0;
    virtual HRESULT EndDerivedChange() = 0;
    virtual HRESULT PreSave() = 0;
    // Brackets nest per list; the packets added between the outermost
    // BeginAction and its EndAction form one action.
    virtual HRESULT BeginAction(eUndoRedoType list) = 0;
    virtual HRESULT EndAction(eUndoRedoType list) = 0;
    // Hands the packet to the manager, which holds a reference on the owner
    // until it has released the packet. Once the manager has been terminated,
    // and inside a derived change, the packet is handed back at once
    // (S_FALSE).
    virtual HRESULT AddPacket(eUndoRedoType list, IUndoRedoNotify* owner, void* packet) = 0;
    // Non-zero while an action is being undone or redone, and inside a
    // derived change: nothing is to be recorded then.
    virtual BOOL IsBusy() = 0;
    // A number that names the action open on the list: the same from its
    // outermost BeginAction to its EndAction, another for every action; 0
    // while none is open. An owner can tell by it which of its packets
    // belong to the action being recorded.
    virtual int32_t GetOpenAction(eUndoRedoType list) = 0;

    // Undoes the last action; what its owners record on the redo list meanwhile
    // becomes the action that Redo replays. S_FALSE when there is nothing to
    // undo, E_FAIL while busy or inside an open bracket.
    virtual HRESULT Undo() = 0;
    // Redoes the last undone action; what its owners record on the undo list
    // meanwhile becomes undoable again. Results as for Undo.
    virtual HRESULT Redo() = 0;
    // 1 when Undo (Redo) would replay an action, else 0.
    virtual BOOL CanUndo() = 0;
    virtual BOOL CanRedo() = 0;
    // The bytes the history keeps: the packets of both lists as their
    // owners' AllocSize gives them, asked when their action closes (until
    // then an owner may still change a packet of the open action), and the
    // manager's own record of each action and packet. Each list is held
    // within the budget (see below) by dropping its oldest actions; the
    // newest action of a list always stays.
    virtual int64_t GetHistorySize() = 0;
};

// The heap a block of `bytes` takes: the allocator's own word beside it, the
// whole rounded up to its 16-byte steps, and never less than 32; no block
// (0 bytes) takes nothing. Owners size what their packets keep alive with
// it, block by block.
inline int32_t UndoHeapBytes(size_t bytes) {
    if (bytes == 0)
        return 0;
    const size_t block = (bytes + 8 + 15) & ~static_cast<size_t>(15);
    return static_cast<int32_t>(block < 32 ? 32 : block);
}

// The configuration key that sets the budget of each list in kilobytes, and
// the budget without it.
inline constexpr char kUndoBudgetKey[] = "undo_history_kb";
inline constexpr int kDefaultUndoBudgetKB = 64 * 1024;

// Creates the undo manager and makes it a member of the application object,
// which then answers IID_IUndoManager.
HRESULT UndoManagerCreate();
