// One brush record of each type, read as an edit space loads it (the first
// byte picks the type, the second the record version), then taken back out:
// the world is as before, everything derived from it included.
#include "Cobrist/EditSpace.h"
#include "comtools/apis/ipointer.h"
#include "fuzz_support.h"
#include "quillon/critmsg.h"
#include "world_check.h"

namespace {

constexpr eEditBrushType kTypes[] = {kEBT_Solid, kEBT_Qmx, kEBT_Object, kEBT_Group};
constexpr int32_t kVersions[] = {1, 2, 3, 4, 5, 6, 7, 8, 0xFFFF};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tBytes before = [] {
        cAutoIPtr<IEditBrush> brush(FuzzWorld()->CreateBrush(kEBT_Solid, 0));
        return SaveBlock();
    }();
    if (size < 2)
        return 0;
    const eEditBrushType type = kTypes[data[0] % 4];
    const int32_t version = kVersions[data[1] % 9];
    cAutoIPtr<INxBufStream> stream(StreamOfBytes(tBytes(data + 2, data + size)));
    auto* space = static_cast<cEditSpace*>(FuzzWorld()->AccessEditSpace(0));
    cCritMsgCapture messages;
    if (cEditBrush* brush = space->StageBrush(type, stream, version))
        space->UnstageBrush(brush);
    if (SaveBlock() != before)
        Expect("the world's save changed", "a brush record read and taken back");
    Expect(FuzzWorldFault(kWCP_All), "a brush record read and taken back");
    return 0;
}
