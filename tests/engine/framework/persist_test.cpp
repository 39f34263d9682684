// The persist client manager: clients are held, called in the order they were
// added, and a load ends with every client's PostLoad.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comtools/apis/ipointer.h"
#include "comtools/apis/objmodel.h"
#include "framework/persist.h"
#include "quillon/appobj.h"

namespace {

// Writes the client's name with each call, and the file number for saves and loads, so one log
// shared by several clients shows the order across them.
class cRecordingClient : public cCTSAO1<IPersistClient, &IID_IPersistClient> {
public:
    cRecordingClient(const char* name, std::vector<std::string>* log) : m_Name(name), m_pLog(log) {}

    const char* GetName() override { return m_Name.c_str(); }
    void Reset(int32_t) override { m_pLog->push_back(m_Name + " Reset"); }
    void Save(int32_t saveFile, INxStream*) override {
        m_pLog->push_back(m_Name + " Save " + std::to_string(saveFile));
    }
    void Load(int32_t saveFile, INxStream*) override {
        m_pLog->push_back(m_Name + " Load " + std::to_string(saveFile));
    }
    void PostLoad(int32_t) override { m_pLog->push_back(m_Name + " PostLoad"); }

private:
    // Owns a copy of the name, so the pointer from GetName stays valid as long as the client
    // lives.
    std::string m_Name;
    std::vector<std::string>* m_pLog;
};

class PersistClientManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppObjCreate();
        ASSERT_EQ(PersistClientManagerCreate(), S_OK);
        m_pManager = AppGetObj<IPersistClientManager>(IID_IPersistClientManager);
        ASSERT_NE(m_pManager, nullptr);
    }
    void TearDown() override {
        m_pManager->Release();
        AppObjDestroy();
    }

    IPersistClientManager* m_pManager = nullptr;
    std::vector<std::string> m_Log;
};

TEST_F(PersistClientManagerTest, CallsTheClientsInTheOrderTheyWereAdded) {
    cAutoIPtr<cRecordingClient> a(new cRecordingClient("a", &m_Log));
    cAutoIPtr<cRecordingClient> b(new cRecordingClient("b", &m_Log));
    EXPECT_EQ(m_pManager->AddClient(a), S_OK);
    EXPECT_EQ(m_pManager->AddClient(b), S_OK);
    // A client already held is refused, as is null, so the count stays at 2 and each client
    // appears once per pass in the log.
    EXPECT_EQ(m_pManager->AddClient(a), E_FAIL);
    EXPECT_EQ(m_pManager->AddClient(nullptr), E_FAIL);
    ASSERT_EQ(m_pManager->GetNumClients(), 2);
    EXPECT_STREQ(m_pManager->AccessClient(1)->GetName(), "b");
    // With two clients the valid indexes are 0 and 1; an index past either end answers null.
    EXPECT_EQ(m_pManager->AccessClient(2), nullptr);
    EXPECT_EQ(m_pManager->AccessClient(-1), nullptr);

    cAutoIPtr<INxBufStream> stream(CreateEmptyNxBufStream(0, 0x100));
    m_pManager->ResetAll();
    m_pManager->SaveAll(3, stream);
    m_pManager->LoadAll(4, stream);
    // The loads of a and b both come before the first PostLoad, so a PostLoad can rely on the
    // other clients being loaded. The numbers 3 and 4 show that each call's own file number
    // reaches the clients.
    EXPECT_EQ(m_Log, (std::vector<std::string>{"a Reset", "b Reset", "a Save 3", "b Save 3", "a Load 4", "b Load 4",
                                               "a PostLoad", "b PostLoad"}));
}

// The manager's destruction releases the client (the leak checker sees any
// reference left over).
TEST_F(PersistClientManagerTest, HoldsOneReferencePerClient) {
    auto* client = new cRecordingClient("a", &m_Log);
    m_pManager->AddClient(client);
    client->AddRef();
    // Three references exist here: creation, the manager's and the AddRef above. Release answers
    // what is left, 3 - 1 = 2.
    EXPECT_EQ(client->Release(), 2u);
    // Gives up the creation reference, so the access below works through the manager's reference
    // alone.
    client->Release();
    EXPECT_STREQ(m_pManager->AccessClient(0)->GetName(), "a");
}

}  // namespace
