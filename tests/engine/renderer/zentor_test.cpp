/*
 * Checks that creating the mode fails without a loop manager registered with the application
 * object, and that with one the mode can be found by name and lists the two engine clients in
 * order.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/create.h"
#include "framework/loop.h"
#include "quillon/appobj.h"
#include "renderer/create.h"

namespace {

TEST(ZentorLoopModeTest, RegistersTheModeWithTheEngineClients) {
    AppObjCreate();
    LoopManagerCreate();
    EXPECT_EQ(ZentorCreateLoopMode(2), S_OK);

    ILoopManager* loop = AppGetObj<ILoopManager>(IID_ILoopManager);
    ASSERT_NE(loop, nullptr);
    ILoopMode* mode = loop->FindMode("zentor_mode");
    ASSERT_NE(mode, nullptr);
    const sLoopModeDesc* desc = mode->GetDescription();
    ASSERT_EQ(desc->clientCount, 2);
    EXPECT_STREQ(desc->clientNames[0], "Sim Client");
    EXPECT_STREQ(desc->clientNames[1], "Network Client");
    // Both references go back before the application object is destroyed.
    mode->Release();
    loop->Release();
    AppObjDestroy();
}

TEST(ZentorLoopModeTest, WithoutALoopManagerItFails) {
    AppObjCreate();
    EXPECT_EQ(ZentorCreateLoopMode(1), E_FAIL);
    AppObjDestroy();
}

}  // namespace
