// The import of a dumped brush list: whatever the file holds, the world
// holds together afterwards and can be destroyed whole.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "quillon/cmdman.h"
#include "quillon/critmsg.h"
#include "varied_world.h"
#include "world_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzWorld();
    static const std::string path = "/tmp/cobrist-fuzz-brushlist-" + std::to_string(::getpid()) + ".txt";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    {
        cCritMsgCapture messages;
        CmdExecute(("hack_load_quorle_brushes " + path).c_str());
    }
    std::remove(path.c_str());
    Expect(FuzzWorldFault(kWCP_All), "the world after the import does not hold together");
    Expect(DestroyWholeWorld(FuzzWorld()), "the world after the import cannot be destroyed");
    Expect(FuzzWorldFault(kWCP_All), "the world after the import and its destruction");
    PersistManager()->ResetAll();
    return 0;
}
