/*
 * Tests the multiplayer manager's address check, its start and stop, the networking flags, and the
 * network client's place in the loop manager. The fixture creates the loop manager before the
 * network objects and never calls AppObjInit, so what is tested here holds from creation on.
 */
#include <gtest/gtest.h>

#include "comtools/apis/objmodel.h"
#include "framework/create.h"
#include "framework/loop.h"
#include "network/create.h"
#include "network/netgame.h"
#include "quillon/appobj.h"

namespace {

class cNetGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppObjCreate();
        LoopManagerCreate();
        NetGameCreateObjects();
        m_pMUD = AppGetObj<IMUDManager>(IID_IMUDManager);
        ASSERT_NE(m_pMUD, nullptr);
    }
    void TearDown() override {
        m_pMUD->Release();
        AppObjDestroy();
    }
    IMUDManager* m_pMUD = nullptr;
};

struct sAddressCase {
    const char* address;
    bool accepted;
};

// Building on the fixture gives each address its own application object, so one join cannot affect
// the next case.
class cMUDAddressTest : public cNetGameTest, public ::testing::WithParamInterface<sAddressCase> {};

TEST_P(cMUDAddressTest, OnlyHostColonPortIsJoined) {
    // Only the sign of the result counts, so any success code passes as accepted.
    const HRESULT hr = m_pMUD->HostOrJoin(GetParam().address);
    EXPECT_EQ(hr >= 0, GetParam().accepted) << GetParam().address;
}

// A port is digits alone from 1 to 65535: 65535 passes, while 65536, 0, "+80" and "80x" fail. Host
// and port must both be present with a single colon between them, so "a:b:80" fails too. Null is
// accepted, but an empty string is not.
INSTANTIATE_TEST_SUITE_P(Addresses, cMUDAddressTest,
                         ::testing::Values(sAddressCase{nullptr, true}, sAddressCase{"mud.example:4000", true},
                                           sAddressCase{"127.0.0.1:1", true}, sAddressCase{"h:65535", true},
                                           sAddressCase{"h:65536", false}, sAddressCase{"h:0", false},
                                           sAddressCase{"h:-1", false}, sAddressCase{"h:+80", false},
                                           sAddressCase{"h:80x", false}, sAddressCase{"h:", false},
                                           sAddressCase{":80", false}, sAddressCase{"host", false},
                                           sAddressCase{"a:b:80", false}, sAddressCase{"", false},
                                           sAddressCase{"h:123456", false}));

TEST_F(cNetGameTest, StartAndStopSucceed) {
    EXPECT_EQ(m_pMUD->Start(), S_OK);
    EXPECT_EQ(m_pMUD->Stop(), S_OK);
}

TEST_F(cNetGameTest, AMachineAloneHasNoNetworkingFlags) {
    IEngineNetworking* net = AppGetObj<IEngineNetworking>(IID_IEngineNetworking);
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->GetFlags(), 0u);
    net->Release();
}

TEST_F(cNetGameTest, TheNetworkClientJoinsTheLoopManager) {
    ILoopManager* loop = AppGetObj<ILoopManager>(IID_ILoopManager);
    ASSERT_NE(loop, nullptr);
    // A different object with the same name. The test adds no other client, so S_FALSE shows that
    // the set-up had already registered one called "Network Client".
    class cTwin final : public cCTSAO1<ILoopClient, &IID_ILoopClient> {
    public:
        const sLoopClientDesc* GetDescription() override { return &m_Desc; }
        void SetContext(int32_t) override {}
        int WantsMessage(int32_t) override { return 1; }
        void OnNotify(int32_t, int32_t) override {}
        void ReceiveMessage(int32_t, int32_t) override {}
        sLoopClientDesc m_Desc{"Network Client", {}};
    } twin;
    EXPECT_EQ(loop->AddClient(&twin), S_FALSE);  // the name is taken
    loop->Release();
}

}  // namespace
