// A save loaded into an empty world: taken, the world holds together and can
// be destroyed whole; refused, the world stays empty.
#include "fuzz_support.h"
#include "varied_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzWorld();
    static const tBytes empty = SaveBlock();
    if (LoadBlock(data, size)) {
        Expect(WorldFault(FuzzWorld()), "the world taken does not hold together");
        Expect(DestroyWholeWorld(FuzzWorld()), "the world taken cannot be destroyed");
    } else if (SaveBlock() != empty) {
        Expect("the empty world's save changed", "a refused load");
    }
    BrushPersistClient()->Reset(0);
    return 0;
}
