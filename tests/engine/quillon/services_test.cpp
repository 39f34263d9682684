/*
 * Checks the creation trace and the entry of the resource manager into the application object.
 * Both fixtures clear the trace, which is shared by the whole process, and the first also puts
 * back the level of log channel 0, so no test sees what another left behind. The second fixture
 * brings the application object up before each test and takes it down afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quillon/appobj.h"
#include "quillon/creationtrace.h"
#include "quillon/log.h"
#include "quillon/services.h"

namespace {

class cCreationTraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Saved = cLogChannel::gm_Channels[0].m_Level;
        EngineClearCreationTrace();
    }
    void TearDown() override {
        cLogChannel::gm_Channels[0].m_Level = m_Saved;
        EngineClearCreationTrace();
    }
    int m_Saved = 1;
};

TEST_F(cCreationTraceTest, NotesAreListedInOrderAndLoggedOnlyWhenVerbose) {
    cConsoleCapture log(cConsoleCapture::kLog);
    cLogChannel::gm_Channels[0].m_Level = 1;
    GrCreate();
    EXPECT_EQ(log.Text(), "");
    // Level 0 lets the creation line through, where level 1 held it back; the trace records the
    // call either way.
    cLogChannel::gm_Channels[0].m_Level = 0;
    SoundCreate();
    EXPECT_EQ(log.Text(), "Creating SoundCreate\n");
    EXPECT_EQ(EngineCreationTrace(), (std::vector<std::string>{"GrCreate", "SoundCreate"}));
    EngineClearCreationTrace();
    EXPECT_TRUE(EngineCreationTrace().empty());
}

class cResManTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppObjCreate();
        m_pAppObj = _AppGetObj(IID_IUnknown);
    }
    void TearDown() override {
        m_pAppObj->Release();
        AppObjDestroy();
        EngineClearCreationTrace();
    }
    IUnknown* m_pAppObj = nullptr;
};

TEST_F(cResManTest, TheResourceManagerJoinsTheApplicationObject) {
    EXPECT_EQ(_Res2Create(IID_IResMan, nullptr, m_pAppObj), S_OK);
    IUnknown* found = _AppGetObj(IID_IResMan);
    ASSERT_NE(found, nullptr);
    found->Release();
}

TEST_F(cResManTest, TheInterfaceCanBeHandedOutWithAReference) {
    void* resMan = nullptr;
    EXPECT_EQ(_Res2Create(IID_IResMan, &resMan, m_pAppObj), S_OK);
    ASSERT_NE(resMan, nullptr);
    static_cast<IResMan*>(resMan)->Release();
}

TEST_F(cResManTest, AnotherInterfaceIsRefused) {
    // Starts non-null, so the null checked below must have been written by the refused call.
    void* out = &out;
    EXPECT_EQ(_Res2Create(IID_IWinApp, &out, m_pAppObj), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(_AppGetObj(IID_IResMan), nullptr);
}

}  // namespace
