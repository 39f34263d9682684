// The fixture of the shell's tests: a fresh application object and
// configuration for every test, the shell's globals reset, and helpers that
// register recording doubles.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quillon/appmember.h"
#include "shell_doubles.h"

class cShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Sets configuration keys: "key" or "key=value".
    void Configure(const std::vector<std::string>& keys);

    // Each registers a double with the application object, which owns it;
    // the pointer stays valid for the test.
    template <class D>
    D* Register(const char* label) {
        D* fake = new D(&m_Calls);
        AppRegisterMember(fake, label, 0x8000);
        return fake;
    }
    // The doubles of everything ShellMain calls.
    void RegisterMainLoopServices();

    cCallLog m_Calls;
    cRecordingConfig* m_pConfig = nullptr;
    cFakeWinApp* m_pWinApp = nullptr;
    cFakeLoopManager* m_pLoopManager = nullptr;
    cFakeNetworking* m_pNetworking = nullptr;
    cFakeEditorApp* m_pEditorApp = nullptr;
    cFakeMUDManager* m_pMUDManager = nullptr;
    cFakeProjectManager* m_pProjectManager = nullptr;

private:
    IConfig* m_pRealConfig = nullptr;
    int m_SavedLevels[cLogChannel::kNumChannels] = {};
};
