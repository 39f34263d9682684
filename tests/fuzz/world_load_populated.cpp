// A save loaded into a world of every kind of brush: taken, the world holds
// together and, its brushes moved and saved, loads again; refused, the
// world's save is byte for byte what it was and everything derived from it
// agrees with it. The world is put back as a level, its cells with it.
#include "fuzz_support.h"
#include "varied_world.h"
#include "world_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tBytes saved = [] {
        BuildVariedWorld(FuzzWorld());
        return SaveBlock();
    }();
    static const tBytes level = SaveLevel();
    if (!LoadBlock(data, size)) {
        if (SaveBlock() != saved)
            Expect("the world's save changed", "a refused load");
        Expect(FuzzWorldFault(kWCP_All), "a refused load");
        return 0;
    }
    Expect(FuzzWorldFault(kWCP_AfterDamagedLoad), "the world taken does not hold together");
    Expect(MovedSaveFault(), "the world taken, moved and saved");
    PersistManager()->ResetAll();
    LoadLevel(level);
    return 0;
}
