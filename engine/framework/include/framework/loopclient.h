// A loop client of the engine that does nothing but exist under its name.
#pragma once

#include "comtools/apis/objmodel.h"
#include "framework/loop.h"

class cNamedLoopClient final : public cCTSAO1<ILoopClient, &IID_ILoopClient> {
public:
    explicit cNamedLoopClient(const char* name);

    const sLoopClientDesc* GetDescription() override { return &m_Desc; }
    void SetContext(int32_t) override {}
    int WantsMessage(int32_t) override { return 1; }
    void OnNotify(int32_t, int32_t) override {}
    void ReceiveMessage(int32_t, int32_t) override {}

private:
    sLoopClientDesc m_Desc{};
};

// Adds a new client of that name to the loop manager, if there is one.
HRESULT LoopAddNamedClient(const char* name);
