/*
 * Gives a test a new application object and a configuration whose Finish is recorded, then undoes
 * both and restores the log levels. TearDown works through the globals in a fixed order, because
 * g_pConfig points at a wrapper that holds the real configuration without owning it.
 */
#include "shell_fixture.h"

#include "quillon/appobj.h"
#include "quillon/creationtrace.h"
#include "quillon/misc.h"
#include "vrkshell.h"
#include "vrksimmode.h"

void cShellTest::SetUp() {
    // Channel levels are global to the process, so a test that changes them would otherwise affect
    // what later tests log.
    for (int i = 0; i < cLogChannel::kNumChannels; ++i)
        m_SavedLevels[i] = cLogChannel::gm_Channels[i].m_Level;
    g_fZentorMode = g_fMUDMode = g_fEditorMode = 0;
    g_fSimModeRegistered = 0;
    EngineClearCreationTrace();
    AppObjCreate();
    ConfigCreate(cFileSpec(""));
    m_pRealConfig = g_pConfig;
    m_pConfig = new cRecordingConfig(m_pRealConfig, &m_Calls);
    g_pConfig = m_pConfig;
}

void cShellTest::TearDown() {
    AppObjDestroy();
    // The real object must be back in g_pConfig before the wrapper is released, so that
    // ConfigDestroy does not meet a dangling pointer.
    g_pConfig = m_pRealConfig;
    m_pConfig->Release();
    ConfigDestroy();
    if (!g_pRand == 0) {
        g_pRand->Release();
        g_pRand = nullptr;
    }
    for (int i = 0; i < cLogChannel::kNumChannels; ++i)
        cLogChannel::gm_Channels[i].m_Level = m_SavedLevels[i];
}

void cShellTest::Configure(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
        // Splits at the first '=': "mud=x" sets mud to "x", and "a=b=c" sets a to "b=c". Without
        // '=' the value is null, while "key=" gives an empty string.
        const size_t eq = key.find('=');
        if (eq == std::string::npos)
            g_pConfig->Set(key.c_str(), nullptr);
        else
            g_pConfig->Set(key.substr(0, eq).c_str(), key.substr(eq + 1).c_str());
    }
}

void cShellTest::RegisterMainLoopServices() {
    m_pWinApp = Register<cFakeWinApp>("Fake WinApp");
    m_pLoopManager = Register<cFakeLoopManager>("Fake Loop Manager");
    m_pNetworking = Register<cFakeNetworking>("Fake Networking");
    m_pEditorApp = Register<cFakeEditorApp>("Fake Editor App");
    m_pMUDManager = Register<cFakeMUDManager>("Fake MUD Manager");
    m_pProjectManager = Register<cFakeProjectManager>("Fake Project Manager");
}
