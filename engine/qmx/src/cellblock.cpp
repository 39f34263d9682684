/*
 * Saves and loads the cell service's cells and portals as one tagged, versioned block. Writing
 * puts down the ID list, the cells and the portals in that order, and reading must consume them in
 * the same order. A load gathers everything in a local structure, then swaps the stored IDs for
 * live ones, cells before portals because portals are checked against the cells found. The
 * caller's structure is filled only when every step succeeded; otherwise the load begun on the ID
 * manager is cancelled.
 */
#include "cellblock.h"

#include <cstring>
#include <set>
#include <string>

#include "quillon/critmsg.h"

namespace {

const char kCellBlockTag[] = "Cells";
constexpr sVersionNum kCellBlockVersion = {1, 0};

bool WritePlanes(INxStream* stream, const std::vector<sCellPlane>& planes) {
    bool ok = NxWriteInt32(stream, static_cast<int32_t>(planes.size())) != 0;
    for (const sCellPlane& plane : planes) {
        const float values[4] = {plane.normal.x, plane.normal.y, plane.normal.z, plane.d};
        // The write stands left of && so that it runs even after an earlier failure, while a false
        // result sticks in ok.
        ok = NxWriteFloats(stream, values, 4) && ok;
    }
    return ok;
}

// The counts come from the stream: the lists grow only as far as the stream
// really holds entries.
bool ReadPlanes(INxStream* stream, std::vector<sCellPlane>* planes) {
    int32_t count = 0;
    // A count of zero is valid and leaves the list empty; a negative one is refused.
    if (!NxReadInt32(stream, &count) || count < 0)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        float values[4];
        for (float& value : values)
            if (!NxReadFloat(stream, &value))
                return false;
        sCellPlane plane;
        plane.normal = vec3f(values[0], values[1], values[2]);
        plane.d = values[3];
        planes->push_back(plane);
    }
    return true;
}

// The cells and portals of the block as stored; false when it is cut short.
bool ReadStored(INxStream* stream, sSavedCells* stored) {
    int32_t cells = 0;
    if (!NxReadInt32(stream, &cells) || cells < 0)
        return false;
    for (int32_t i = 0; i < cells; ++i) {
        sSavedCell cell{-1, {}};
        if (!NxReadInt32(stream, &cell.id) || !ReadPlanes(stream, &cell.planes))
            return false;
        stored->cells.push_back(std::move(cell));
    }
    int32_t portals = 0;
    if (!NxReadInt32(stream, &portals) || portals < 0)
        return false;
    for (int32_t i = 0; i < portals; ++i) {
        sSavedPortal portal{{-1, -1}, {}};
        if (!NxReadInt32(stream, &portal.cells[0]) || !NxReadInt32(stream, &portal.cells[1]) ||
            !ReadPlanes(stream, &portal.planes))
            return false;
        stored->portals.push_back(std::move(portal));
    }
    return true;
}

// Maps the stored IDs to live ones; false, after a message, when the block
// names a cell twice or one its list does not hold, or a portal joins a cell
// to itself or to one the block does not hold.
bool MapStored(IIDManager* ids, sSavedCells* saved) {
    // Holds the live IDs of the cells accepted so far, against which the portals are checked
    // below.
    std::set<int32_t> cells;
    for (sSavedCell& cell : saved->cells) {
        // Kept because the next line overwrites cell.id, and the message must name the ID as
        // stored.
        const int32_t stored = cell.id;
        cell.id = ids->MapStoredID(stored);
        // The insert comes last, so only an ID that passed the other tests is recorded. With
        // stored cells 3 and 3, the second insert finds the live ID present and the block is
        // refused.
        if (stored < 0 || !ids->IsLoadedID(cell.id) || !cells.insert(cell.id).second) {
            CriticalMsg(
                ("Cell block is damaged: cell " + std::to_string(stored) + " is not in its ID list or is there twice")
                    .c_str());
            return false;
        }
    }
    for (sSavedPortal& portal : saved->portals) {
        const int32_t a = portal.cells[0], b = portal.cells[1];
        portal.cells[0] = a < 0 ? -1 : ids->MapStoredID(a);
        portal.cells[1] = b < 0 ? -1 : ids->MapStoredID(b);
        // The self-join test compares stored IDs, the membership tests live ones.
        if (a == b || cells.count(portal.cells[0]) == 0 || cells.count(portal.cells[1]) == 0) {
            CriticalMsg(("Cell block is damaged: a portal joins cells " + std::to_string(a) + " and " +
                         std::to_string(b) + ", which it cannot")
                            .c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

bool WriteCellBlock(INxStream* stream, const sSavedCells& saved) {
    sVersionNum version = kCellBlockVersion;
    if (FAILED(stream->OpenBlock(kCellBlockTag, &version)))
        return false;
    // This first count and run of IDs is what the ID manager reads back; the cells follow with a
    // count of their own. One cell 7 with one plane and no portals gives 1, 7, then 1, 7, 1, four
    // floats and 0: 40 bytes.
    bool ok = NxWriteInt32(stream, static_cast<int32_t>(saved.cells.size())) != 0;
    for (const sSavedCell& cell : saved.cells)
        ok = NxWriteInt32(stream, cell.id) && ok;
    ok = NxWriteInt32(stream, static_cast<int32_t>(saved.cells.size())) && ok;
    for (const sSavedCell& cell : saved.cells)
        ok = NxWriteInt32(stream, cell.id) && WritePlanes(stream, cell.planes) && ok;
    ok = NxWriteInt32(stream, static_cast<int32_t>(saved.portals.size())) && ok;
    for (const sSavedPortal& portal : saved.portals)
        ok = NxWriteInt32(stream, portal.cells[0]) && NxWriteInt32(stream, portal.cells[1]) &&
             WritePlanes(stream, portal.planes) && ok;
    // CloseBlock is called before ok is looked at, so the block is closed even after a failed
    // write.
    return SUCCEEDED(stream->CloseBlock()) && ok;
}

eCellBlockRead ReadCellBlock(INxStream* stream, IIDManager* ids, sSavedCells* out) {
    sVersionNum version = kCellBlockVersion;
    if (FAILED(stream->OpenBlock(kCellBlockTag, &version)))
        return eCellBlockRead::kNone;
    // Only the major number decides: 1.5 would be read, 2.0 is refused. This happens before the ID
    // manager reads anything, so there is no load to cancel.
    if (version.major != kCellBlockVersion.major) {
        stream->CloseBlock();
        CriticalMsg(("Cell block of version " + std::to_string(version.major) + "." + std::to_string(version.minor) +
                     " cannot be read: nothing of it is loaded")
                        .c_str());
        return eCellBlockRead::kDamaged;
    }
    sSavedCells saved;
    const bool listRead = SUCCEEDED(ids->Read(stream));
    bool ok = listRead;
    if (ok && !ReadStored(stream, &saved)) {
        CriticalMsg("Cell block is cut short");
        ok = false;
    }
    ok = ok && MapStored(ids, &saved);
    stream->CloseBlock();
    if (!ok) {
        // Cancels only a load whose ID list was read successfully, undoing its effect on the live
        // IDs.
        if (listRead)
            ids->CancelLoad();
        CriticalMsg("Cell block is damaged: nothing of it is loaded");
        return eCellBlockRead::kDamaged;
    }
    *out = std::move(saved);
    return eCellBlockRead::kRead;
}
