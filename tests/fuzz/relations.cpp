// The relation section over a world of eight brushes (the first byte picks
// the section's version): taken, every relation has its mirror and names live
// brushes; refused, nothing is taken.
#include "Cobrist/ibrushrel.h"
#include "comtools/apis/ipointer.h"
#include "fuzz_support.h"
#include "quillon/appobj.h"
#include "quillon/critmsg.h"
#include "world_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool made = [] {
        for (int i = 0; i < 8; ++i)
            cAutoIPtr<IEditBrush>(FuzzWorld()->CreateBrush(kEBT_Solid, 0));
        return true;
    }();
    (void)made;
    if (size < 1)
        return 0;
    cAutoIPtr<IBrushRel> relations(AppGetObj<IBrushRel>(IID_IBrushRel));
    cAutoIPtr<INxBufStream> stream(StreamOfBytes(tBytes(data + 1, data + size)));
    cCritMsgCapture messages;
    const HRESULT result = relations->Load(stream, data[0] % 10);
    // Relations taken from damaged bytes need not fit the brushes' flags.
    Expect(FuzzWorldFault(kWCP_AfterDamagedLoad), "the relations taken do not hold together");
    if (FAILED(result)) {
        cAutoIPtr<INxBufStream> saved(CreateEmptyNxBufStream(0, 64));
        relations->Save(saved);
        if (saved->GetSize() != 4)
            Expect("relations were taken", "a refused relation section");
    }
    relations->Clear();
    return 0;
}
