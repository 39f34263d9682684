#include "Cobrist/BrushSpatialIndex.h"

#include <algorithm>
#include <cmath>

#include "cpptools/apis/hshpptem.h"
#include "cpptools/apis/vecinl.h"

namespace {

// The edge of a grid cube, as the brush mesh manager's cubes.
constexpr float kCellSize = 8.0f;
// Added to every filed radius, so that a brush whose vertices shift a
// little without a notification (a snapped list dropped, say) stays found.
constexpr float kMargin = 1.0f;
// A brush that would cover more cubes than this is kept in a list of its own
// that every search looks through.
constexpr double kMaxCellsPerBrush = 64.0;
// Spheres reaching beyond this are not placed on the grid either.
constexpr float kMaxCoordinate = 1.0e8f;
constexpr int kTableSizeHint = 101;

int32_t CellOf(float v) { return static_cast<int32_t>(std::floor(v / kCellSize)); }

bool Finite(const vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The cubes that the sphere's bounding box touches, or false when they are
// too many or cannot be named.
bool CellRange(const vec3f& centre, float radius, double maxCells, sBrushIndexCell* lo, sBrushIndexCell* hi) {
    if (!Finite(centre) || !std::isfinite(radius) || radius < 0.0f)
        return false;
    for (int k = 0; k < 3; ++k)
        if (std::fabs(centre[k]) + radius > kMaxCoordinate)
            return false;
    *lo = {CellOf(centre.x - radius), CellOf(centre.y - radius), CellOf(centre.z - radius)};
    *hi = {CellOf(centre.x + radius), CellOf(centre.y + radius), CellOf(centre.z + radius)};
    const double cells = (static_cast<double>(hi->x) - lo->x + 1) * (static_cast<double>(hi->y) - lo->y + 1) *
                         (static_cast<double>(hi->z) - lo->z + 1);
    return cells <= maxCells;
}

bool SameRange(const sBrushIndexCell& a, const sBrushIndexCell& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

template <class Visit>
void ForEachCell(const sBrushIndexCell& lo, const sBrushIndexCell& hi, Visit visit) {
    for (int32_t x = lo.x; x <= hi.x; ++x)
        for (int32_t y = lo.y; y <= hi.y; ++y)
            for (int32_t z = lo.z; z <= hi.z; ++z)
                visit(sBrushIndexCell{x, y, z});
}

}  // namespace

cBrushSpatialIndex::cBrushSpatialIndex() : m_Entries(kTableSizeHint), m_Cells(kTableSizeHint) {}

cBrushSpatialIndex::~cBrushSpatialIndex() { Clear(); }

void cBrushSpatialIndex::Place(sEntry* entry) {
    entry->centre = entry->pBrush->GetCenter();
    entry->radius = entry->pBrush->GetRadius() + kMargin;
    entry->large = !CellRange(entry->centre, entry->radius, kMaxCellsPerBrush, &entry->lo, &entry->hi);
}

void cBrushSpatialIndex::File(sEntry* entry) {
    if (entry->large) {
        m_Large.Append(entry);
        return;
    }
    ForEachCell(entry->lo, entry->hi, [&](const sBrushIndexCell& cell) {
        cEntryList* list = nullptr;
        if (!m_Cells.Lookup(cell, &list)) {
            list = new cEntryList;
            m_Cells.Insert(cell, list);
        }
        list->Append(entry);
    });
}

void cBrushSpatialIndex::Unfile(sEntry* entry) {
    auto drop = [entry](cEntryList& list) {
        for (unsigned i = 0; i < list.Size(); ++i) {
            if (list[i] == entry) {
                list.FastDeleteItem(i);
                return;
            }
        }
    };
    if (entry->large) {
        drop(m_Large);
        return;
    }
    ForEachCell(entry->lo, entry->hi, [&](const sBrushIndexCell& cell) {
        cEntryList* list = nullptr;
        if (!m_Cells.Lookup(cell, &list))
            return;
        drop(*list);
        if (list->Size() == 0) {
            m_Cells.Delete(cell);
            delete list;
        }
    });
}

void cBrushSpatialIndex::Insert(IEditBrush* brush) {
    if (m_Entries.HasKey(brush->GetID())) {
        Refresh(brush);
        return;
    }
    auto* entry = new sEntry{brush, vec3f(), 0.0f, {}, {}, true, 0};
    Place(entry);
    File(entry);
    m_Entries.Insert(brush->GetID(), entry);
}

void cBrushSpatialIndex::Remove(IEditBrush* brush) {
    sEntry* entry = nullptr;
    if (!m_Entries.Lookup(brush->GetID(), &entry) || entry->pBrush != brush)
        return;
    Unfile(entry);
    m_Entries.Delete(brush->GetID());
    delete entry;
}

void cBrushSpatialIndex::Refresh(IEditBrush* brush) {
    sEntry* entry = nullptr;
    if (!m_Entries.Lookup(brush->GetID(), &entry) || entry->pBrush != brush)
        return;
    sEntry moved = *entry;
    Place(&moved);
    // Within the same cubes only the sphere changes.
    if (moved.large == entry->large && (moved.large || (SameRange(moved.lo, entry->lo) && SameRange(moved.hi, entry->hi)))) {
        entry->centre = moved.centre;
        entry->radius = moved.radius;
        return;
    }
    Unfile(entry);
    *entry = moved;
    File(entry);
}

void cBrushSpatialIndex::Clear() {
    for (auto iter = m_Entries.Iter(); !iter.Done(); iter.Next())
        delete iter.Value();
    for (auto iter = m_Cells.Iter(); !iter.Done(); iter.Next())
        delete iter.Value();
    m_Entries.Clear(kTableSizeHint);
    m_Cells.Clear(kTableSizeHint);
    m_Large.SetSize(0);
}

bool cBrushSpatialIndex::Meets(const sEntry& entry, const vec3f& centre, float radius) {
    const float reach = entry.radius + radius;
    return DistSq(entry.centre, centre) <= reach * reach;
}

void cBrushSpatialIndex::FindNear(const vec3f& centre, float radius, cDynArray<IEditBrush*>& out) {
    const unsigned start = out.Size();
    Collect(centre, radius, out);
    IEditBrush** first = out.AsPointer();
    std::sort(first + start, first + out.Size(), [](IEditBrush* a, IEditBrush* b) { return a->GetID() < b->GetID(); });
}

void cBrushSpatialIndex::Collect(const vec3f& centre, float radius, cDynArray<IEditBrush*>& out) {
    ++m_Stamp;
    for (unsigned i = 0; i < m_Large.Size(); ++i)
        if (Meets(*m_Large[i], centre, radius))
            out.Append(m_Large[i]->pBrush);
    sBrushIndexCell lo, hi;
    // A search that would visit more cubes than there are brushes walks the
    // brushes instead.
    if (!CellRange(centre, radius, static_cast<double>(m_Entries.Count()), &lo, &hi)) {
        for (auto iter = m_Entries.Iter(); !iter.Done(); iter.Next()) {
            const sEntry* entry = iter.Value();
            if (!entry->large && Meets(*entry, centre, radius))
                out.Append(entry->pBrush);
        }
        return;
    }
    ForEachCell(lo, hi, [&](const sBrushIndexCell& cell) {
        cEntryList* list = nullptr;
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
