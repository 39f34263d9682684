// Support for the undo tests: an image of the world to compare before and
// after undo and redo, and one user action.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Cobrist/ieditwr.h"
#include "editor/undo.h"

// What a save of the world holds, as a comparable value.
//
// Fragments and hollow walls are made again by the CSG runs that undo and
// redo start, with the IDs the brush ID manager issues at that time. They are
// therefore compared by content (their records without the ID, the brushes
// they name named by content too), and so are the relations that name them;
// every other brush is compared by its edit space, its ID and its whole
// record. The tables that follow the IDs (the edit spaces' brush trees, the
// relation table, the used-ID list) may then order derived brushes
// differently in the saved bytes, which is why the comparison is made brush
// by brush.
//
// Without `derived`, the image holds the user's own state only: the other
// brushes' records without the marks that CSG runs set (kBF_HasSubResults,
// kBF_CSGChanged), the restrictions, and the group table; nothing drawn.
//
// An object brush's frame is its object's, which the image holds beside the
// brush's record.
//
// The cells of Qmx brushes are made again by every geometry change, with the
// IDs the cell service issues then: a Qmx brush's record is compared without
// its cell ID, and the cell service by content: the planes of the cell each
// brush names, the portals as the unordered pair of brushes they join with
// their planes, and the cells no brush names.
// The portals of the cell service, each as the pair of Qmx brushes it joins
// ("lower higher" by brush ID, "orphan" for a cell no brush names) and its
// planes. A portal's planes are computed from the one of its brushes whose
// cell was made last, so their rounding depends on that order: two lists are
// equal when their portals match in pairs and planes, up to rounding, in any
// order.
struct sPortalImage {
    std::string brushes;
    std::vector<std::array<float, 4>> planes;  // normal, d
};
struct sPortalsImage {
    std::vector<sPortalImage> portals;
    bool operator==(const sPortalsImage& other) const;
};

struct sWorldImage {
    std::map<std::pair<int32_t, int32_t>, std::string> primaries;  // (space, ID) -> record
    std::multiset<std::string> derived;                            // records without the ID
    std::multiset<std::string> relations;                          // "from kind to"
    std::set<int32_t> groups;                                      // group IDs of the group table
    std::map<int32_t, std::string> cells;                          // Qmx brush ID -> its cell's planes
    sPortalsImage portals;
    // Object brush ID -> the object it stands for: whether it exists, its
    // name, position, facing and scale, and whether the map finds the brush
    // under it.
    std::map<int32_t, std::string> objects;
    // What the renderer worlds draw: one "space material: corners" entry for
    // each triangle.
    std::multiset<std::string> drawn;
    int32_t orphanCells = 0;  // cells that no brush names

    bool operator==(const sWorldImage& other) const = default;
};

sWorldImage TakeWorldImage(IEditorWR* wr, bool derived = true);
// The triangles the renderer worlds of the edit spaces hold, as in
// sWorldImage::drawn.
std::multiset<std::string> DrawnTriangles(IEditorWR* wr);
// A summary for the messages of failed comparisons.
void PrintTo(const sWorldImage& image, std::ostream* out);
// A readable account of what differs, for test messages.
std::string DescribeDifference(const sWorldImage& expected, const sWorldImage& actual);

// The save of the brush database's persistence client, into memory.
std::vector<uint8_t> SaveIntoMemory();

// Runs `edit` as one user action of the undo list.
template <class F>
void AsOneAction(IUndoManager* undo, F edit) {
    undo->BeginAction(kURT_Undo);
    edit();
    undo->EndAction(kURT_Undo);
}
