// The material block of a solid brush: taken, it is written again and reads
// back into a fresh manager as the same bytes.
#include "Cobrist/ibrushmat.h"
#include "comtools/apis/ipointer.h"
#include "fuzz_support.h"
#include "quillon/critmsg.h"

namespace {

tBytes Written(IBrushMaterialManager* materials) {
    return BytesWritten([materials](INxStream* s) { materials->Write(s); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzWorld();
    cCritMsgCapture messages;
    cAutoIPtr<IBrushMaterialManager> materials(CreateBrushMaterialManager());
    cAutoIPtr<INxBufStream> stream(StreamOfBytes(tBytes(data, data + size)));
    if (FAILED(materials->Read(stream, 8)))
        return 0;
    const tBytes written = Written(materials);
    cAutoIPtr<IBrushMaterialManager> again(CreateBrushMaterialManager());
    cAutoIPtr<INxBufStream> back(StreamOfBytes(written));
    if (FAILED(again->Read(back, 8)) || Written(again) != written)
        Expect("the block written does not read back the same", "a material block taken");
    return 0;
}
