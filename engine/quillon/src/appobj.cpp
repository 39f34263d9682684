// The application object: one heap object that holds every registered member,
// answers _AppGetObj from the members' interface tables and drives the members'
// compound-control operations.
//
// Order of initialisation: a member whose constraint of kind 1 names a label
// comes after every member with that label (a label that nobody registered is
// ignored); among the members free to go next, the higher priority goes first,
// ties in registration order. A cycle of constraints is broken by taking the
// earliest registered of the blocked members, with a critical message.
// AppObjInit runs Connect of every member in that order, then PostConnect of
// every member, then Init of every member. Termination runs Term in the reverse
// order of the Init calls, then Disconnect in the reverse order of the Connect
// calls; destruction releases the members in the reverse order of
// initialisation (members never initialised go first, latest registered first).
#include "quillon/appobj.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "quillon/critmsg.h"

namespace {

enum ePhase { kPhaseNone, kPhaseConnected, kPhasePostConnected, kPhaseInitialised };

// One registered interface; the identifier is copied, so that nothing points
// into the caller's table.
struct sEntry {
    IUnknown* pInterface;
    IID iid;
};

struct sMember {
    ICompoundControl* control;  // holds the application object's one reference
    std::vector<sEntry> entries;
    std::string label;
    int priority;
    std::vector<std::string> after;  // labels of kind-1 constraints
    int phase = kPhaseNone;
};

class cAppObj final : public IUnknown {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_FAIL;
        if (IsEqualGUID(riid, IID_IUnknown)) {
            AddRef();
            *ppv = static_cast<IUnknown*>(this);
            return S_OK;
        }
        *ppv = Find(riid);
        return *ppv ? S_OK : E_NOINTERFACE;
    }

    // The count is kept for the callers' balance only: AppObjDestroy ends the
    // object whatever the count, since members keep the reference they got
    // from _AppGetObj during registration.
    ULONG AddRef() override { return ++m_Count; }
    ULONG Release() override { return m_Count > 0 ? --m_Count : 0; }

    // The first registered interface with that identifier, AddRef'd, or NULL.
    // Components ask for each other all the time: the answers are kept by
    // identifier until the members change.
    IUnknown* Find(REFIID riid) {
        if (!m_IndexCurrent) {
            m_Index.clear();
            for (const auto& member : m_Members)
                for (const sEntry& entry : member->entries)
                    m_Index.emplace(entry.iid, entry.pInterface);
            m_IndexCurrent = true;
        }
        const auto found = m_Index.find(riid);
        if (found == m_Index.end())
            return nullptr;
        found->second->AddRef();
        return found->second;
    }

    HRESULT Add(IUnknown* object, const sCTInterfaceIIDPair* pairs, unsigned count, const char* label, int priority,
                const sCORelConstraint* constraints) {
        if (m_Destroying || !object || (count > 0 && !pairs))
            return E_FAIL;
        for (unsigned i = 0; i < count; ++i)
            if (!pairs[i].pInterface || !pairs[i].pIID)
                return E_FAIL;
        void* control = nullptr;
        if (object->QueryInterface(IID_ICompoundControl, &control) != S_OK || !control) {
            CriticalMsg("Application object member lacks ICompoundControl");
            return E_NOINTERFACE;
        }
        auto member = std::make_unique<sMember>();
        member->control = static_cast<ICompoundControl*>(control);
        for (unsigned i = 0; i < count; ++i)
            member->entries.push_back({static_cast<IUnknown*>(pairs[i].pInterface), *pairs[i].pIID});
        member->label = label ? label : "";
        member->priority = priority;
        for (const sCORelConstraint* c = constraints; c && c->kind != 0; ++c)
            if (c->kind == kCORelAfter && c->label)
                member->after.push_back(c->label);
        m_Members.push_back(std::move(member));
        m_IndexCurrent = false;
        return S_OK;
    }

    HRESULT Init() {
        if (m_Terminated)
            return E_FAIL;
        // Members registered by another member's operations are picked up by
        // the next round and go through every phase they have not had yet.
        for (;;) {
            bool pending = false;
            for (const auto& member : m_Members)
                pending = pending || member->phase != kPhaseInitialised;
            if (!pending)
                return S_OK;
            const std::vector<sMember*> order = Order();
            for (int phase = kPhaseNone; phase < kPhaseInitialised; ++phase) {
                for (sMember* member : order) {
                    if (member->phase != phase)
                        continue;
                    HRESULT hr = RunPhase(member);
                    if (FAILED(hr))
                        return hr;
                }
            }
        }
    }

    HRESULT Term() {
        if (m_Terminated)
            return S_FALSE;
        m_Terminated = true;
        for (auto it = m_InitOrder.rbegin(); it != m_InitOrder.rend(); ++it)
            (*it)->control->Term();
        for (auto it = m_ConnectOrder.rbegin(); it != m_ConnectOrder.rend(); ++it)
            (*it)->control->Disconnect();
        return S_OK;
    }

