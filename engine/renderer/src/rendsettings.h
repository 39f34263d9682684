// Settings that the renderer world manager shares with the worlds it makes.
#pragma once

#include <cstdint>

struct sRendSettings {
    // Capacity, in triangles, of meshes made from now on.
    int32_t meshCapacity;
};
