// Hooks for the application main that print what reaches them. The case comes
// from APPMAIN_PROBE_CASE:
//   create_fails  ShellCreateObjects registers the witness, then fails
//   init_fails    a second member fails its Init
//   throws        ShellMain throws
//   out_of_memory ShellMain asks for more memory than there is
//   out_of_memory_at_exit
//                 the witness's Term asks for more memory than there is
//   throws_at_exit
//                 ShellMain throws, and so does the witness's Term
//   exit_code     ShellMain returns 7
//   anything else ShellMain returns 0
// The witness member prints its Init, its Term (with g_fAppMainStarted as the
// exit handler found it, which decides whether the termination hook ran) and
// its destruction.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "appcore/appcore.h"
#include "comtools/apis/objmodel.h"
#include "cpptools/apis/dynarray.h"
#include "quillon/appobj.h"

namespace {

std::string ProbeCase() {
    const char* value = std::getenv("APPMAIN_PROBE_CASE");
    return value ? value : "";
}

void Print(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Two billion elements of a megabyte: more than a process can address.
void ExhaustMemory() {
    struct sMegabyte {
        char bytes[1 << 20];
    };
    cDynArray<sMegabyte> array;
    array.SetSize(1u << 31);
    Print("the memory was had");
}

class cProbeMember : public cCTCO1<cCTSARS<1>, ICompoundControl, &IID_ICompoundControl> {
public:
    cProbeMember(const char* name, bool failInit) : m_Name(name), m_FailInit(failInit) {}
    ~cProbeMember() override {
        if (!m_FailInit)
            Print(m_Name + " destroyed");
    }

    HRESULT Connect() override { return S_OK; }
    HRESULT PostConnect() override { return S_OK; }
    HRESULT Init() override {
        Print(m_Name + " Init");
        return m_FailInit ? E_FAIL : S_OK;
    }
    HRESULT Term() override {
        Print(m_Name + " Term (main started: " + std::to_string(g_fAppMainStarted) + ")");
        if (ProbeCase() == "out_of_memory_at_exit")
            ExhaustMemory();
        if (ProbeCase() == "throws_at_exit")
            throw std::runtime_error("probe failure at exit");
        return S_OK;
    }
    HRESULT Disconnect() override { return S_OK; }

private:
    std::string m_Name;
    bool m_FailInit;
};

void Register(const char* name, int priority, bool failInit) {
    IUnknown* outer = _AppGetObj(IID_IUnknown);
    cProbeMember* member = new cProbeMember(name, failInit);
    CTAddObjectToCompound(outer, static_cast<ICompoundControl*>(member), nullptr, 0, name, priority, nullptr);
    member->Release();
    if (outer)
        outer->Release();
}

}  // namespace

int ShellCreateObjects(int, char**) {
    Print("ShellCreateObjects");
    Register("witness", 0x8000, false);
    if (ProbeCase() == "init_fails")
        Register("failing", 0x4000, true);
    return ProbeCase() == "create_fails" ? 1 : 0;
}

int ShellMain(int argc, char** argv) {
    std::string line = "ShellMain " + std::to_string(argc);
    for (int i = 0; i < argc; ++i)
        line += std::string(" [") + argv[i] + "]";
    Print(line);
    if (ProbeCase() == "throws" || ProbeCase() == "throws_at_exit")
        throw std::runtime_error("probe failure");
    if (ProbeCase() == "out_of_memory")
        ExhaustMemory();
    return ProbeCase() == "exit_code" ? 7 : 0;
}