    // Releases every member. Each leaves the table before its release, so
    // that a member's destructor never finds itself or an earlier one.
    void ReleaseMembers() {
        m_Destroying = true;
        std::vector<sMember*> order;
        for (auto it = m_Members.rbegin(); it != m_Members.rend(); ++it)
            if ((*it)->phase != kPhaseInitialised)
                order.push_back(it->get());
        for (auto it = m_InitOrder.rbegin(); it != m_InitOrder.rend(); ++it)
            order.push_back(*it);
        for (sMember* member : order) {
            auto owner =
                std::find_if(m_Members.begin(), m_Members.end(), [member](const auto& p) { return p.get() == member; });
            std::unique_ptr<sMember> held = std::move(*owner);
            m_Members.erase(owner);
            m_IndexCurrent = false;
            held->control->Release();
        }
        m_InitOrder.clear();
        m_ConnectOrder.clear();
    }

private:
    HRESULT RunPhase(sMember* member) {
        HRESULT hr = S_OK;
        switch (member->phase) {
        case kPhaseNone:
            hr = member->control->Connect();
            if (SUCCEEDED(hr))
                m_ConnectOrder.push_back(member);
            break;
        case kPhaseConnected:
            hr = member->control->PostConnect();
            break;
        default:
            hr = member->control->Init();
            if (SUCCEEDED(hr))
                m_InitOrder.push_back(member);
            break;
        }
        if (SUCCEEDED(hr))
            ++member->phase;
        return hr;
    }

    bool Waits(const sMember& member, const std::vector<bool>& placed) const {
        for (const std::string& label : member.after)
            for (size_t j = 0; j < m_Members.size(); ++j)
                if (!placed[j] && m_Members[j].get() != &member && m_Members[j]->label == label)
                    return true;
        return false;
    }

    // Every member in initialisation order (see the top of this file).
    std::vector<sMember*> Order() const {
        const size_t n = m_Members.size();
        std::vector<bool> placed(n, false);
        std::vector<sMember*> order;
        bool reported = false;
        while (order.size() < n) {
            size_t best = n;
            for (size_t i = 0; i < n; ++i) {
                if (placed[i] || Waits(*m_Members[i], placed))
                    continue;
                if (best == n || m_Members[i]->priority > m_Members[best]->priority)
                    best = i;
            }
            if (best == n) {
                if (!reported)
                    CriticalMsg("Cyclic constraints among application object members");
                reported = true;
                best = static_cast<size_t>(std::find(placed.begin(), placed.end(), false) - placed.begin());
            }
            placed[best] = true;
            order.push_back(m_Members[best].get());
        }
        return order;
    }

    ULONG m_Count = 0;
    bool m_Terminated = false;
    bool m_Destroying = false;
    std::vector<std::unique_ptr<sMember>> m_Members;  // registration order
    // Find's answers: each identifier's first registered interface, while
    // m_IndexCurrent holds.
    struct sIIDHash {
        size_t operator()(const IID& iid) const {
            uint64_t halves[2];
            std::memcpy(halves, &iid, sizeof halves);
            return static_cast<size_t>(halves[0] * 0x9E3779B97F4A7C15ull ^ halves[1]);
        }
    };
    struct sIIDEqual {
        bool operator()(const IID& a, const IID& b) const { return IsEqualGUID(a, b) != 0; }
    };
    std::unordered_map<IID, IUnknown*, sIIDHash, sIIDEqual> m_Index;
    bool m_IndexCurrent = false;
    std::vector<sMember*> m_ConnectOrder;
    std::vector<sMember*> m_InitOrder;
};

cAppObj* g_pAppObj = nullptr;

}  // namespace

HRESULT AppObjCreate() {
    if (g_pAppObj)
        return S_FALSE;
    g_pAppObj = new cAppObj;
    return S_OK;
}

HRESULT AppObjInit() { return g_pAppObj ? g_pAppObj->Init() : E_FAIL; }

HRESULT AppObjTerm() { return g_pAppObj ? g_pAppObj->Term() : S_FALSE; }

// Terminates the members first if that has not happened yet.
HRESULT AppObjDestroy() {
    if (!g_pAppObj)
        return S_FALSE;
    g_pAppObj->Term();
    g_pAppObj->ReleaseMembers();
    delete g_pAppObj;
    g_pAppObj = nullptr;
    return S_OK;
}

IUnknown* _AppGetObj(REFIID riid) {
    if (!g_pAppObj)
        return nullptr;
    void* found = nullptr;
    g_pAppObj->QueryInterface(riid, &found);
    return static_cast<IUnknown*>(found);
}

HRESULT CTAddObjectToCompound(IUnknown* outer, IUnknown* object, const sCTInterfaceIIDPair* pairs, unsigned count,
                              const char* label, int priority, const sCORelConstraint* constraints) {
    if (!g_pAppObj || outer != static_cast<IUnknown*>(g_pAppObj))
        return E_FAIL;
    return g_pAppObj->Add(object, pairs, count, label, priority, constraints);
}
