// The loop manager. Modes are copied from their descriptors and name their
// clients; the names are resolved when a step is sent, so a client may be
// added after a mode that lists it. A console command "quit" ends the loop.
#include <cstring>
#include <string>
#include <vector>

#include "comtools/apis/aggmember.h"
#include "comtools/apis/cmdmap.h"
#include "comtools/apis/ipointer.h"
#include "framework/create.h"
#include "framework/loop.h"
#include "framework/loopclient.h"
#include "quillon/appmember.h"
#include "quillon/creationtrace.h"

namespace {

// Reads at most 32 characters, since a name that fills its descriptor array has no terminating
// zero.
std::string NameOf(const char (&name)[32]) { return std::string(name, strnlen(name, sizeof(name))); }

// Owns copies of all the strings its descriptor points to, so the caller's descriptor and name
// list may go away after AddMode.
class cLoopMode final : public cCTSAO1<ILoopMode, &IID_ILoopMode> {
public:
    explicit cLoopMode(const sLoopModeDesc& desc) : m_Name(NameOf(desc.name)) {
        // NULL entries are dropped, so the stored count can be smaller than the one passed in:
        // "A", NULL, "B" with a count of 3 becomes two names. A NULL list gives a mode without
        // clients.
        for (int32_t i = 0; i < desc.clientCount && desc.clientNames; ++i)
            if (desc.clientNames[i])
                m_ClientNames.emplace_back(desc.clientNames[i]);
        // The pointers are taken in a second pass, once the vector of names has stopped growing.
        // Growth moves the strings, and a short string keeps its characters inside itself, so
        // pointers taken earlier could dangle.
        for (const std::string& name : m_ClientNames)
            m_ClientNamePtrs.push_back(name.c_str());
        std::memset(&m_Desc, 0, sizeof(m_Desc));
        m_Name.copy(m_Desc.name, sizeof(m_Desc.name));
        m_Desc.clientNames = m_ClientNamePtrs.data();
        m_Desc.clientCount = static_cast<int32_t>(m_ClientNamePtrs.size());
    }

    const sLoopModeDesc* GetDescription() override { return &m_Desc; }
    const std::string& Name() const { return m_Name; }
    const std::vector<std::string>& ClientNames() const { return m_ClientNames; }

private:
    std::string m_Name;
    std::vector<std::string> m_ClientNames;
    std::vector<const char*> m_ClientNamePtrs;
    sLoopModeDesc m_Desc;
};

// Keeps the known modes, a stack whose last entry is current, and one pending mode. SelectMode
// only records a mode, and GoOn puts it in force; EnterMode and LeaveMode change the stack at
// once. A mode can be referenced from several of these places, each with its own reference.
class cLoopManager final : public cCTCM1<ILoopManager, &IID_ILoopManager> {
public:
    ~cLoopManager() override {
        SetPending(nullptr);
        for (cLoopMode* mode : m_Stack)
            mode->Release();
        for (cLoopMode* mode : m_Modes)
            mode->Release();
        for (ILoopClient* client : m_Clients)
            client->Release();
    }

    HRESULT AddClient(ILoopClient* client) override {
        if (!client || !client->GetDescription())
            return E_FAIL;
        // Clients are told apart by name, not by pointer. A second client of a known name gets
        // S_FALSE and no reference is taken on it.
        if (FindClient(NameOf(client->GetDescription()->name)))
            return S_FALSE;
        client->AddRef();
        m_Clients.push_back(client);
        return S_OK;
    }

    HRESULT AddMode(const sLoopModeDesc* desc) override {
        if (!desc)
            return E_FAIL;
        if (Find(NameOf(desc->name)))
            return S_FALSE;
        // The list takes over the reference the new mode is created with, so there is no AddRef
        // here.
        m_Modes.push_back(new cLoopMode(*desc));
        return S_OK;
    }

    ILoopMode* FindMode(const char* name) override {
        cLoopMode* mode = name ? Find(name) : nullptr;
        if (mode)
            mode->AddRef();
        return mode;
    }

    int GoOn() override {
        // Quit is tested before the pending mode, so a mode selected before quitting is not put in
        // force afterwards.
        if (m_Quit)
            return 0;
        if (m_pPending) {
            // A selected mode replaces the whole stack, not just its top. With A and B stacked and
            // C pending, the stack afterwards holds C alone and LeaveMode has nothing to return
            // to.
            for (cLoopMode* mode : m_Stack)
                mode->Release();
            m_Stack.assign(1, m_pPending);  // the pending reference moves
            m_pPending = nullptr;
        }
        return 1;
    }

