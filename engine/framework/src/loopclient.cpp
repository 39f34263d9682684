/*
 * Builds a loop client that carries only a name and hands it to the loop manager found through the
 * application object. Without a manager the call ends in E_FAIL before any client is made.
 */
#include "framework/loopclient.h"

#include <cstring>

#include "comtools/apis/ipointer.h"
#include "quillon/appobj.h"

cNamedLoopClient::cNamedLoopClient(const char* name) {
    // The descriptor starts zeroed, so a shorter name stays terminated; one that fills the array
    // has no terminator and must be read with a length limit.
    std::memcpy(m_Desc.name, name, strnlen(name, sizeof(m_Desc.name)));
}

HRESULT LoopAddNamedClient(const char* name) {
    cAutoIPtr<ILoopManager> pLoopManager(AppGetObj<ILoopManager>(IID_ILoopManager));
    if (pLoopManager == nullptr)
        return E_FAIL;
    cAutoIPtr<ILoopClient> pClient(new cNamedLoopClient(name));
    return pLoopManager->AddClient(pClient);
}
