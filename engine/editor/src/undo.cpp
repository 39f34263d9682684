#include "editor/undo.h"

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "comtools/apis/aggmember.h"
#include "quillon/appmember.h"
#include "quillon/config.h"
#include "quillon/critmsg.h"
#include "quillon/iids.h"

namespace {

const char kUndoManagerLabel[] = "Undo Manager";
constexpr int kUndoManagerPriority = 0x8000;

struct sUndoPacket {
    IUndoRedoNotify* owner;  // one reference held per packet
    void* data;
};

// One user action: its packets in the order they were added, and the bytes
// it keeps, sized when it closes.
struct sUndoAction {
    std::vector<sUndoPacket> packets;
    int64_t bytes = 0;

    bool empty() const { return packets.empty(); }

    // The owners' sizes of the packets, and the action's own record with its
    // block of packets, held to their number.
    void Size() {
        packets.shrink_to_fit();
        bytes = static_cast<int64_t>(sizeof(sUndoAction)) + UndoHeapBytes(packets.size() * sizeof(sUndoPacket));
        for (const sUndoPacket& p : packets)
            bytes += p.owner->AllocSize(p.data);
    }
};

// One list of actions together with the action being recorded into it.
struct sUndoList {
    std::deque<sUndoAction> actions;  // oldest first
    sUndoAction recording;            // the action of the open bracket
    int64_t bytes = 0;                // of `actions`
    int depth = 0;                    // nesting of BeginAction
    int32_t action = 0;               // the number of the open action, 0 when none
    bool added = false;               // the open bracket added packets of its own

    std::deque<sUndoAction> TakeActions() {
        bytes = 0;
        return std::exchange(actions, {});
    }
};

// Hands the packets back to their owners, newest first, and drops the
// references held on the owners. The action is owned here, so an owner that
// calls back into the manager cannot disturb the loop.
void ReleaseAction(sUndoAction action) {
    for (auto p = action.packets.rbegin(); p != action.packets.rend(); ++p) {
        p->owner->OnRelease(p->data);
        p->owner->Release();
    }
}

void ReleaseActions(std::deque<sUndoAction> actions) {
    for (auto a = actions.rbegin(); a != actions.rend(); ++a)
        ReleaseAction(std::move(*a));
}

// The budget of each list in bytes.
int64_t Budget() {
    int kilobytes = kDefaultUndoBudgetKB;
    if (g_pConfig != nullptr && g_pConfig->GetInt(kUndoBudgetKey, &kilobytes) && kilobytes < 0)
        kilobytes = kDefaultUndoBudgetKB;
    return static_cast<int64_t>(kilobytes) * 1024;
}

bool IsValidList(eUndoRedoType list) { return list == kURT_Undo || list == kURT_Redo; }

eUndoRedoType Opposite(eUndoRedoType list) { return list == kURT_Undo ? kURT_Redo : kURT_Undo; }

class cUndoManager final : public cCTCM1<IUndoManager, &IID_IUndoManager> {
public:
    cUndoManager() = default;
    cUndoManager(const cUndoManager&) = delete;
    cUndoManager& operator=(const cUndoManager&) = delete;

    // The owners are still alive here, so the history goes now rather than
    // when the application object drops its members; later packets are
    // handed back at once.
    HRESULT Term() override {
        m_Terminated = true;
        return Clear();
    }

    HRESULT Clear() override {
        std::deque<sUndoAction> actions;
        for (sUndoList& list : m_Lists) {
            for (sUndoAction& action : list.TakeActions())
                actions.push_back(std::move(action));
            actions.push_back(std::exchange(list.recording, {}));
            list.added = false;
        }
        ReleaseActions(std::move(actions));
        return S_OK;
    }

    HRESULT BeginDerivedChange() override {
        ++m_DerivedDepth;
        return S_OK;
    }

    HRESULT EndDerivedChange() override {
        if (m_DerivedDepth == 0) {
            CriticalMsg("EndDerivedChange without BeginDerivedChange");
            return E_FAIL;
        }
        --m_DerivedDepth;
        return S_OK;
    }

    HRESULT PreSave() override { return S_OK; }

    HRESULT BeginAction(eUndoRedoType list) override {
        if (!IsValidList(list)) {
            CriticalMsg("Unknown undo list");
            return E_FAIL;
        }
        if (m_Lists[list].depth++ == 0)
            OpenAction(list);
        return S_OK;
    }

    HRESULT EndAction(eUndoRedoType list) override {
        if (!IsValidList(list)) {
            CriticalMsg("Unknown undo list");
            return E_FAIL;
        }
        if (m_Lists[list].depth == 0) {
            CriticalMsg("EndAction without BeginAction");
            return E_FAIL;
        }
        if (--m_Lists[list].depth == 0)
            CloseAction(list);
        return S_OK;
    }