    HRESULT SendFrameStep(int32_t step) override {
        if (m_Stack.empty())
            return S_FALSE;
        // A client may switch modes while it runs: the step goes to the
        // clients of the mode that was current when it was sent.
        std::vector<ILoopClient*> clients;
        // Names without a registered client are skipped. Only the top mode's list is used, and its
        // order is the calling order.
        for (const std::string& name : m_Stack.back()->ClientNames())
            if (ILoopClient* client = FindClient(name))
                clients.push_back(client);
        // All references are taken before the first call, so that no client in the list can be
        // destroyed by what an earlier one does.
        for (ILoopClient* client : clients)
            client->AddRef();
        for (ILoopClient* client : clients)
            client->ReceiveMessage(step, 0);
        for (ILoopClient* client : clients)
            client->Release();
        return S_OK;
    }

    HRESULT EndFrame() override { return S_OK; }

    HRESULT SelectMode(ILoopMode* mode) override {
        cLoopMode* known = Known(mode);
        if (!known)
            return E_FAIL;
        // This reference is the one SetPending takes over. A later selection before the next GoOn
        // replaces this one.
        known->AddRef();
        SetPending(known);
        return S_OK;
    }

    HRESULT AltStep() override { return S_OK; }

    // Stacks a known mode by name, and the next frame step already goes to its clients. The same
    // mode may be on the stack more than once, with one reference for each entry.
    HRESULT EnterMode(int32_t, const char* name, int32_t) override {
        cLoopMode* mode = name ? Find(name) : nullptr;
        if (!mode)
            return E_FAIL;
        mode->AddRef();
        m_Stack.push_back(mode);
        return S_OK;
    }

    HRESULT LeaveMode() override {
        // The bottom mode cannot be left: from A, B the first call goes back to A, and a second
        // answers S_FALSE and keeps A.
        if (m_Stack.size() < 2)
            return S_FALSE;
        m_Stack.back()->Release();
        m_Stack.pop_back();
        return S_OK;
    }

    // The caller gets a reference of its own to release; NULL until a mode has been entered or a
    // selected one put in force.
    ILoopMode* GetCurrentMode() override {
        if (m_Stack.empty())
            return nullptr;
        m_Stack.back()->AddRef();
        return m_Stack.back();
    }

    ILoopMode* GetPendingMode() override {
        if (m_pPending)
            m_pPending->AddRef();
        return m_pPending;
    }

    HRESULT Quit() override {
        // Only sets the flag. The step being sent runs to its end, and the next GoOn answers 0.
        m_Quit = true;
        return S_OK;
    }

private:
    cLoopMode* Find(const std::string& name) const {
        for (cLoopMode* mode : m_Modes)
            if (mode->Name() == name)
                return mode;
        return nullptr;
    }

    // The manager's own mode object behind an interface pointer, or NULL.
    cLoopMode* Known(ILoopMode* mode) const {
        // Compares pointers only, so a foreign mode or NULL is turned away without being called.
        // The match also gives back the concrete type the stack needs.
        for (cLoopMode* known : m_Modes)
            if (static_cast<ILoopMode*>(known) == mode)
                return known;
        return nullptr;
    }

    ILoopClient* FindClient(const std::string& name) const {
        for (ILoopClient* client : m_Clients)
            if (NameOf(client->GetDescription()->name) == name)
                return client;
        return nullptr;
    }

    // Takes over the reference of `mode`.
    void SetPending(cLoopMode* mode) {
        if (m_pPending)
            m_pPending->Release();
        m_pPending = mode;
    }

    std::vector<ILoopClient*> m_Clients;  // one reference each
    std::vector<cLoopMode*> m_Modes;      // one reference each
    std::vector<cLoopMode*> m_Stack;      // current mode last; one reference each
    cLoopMode* m_pPending = nullptr;
    bool m_Quit = false;
};

void QuitCmd(sCmdMsg*) {
    cAutoIPtr<ILoopManager> pLoopManager(AppGetObj<ILoopManager>(IID_ILoopManager));
    if (pLoopManager != nullptr)
        pLoopManager->Quit();
}

const sCmd<tCmdHandler> g_LoopCmds[] = {
    {{"quit", "AppGlobal", 0, "", "Leave the program", 0, "Quit", kCmdFunction, nullptr}, QuitCmd, nullptr},
    {{nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr}, nullptr, nullptr},
};

// Globals of one source file are initialized in the order they are defined, so the map is built
// before the receiver is given its address.
cGlobalCmdMap g_LoopCmdMap(g_LoopCmds);
cGlobalFuncCmdReceiver g_LoopCmdReceiver(&g_LoopCmdMap);

}  // namespace

HRESULT LoopManagerCreate() {
    EngineNoteCreation("LoopManagerCreate");
    // Registration has to come first, because LoopAddNamedClient finds the manager through the
    // application object. The result returned is that of the registration alone.
    const HRESULT hr = AppRegisterMember(new cLoopManager, "Loop Manager", 0x8000);
    LoopAddNamedClient("Sim Client");
    return hr;
}
