// The block in which the cell service keeps its cells and portals with the
// level: the IDs of its cells (as ID managers store theirs), then each cell
// (ID, planes), then each portal (the IDs of its two cells, planes). Every
// count and ID is an int32, every plane four floats (normal, d).
#pragma once

#include <cstdint>
#include <vector>

#include "qmx/conwr.h"
#include "quillon/idman.h"
#include "quillon/nxstream.h"

struct sSavedCell {
    int32_t id;
    std::vector<sCellPlane> planes;
};

struct sSavedPortal {
    int32_t cells[2];
    std::vector<sCellPlane> planes;
};

struct sSavedCells {
    std::vector<sSavedCell> cells;  // ascending by ID
    std::vector<sSavedPortal> portals;
};

// Writes the block; false when a write fell short.
bool WriteCellBlock(INxStream* stream, const sSavedCells& saved);

// What ReadCellBlock found.
enum class eCellBlockRead {
    kNone,     // the stream holds no cell block here: nothing was read
    kDamaged,  // the block was refused, with a message; the IDs are as they were
    kRead,     // `out` holds the cells and portals under their live IDs
};

// Reads a block from the stream's position. The cell IDs go through `ids`:
// it reads the block's ID list (whose mapping the load's end closes) and
// every stored ID is mapped to the live one. The block is refused whole when
// it is cut short, names a cell twice or one its list does not hold, or
// joins a cell to itself or to one the block does not hold.
eCellBlockRead ReadCellBlock(INxStream* stream, IIDManager* ids, sSavedCells* out);
