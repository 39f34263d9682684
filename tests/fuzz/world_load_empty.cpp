// A save loaded into an empty world: taken, the world holds together, its
// brushes moved and saved it loads again, and it can be destroyed whole;
// refused, the world stays empty, its ID managers and cells included.
#include "fuzz_support.h"
#include "varied_world.h"
#include "world_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzWorld();
    static const tBytes empty = SaveBlock();
    if (LoadBlock(data, size)) {
        Expect(FuzzWorldFault(kWCP_AfterDamagedLoad), "the world taken does not hold together");
        Expect(MovedSaveFault(), "the world taken, moved and saved");
        Expect(DestroyWholeWorld(FuzzWorld()), "the world taken cannot be destroyed");
        Expect(FuzzWorldFault(kWCP_All), "the world taken and destroyed");
    } else {
        if (SaveBlock() != empty)
            Expect("the empty world's save changed", "a refused load");
        Expect(FuzzWorldFault(kWCP_All), "a refused load");
    }
    PersistManager()->ResetAll();
    return 0;
}
