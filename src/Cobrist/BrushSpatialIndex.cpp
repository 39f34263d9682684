#include "Cobrist/BrushSpatialIndex.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "Cobrist/Brush.h"
#include "cpptools/apis/hshpptem.h"
#include "cpptools/apis/vecinl.h"

namespace {

// The edge of a cube of the finest grid, as the brush mesh manager's cubes.
constexpr float kCellSize = 8.0f;
// Added to every filed radius, so that a brush whose vertices shift a
// little without a notification (a snapped list dropped, say) stays found.
constexpr float kMargin = 1.0f;
// Spheres reaching beyond this are not placed on the grids.
constexpr float kMaxCoordinate = 1.0e8f;
constexpr int kTableSizeHint = 101;
constexpr int kOffGrid = cBrushSpatialIndex::kLevels;

// The edge of a cube of each level, twice that of the level below, and its
// reciprocal: powers of two, so that multiplying by the reciprocal divides
// exactly.
struct sLevelSizes {
    float size[cBrushSpatialIndex::kLevels + 1];
    float perCell[cBrushSpatialIndex::kLevels + 1];
};
constexpr sLevelSizes kLevelSizes = [] {
    sLevelSizes sizes{};
    float size = kCellSize;
    for (int k = 0; k <= cBrushSpatialIndex::kLevels; ++k, size *= 2.0f) {
        sizes.size[k] = size;
        sizes.perCell[k] = 1.0f / size;
    }
    return sizes;
}();

float CellSize(int level) { return kLevelSizes.size[level]; }

// The cube of a coordinate, given the reciprocal of the cube's edge. On the
// grids the quotient lies well within 32 bits: its floor is the truncation,
// one less where that cut a fraction off below zero.
int32_t CellOf(float v, float perCell) {
    const float q = v * perCell;
    const auto t = static_cast<int32_t>(q);
    return t - (static_cast<float>(t) > q ? 1 : 0);
}

bool Finite(const vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool OnGrid(const vec3f& centre, float radius) {
    if (!Finite(centre) || !std::isfinite(radius) || radius < 0.0f)
        return false;
    for (int k = 0; k < 3; ++k)
        if (std::fabs(centre[k]) + radius > kMaxCoordinate)
            return false;
    return true;
}

// The cubes of the level that the sphere's bounding box touches.
void CellRange(int level, const vec3f& centre, float radius, sBrushIndexCell* lo, sBrushIndexCell* hi) {
    const float perCell = kLevelSizes.perCell[level];
    *lo = {level, CellOf(centre.x - radius, perCell), CellOf(centre.y - radius, perCell),
           CellOf(centre.z - radius, perCell)};
    *hi = {level, CellOf(centre.x + radius, perCell), CellOf(centre.y + radius, perCell),
           CellOf(centre.z + radius, perCell)};
}

// Counted in double because a wide search overflows integers: a radius of 1.0e8 around the origin
// spans 25,000,001 finest cubes per axis, about 1.6e22 in all.
double CellCount(const sBrushIndexCell& lo, const sBrushIndexCell& hi) {
    return (static_cast<double>(hi.x) - lo.x + 1) * (static_cast<double>(hi.y) - lo.y + 1) *
           (static_cast<double>(hi.z) - lo.z + 1);
}

bool SameCell(const sBrushIndexCell& a, const sBrushIndexCell& b) {
    return a.level == b.level && a.x == b.x && a.y == b.y && a.z == b.z;
}

// Both corners are included, so equal corners give one visit.
template <class Visit>
void ForEachCell(const sBrushIndexCell& lo, const sBrushIndexCell& hi, Visit visit) {
    for (int32_t x = lo.x; x <= hi.x; ++x)
        for (int32_t y = lo.y; y <= hi.y; ++y)
            for (int32_t z = lo.z; z <= hi.z; ++z)
                visit(sBrushIndexCell{lo.level, x, y, z});
}

// An epoch no index has had yet.
uint64_t NewEpoch() {
    static std::atomic<uint64_t> s_Last{0};
    return ++s_Last;
}

}  // namespace

cBrushSpatialIndex::cBrushSpatialIndex() : m_Epoch(NewEpoch()), m_Cells(kTableSizeHint) {}

cBrushSpatialIndex::sEntry* cBrushSpatialIndex::EntryOf(IEditBrush* brush) const {
    const sBrushIndexPlace& place = AsEditBrush(brush)->m_IndexPlace;
    return place.epoch == m_Epoch ? place.entry : nullptr;
}

cBrushSpatialIndex::~cBrushSpatialIndex() { Clear(); }

void cBrushSpatialIndex::Place(sEntry* entry) {
    entry->centre = entry->pBrush->GetCenter();
    entry->radius = entry->pBrush->GetRadius() + kMargin;
    // Set first, so that every early way out leaves the entry off the grids. In that case hi is
    // not filled in and must not be read.
    entry->lo.level = kOffGrid;
    if (!OnGrid(entry->centre, entry->radius))
        return;
    // A brush of radius 5 is filed with 6; its width of 12 is more than 8 but fits 16, so it goes
    // to level 1. Widths above 8 * 2^23 find no level and stay off the grids.
    int level = 0;
    while (level < kOffGrid && CellSize(level) < 2.0f * entry->radius)
        ++level;
    if (level < kOffGrid)
        CellRange(level, entry->centre, entry->radius, &entry->lo, &entry->hi);
}

void cBrushSpatialIndex::File(sEntry* entry) {
    cEntryList& list = m_Levels[entry->lo.level];
    entry->slot = list.Size();
    list.Append(entry);
    if (entry->lo.level == kOffGrid)
        return;
    ForEachCell(entry->lo, entry->hi, [&](const sBrushIndexCell& cell) {
        sFiledCube& filed = m_Filed[FiledSlot(cell)];
        if (filed.list == nullptr || !SameCell(filed.cell, cell)) {
            sCubeList* cellList = nullptr;
            if (!m_Cells.Lookup(cell, &cellList)) {
                cellList = new sCubeList;
                m_Cells.Insert(cell, cellList);
            }
            filed = {cell, cellList};
        }
        filed.list->Append(entry);
    });
}

void cBrushSpatialIndex::Unfile(sEntry* entry) {
    cEntryList& list = m_Levels[entry->lo.level];
    sEntry* last = list[list.Size() - 1];
    list[entry->slot] = last;
    last->slot = entry->slot;
    list.SetSize(list.Size() - 1);
    if (entry->lo.level == kOffGrid)
        return;
    ForEachCell(entry->lo, entry->hi, [&](const sBrushIndexCell& cell) {
        sCubeList* cellList = nullptr;
        if (!m_Cells.Lookup(cell, &cellList))
            return;
        // A cube holds a handful of brushes of its own size.
        for (unsigned i = 0; i < cellList->Size(); ++i) {
            if ((*cellList)[i] == entry) {
                cellList->FastDeleteItem(i);
                break;
            }
        }
        if (cellList->Size() == 0) {
            m_Cells.Delete(cell);
            delete cellList;
            sFiledCube& filed = m_Filed[FiledSlot(cell)];
            if (filed.list == cellList)
                filed.list = nullptr;
        }
    });
}

void cBrushSpatialIndex::Insert(IEditBrush* brush) {
    if (EntryOf(brush) != nullptr) {
        Refresh(brush);
        return;
    }
    auto* entry = new sEntry{{}, brush, vec3f(), 0.0f, {}, {}, 0, 0};
    Place(entry);
    File(entry);
    sBrushIndexPlace& place = AsEditBrush(brush)->m_IndexPlace;
    place.entry = entry;
    place.epoch = m_Epoch;
    place.centre = entry->centre;
    place.radius = entry->radius;
    ++m_Count;
}

void cBrushSpatialIndex::Remove(IEditBrush* brush) {
    sEntry* entry = EntryOf(brush);
    if (entry == nullptr)
        return;
    Unfile(entry);
    AsEditBrush(brush)->m_IndexPlace.entry = nullptr;
    --m_Count;
    delete entry;
}

void cBrushSpatialIndex::Refresh(IEditBrush* brush) {
    sBrushIndexPlace& place = AsEditBrush(brush)->m_IndexPlace;
    sEntry* entry = EntryOf(brush);
    if (entry == nullptr)
        return;
    // The very same sphere (bit for bit) lies in the same cells, as a load
    // that derives what its record held finds.
    const vec3f centre = brush->GetCenter();
    const float radius = brush->GetRadius() + kMargin;
    if (std::memcmp(&centre, &place.centre, sizeof centre) == 0 &&
        std::memcmp(&radius, &place.radius, sizeof radius) == 0)
        return;
    sEntry moved = *entry;
    Place(&moved);
    place.centre = moved.centre;
    place.radius = moved.radius;
    // Within the same cubes only the sphere changes.
    if (SameCell(moved.lo, entry->lo) && (moved.lo.level == kOffGrid || SameCell(moved.hi, entry->hi))) {
        entry->centre = moved.centre;
        entry->radius = moved.radius;
        return;
    }
    Unfile(entry);
    *entry = moved;
    File(entry);
}

// The brushes keep their places: with the new epoch they name nothing here.
void cBrushSpatialIndex::Clear() {
    for (cEntryList& list : m_Levels) {
        for (unsigned i = 0; i < list.Size(); ++i)
            delete list[i];
        list.SetSize(0);
    }
    for (auto iter = m_Cells.Iter(); !iter.Done(); iter.Next())
        delete iter.Value();
    m_Cells.Clear(kTableSizeHint);
    for (sFiledCube& filed : m_Filed)
        filed.list = nullptr;
    m_Count = 0;
    m_Epoch = NewEpoch();
}

bool cBrushSpatialIndex::Meets(const sEntry& entry, const vec3f& centre, float radius) {
    const float reach = entry.radius + radius;
    // Touching spheres count: a filed radius of 3 and a search radius of 2 meet at a distance of
    // 5, as 25 <= 25.
    return DistSq(entry.centre, centre) <= reach * reach;
}

void cBrushSpatialIndex::FindNear(const vec3f& centre, float radius, cDynArray<IEditBrush*>& out) {
    // What the caller already had in out stays in front and unsorted.
    const unsigned start = out.Size();
    ++m_Stamp;
    for (int level = 0; level <= kOffGrid; ++level)
        if (m_Levels[level].Size() > 0)
            CollectLevel(level, centre, radius, out);
    IEditBrush** first = out.AsPointer();
    std::sort(first + start, first + out.Size(), [](IEditBrush* a, IEditBrush* b) { return a->GetID() < b->GetID(); });
}

void cBrushSpatialIndex::CollectLevel(int level, const vec3f& centre, float radius, cDynArray<IEditBrush*>& out) {
    const cEntryList& entries = m_Levels[level];
    sBrushIndexCell lo{}, hi{};
    if (level < kOffGrid && OnGrid(centre, radius))
        CellRange(level, centre, radius, &lo, &hi);
    // Off the grids, or where the search would visit more cubes than the
    // level has brushes, the level's brushes are walked instead.
    if (level == kOffGrid || !OnGrid(centre, radius) || CellCount(lo, hi) > entries.Size()) {
        for (unsigned i = 0; i < entries.Size(); ++i)
            if (Meets(*entries[i], centre, radius))
                out.Append(entries[i]->pBrush);
        return;
    }
    ForEachCell(lo, hi, [&](const sBrushIndexCell& cell) {
        sCubeList* list = nullptr;
        if (!m_Cells.Lookup(cell, &list))
            return;
        for (unsigned i = 0; i < list->Size(); ++i) {
            sEntry* entry = (*list)[i];
            if (entry->stamp == m_Stamp)
                continue;
            entry->stamp = m_Stamp;
            if (Meets(*entry, centre, radius))
                out.Append(entry->pBrush);
        }
    });
}
