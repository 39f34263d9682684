#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "cobrist_world.h"
#include "comtools/apis/ipointer.h"
#include "quillon/critmsg.h"
#include "world_check.h"

namespace {

struct sFuzzWorld {
    cCobristWorld world;
    cWorldCheck check{world.WR()};
};

sFuzzWorld& TheWorld() {
    static sFuzzWorld* world = new sFuzzWorld;
    return *world;
}

}  // namespace

IEditorWR* FuzzWorld() { return TheWorld().world.WR(); }

std::string FuzzWorldFault(unsigned parts) { return TheWorld().check.Check(parts); }

tBytes SaveBlock() {
    return BytesWritten([](INxStream* s) { BrushPersistClient()->Save(0, s); });
}

bool LoadBlock(const uint8_t* data, size_t size) {
    cAutoIPtr<INxBufStream> stream(StreamOfBytes(tBytes(data, data + size)));
    cCritMsgCapture messages;
    BrushPersistClient()->Load(0, stream);
    BrushPersistClient()->PostLoad(0);
    for (const sCritMsgRecord& message : messages.Messages())
        if (message.text.find("nothing of it is loaded") != std::string::npos ||
            message.text.find("No readable Cobrist block") != std::string::npos)
            return false;
    return true;
}

void Expect(const std::string& fault, const char* what) {
    if (fault.empty())
        return;
    std::fprintf(stderr, "%s: %s\n", what, fault.c_str());
    std::abort();
}
