#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Cobrist/Brush.h"
#include "Cobrist/WorldExtent.h"
#include "Cobrist/ibrushgrp.h"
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
    // Load and PostLoad yield no result here, so a refusal is recognised by the wording of the
    // captured messages; changing either text in the loader would make a refused load count as
    // taken.
    for (const sCritMsgRecord& message : messages.Messages())
        if (message.text.find("nothing of it is loaded") != std::string::npos ||
            message.text.find("No readable Cobrist block") != std::string::npos)
            return false;
    return true;
}

namespace {

bool IsEdgeRefusal(const cCritMsgCapture& messages) {
    return messages.Count() == 1 && messages.Messages()[0].text.find("outside the world") != std::string::npos;
}

// Whether a vertex of the brush, or of a member of the group, lies beyond
// the world: a load takes such a brush (of a level saved before the world
// had its edge) within the reach, and no move may take it further out.
bool LiesBeyondTheWorld(IEditBrush* brush) {
    std::vector<IEditBrush*> shapes{brush};
    cAutoIPtr<IBrushGroup> group(QueryInterfacePtr<IBrushGroup>(brush, IID_IBrushGroup));
    for (int32_t m = 0; group != nullptr && m < group->GetNumBrushes(); ++m)
        shapes.push_back(group->AccessBrush(m));
    if (group != nullptr)
        shapes.erase(shapes.begin());  // the box is not held to the world
    cDynClassArray<vec3f> vertices;
    for (IEditBrush* shape : shapes) {
        shape->GetVertices(vertices);
        for (unsigned i = 0; i < vertices.Size(); ++i)
            if (!IsWithin(vertices[i], eWorldBound::kWorld))
                return true;
    }
    return false;
}

// Moves the brush by `step` or, when the world's edge refuses that, by the
// opposite step: a brush of the world has room on one side along each axis
// (but one that spans the world). The first message of a move that is not
// such a refusal, or of both, is the fault; for a brush beyond the world the
// edge may refuse both.
std::string MoveWithin(IEditBrush* brush, const vec3f& step, bool beyond) {
    cCritMsgCapture messages;
    if (SUCCEEDED(brush->Translate(step)) && messages.Count() == 0)
        return "";
    if (IsEdgeRefusal(messages)) {
        messages.Clear();
        if ((SUCCEEDED(brush->Translate(-step)) && messages.Count() == 0) || (beyond && IsEdgeRefusal(messages)))
            return "";
    }
    return messages.Count() > 0 ? messages.Messages()[0].text : "a move failed without a word";
}

}  // namespace

std::string MovedSaveFault() {
    IEditorWR* wr = FuzzWorld();
    std::vector<IEditBrush*> brushes = AllBrushes(wr);
    for (IEditBrush* brush : brushes)
        brush->AddRef();
    std::string fault;
    for (IEditBrush* brush : brushes) {
        // A brush the moves before it took away stays away.
        cAutoIPtr<IEditBrush> live(wr->GetBrush(brush->GetID(), nullptr));
        if (live != brush || HasFlag(brush, kBF_SubResult | kBF_HollowResult))
            continue;
        const bool beyond = LiesBeyondTheWorld(brush);
        for (const vec3f& step : {vec3f(0.75f, 0, 0), vec3f(0, -0.5f, 0), vec3f(0, 0, 0.25f)})
            if (fault.empty() && !(fault = MoveWithin(brush, step, beyond)).empty())
                fault = "moving brush " + std::to_string(brush->GetID()) + " raised \"" + fault + "\"";
    }
    for (IEditBrush* brush : brushes)
        brush->Release();
    if (!fault.empty())
        return fault;
    // Every whole brush moved, the CSG made every fragment and wall anew.
    const std::string moved = FuzzWorldFault(kWCP_All);
    if (!moved.empty())
        return "the moved world does not hold together: " + moved;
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
