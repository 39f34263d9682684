#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Cobrist/Brush.h"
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

std::string MovedSaveFault() {
    IEditorWR* wr = FuzzWorld();
    std::vector<IEditBrush*> brushes = AllBrushes(wr);
    for (IEditBrush* brush : brushes)
        brush->AddRef();
    {
        // What the moves of a world taken with its damage raise is not
        // looked at here: a fragment without its brush, say.
        cCritMsgCapture messages;
        for (IEditBrush* brush : brushes) {
            // A brush the moves before it took away stays away.
            cAutoIPtr<IEditBrush> live(wr->GetBrush(brush->GetID(), nullptr));
            if (live == brush && !HasFlag(brush, kBF_SubResult | kBF_HollowResult))
                brush->Translate(vec3f(0.75f, -0.5f, 0.25f));
        }
    }
    for (IEditBrush* brush : brushes)
        brush->Release();
    const tBytes saved = SaveLevel();
    PersistManager()->ResetAll();
    cCritMsgCapture messages;
    LoadLevel(saved);
    if (messages.Count() > 0)
        return "loading its save raised \"" + messages.Messages()[0].text + "\"";
    return "";
}

void Expect(const std::string& fault, const char* what) {
    if (fault.empty())
        return;
    std::fprintf(stderr, "%s: %s\n", what, fault.c_str());
    std::abort();
}
