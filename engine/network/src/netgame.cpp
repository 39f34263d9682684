// The networking services of a machine that plays alone.
#include <charconv>
#include <cstring>
#include <string_view>

#include "comtools/apis/aggmember.h"
#include "framework/loopclient.h"
#include "network/create.h"
#include "network/netgame.h"
#include "quillon/appmember.h"
#include "quillon/creationtrace.h"

namespace {

// "host:port": a host without ':' and a decimal port from 1 to 65535.
bool IsMUDAddress(std::string_view address) {
    // The first colon splits the address, so in "a:b:80" the port part is "b:80" and the number
    // check refuses it.
    const size_t colon = address.find(':');
    if (colon == 0 || colon == std::string_view::npos)
        return false;
    const std::string_view port = address.substr(colon + 1);
    // Five digits are enough for 65535. Leading zeros count towards the length: "00080" passes as
    // 80, "000080" does not.
    if (port.empty() || port.size() > 5)
        return false;
    int value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The whole port must be consumed, which refuses "80x"; the range check refuses "0", "-5" and
    // "70000".
    return error == std::errc() && end == port.data() + port.size() && value >= 1 && value <= 65535;
}

class cEngineNetworking final : public cCTCM1<IEngineNetworking, &IID_IEngineNetworking> {
public:
    uint32_t GetFlags() override { return 0; }
};

class cMUDManager final : public cCTCM1<IMUDManager, &IID_IMUDManager> {
public:
    HRESULT Start() override { return S_OK; }
    HRESULT HostOrJoin(const char* address) override {
        if (!address)
            return S_OK;
        return IsMUDAddress(address) ? S_OK : E_FAIL;
    }
    HRESULT Stop() override { return S_OK; }
};

}  // namespace

HRESULT NetGameCreateObjects() {
    EngineNoteCreation("NetGameCreateObjects");
    AppRegisterMember(new cEngineNetworking, "Engine Networking", 0x8000);
    AppRegisterMember(new cMUDManager, "MUD Manager", 0x8000);
    // The result comes from adding the loop client alone, so the loop manager must be registered
    // before this runs or the answer is E_FAIL.
    return LoopAddNamedClient("Network Client");
}