    HRESULT AddPacket(eUndoRedoType list, IUndoRedoNotify* owner, void* packet) override {
        if (!owner) {
            CriticalMsg("Undo packet without owner");
            return E_FAIL;
        }
        if (!IsValidList(list)) {
            CriticalMsg("Unknown undo list");
            owner->OnRelease(packet);
            return E_FAIL;
        }
        // Derived changes are made again by the replay of what they derive
        // from; a replay's own packets are its explicit inverses.
        if (m_Terminated || (m_DerivedDepth > 0 && !m_Replaying)) {
            owner->OnRelease(packet);
            return S_FALSE;
        }
        // A packet outside any bracket is a caller's fault; it is still kept,
        // as an action of its own, so that the change stays undoable.
        const bool unbracketed = m_Lists[list].depth == 0;
        if (unbracketed) {
            CriticalMsg("Undo packet added outside an action");
            BeginAction(list);
        }
        owner->AddRef();
        m_Lists[list].recording.packets.push_back({owner, packet});
        m_Lists[list].added = true;
        if (unbracketed)
            EndAction(list);
        return S_OK;
    }

    BOOL IsBusy() override { return m_Replaying || m_DerivedDepth > 0 ? TRUE : FALSE; }

    int32_t GetOpenAction(eUndoRedoType list) override {
        return IsValidList(list) && m_Lists[list].depth > 0 ? m_Lists[list].action : 0;
    }

    HRESULT Undo() override { return Replay(kURT_Undo); }
    HRESULT Redo() override { return Replay(kURT_Redo); }
    BOOL CanUndo() override { return CanReplay(kURT_Undo) ? TRUE : FALSE; }
    BOOL CanRedo() override { return CanReplay(kURT_Redo) ? TRUE : FALSE; }
    int64_t GetHistorySize() override { return m_Lists[kURT_Undo].bytes + m_Lists[kURT_Redo].bytes; }

private:
    ~cUndoManager() { Clear(); }

    // The outermost BeginAction of a list.
    void OpenAction(eUndoRedoType list) {
        m_Lists[list].added = false;
        m_LastAction = m_LastAction == INT32_MAX ? 1 : m_LastAction + 1;
        m_Lists[list].action = m_LastAction;
    }

    // The outermost EndAction of a list: files the action and drops the
    // oldest actions past the budget. New changes recorded outside a replay
    // make the redo list obsolete.
    void CloseAction(eUndoRedoType list) {
        sUndoList& l = m_Lists[list];
        sUndoAction action = std::exchange(l.recording, {});
        const bool added = std::exchange(l.added, false);
        if (action.empty())
            return;
        action.Size();
        l.bytes += action.bytes;
        l.actions.push_back(std::move(action));
        if (list == kURT_Undo && added && !m_Replaying)
            ReleaseActions(m_Lists[kURT_Redo].TakeActions());
        const int64_t budget = Budget();
        std::deque<sUndoAction> dropped;
        while (l.bytes > budget && l.actions.size() > 1) {
            l.bytes -= l.actions.front().bytes;
            dropped.push_back(std::move(l.actions.front()));
            l.actions.pop_front();
        }
        ReleaseActions(std::move(dropped));
    }

    bool CanReplay(eUndoRedoType from) const {
        return !m_Replaying && m_Lists[kURT_Undo].depth == 0 && m_Lists[kURT_Redo].depth == 0 &&
               !m_Lists[from].actions.empty();
    }

    // Applies the last action of `from` backwards; what the owners record on
    // the other list meanwhile becomes one action there.
    HRESULT Replay(eUndoRedoType from) {
        if (m_Replaying || m_Lists[kURT_Undo].depth != 0 || m_Lists[kURT_Redo].depth != 0)
            return E_FAIL;
        sUndoList& source = m_Lists[from];
        if (source.actions.empty())
            return S_FALSE;
        sUndoAction action = std::move(source.actions.back());
        source.actions.pop_back();
        source.bytes -= action.bytes;

        const eUndoRedoType to = Opposite(from);
        HRESULT result = S_OK;
        m_Replaying = true;
        BeginAction(to);
        for (auto p = action.packets.rbegin(); p != action.packets.rend(); ++p) {
            const HRESULT hr = from == kURT_Undo ? p->owner->OnUndo(p->data) : p->owner->OnRedo(p->data);
            if (FAILED(hr) && SUCCEEDED(result))
                result = hr;
        }
        EndAction(to);
        ReleaseAction(std::move(action));
        m_Replaying = false;
        return result;
    }

    sUndoList m_Lists[2];  // indexed by eUndoRedoType
    int32_t m_LastAction = 0;
    int m_DerivedDepth = 0;
    bool m_Replaying = false;
    bool m_Terminated = false;
};

}  // namespace

HRESULT UndoManagerCreate() { return AppRegisterMember(new cUndoManager, kUndoManagerLabel, kUndoManagerPriority); }
