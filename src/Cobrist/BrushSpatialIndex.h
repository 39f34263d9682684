// A spatial index of the brushes of one edit space: a uniform grid of cubes
// over the brushes' bounding spheres, so that an overlap search looks only
// at the brushes near the place it asks about. The index only narrows a
// search down: the callers run their exact tests on what it gives them.
#pragma once

#include <cstdint>

#include "Cobrist/ibrush.h"
#include "cpptools/apis/dynarray.h"
#include "cpptools/apis/hashpp.h"
#include "quillon/vecmath.h"

// A cube of the grid, by its integer coordinates.
struct sBrushIndexCell {
    int32_t x, y, z;
};

template <>
class cHashTableFunctions<sBrushIndexCell> {
public:
    static unsigned Hash(const sBrushIndexCell& c) {
        return static_cast<unsigned>(c.x) * 73856093u ^ static_cast<unsigned>(c.y) * 19349663u ^
               static_cast<unsigned>(c.z) * 83492791u;
    }
    static int IsEqual(const sBrushIndexCell& a, const sBrushIndexCell& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z ? 1 : 0;
    }
};

class cBrushSpatialIndex {
public:
    cBrushSpatialIndex();
    ~cBrushSpatialIndex();
    cBrushSpatialIndex(const cBrushSpatialIndex&) = delete;
    cBrushSpatialIndex& operator=(const cBrushSpatialIndex&) = delete;

    // Files the brush where its bounding sphere lies now. The index holds no
    // reference: the brush must be removed before it goes.
    void Insert(IEditBrush* brush);
    void Remove(IEditBrush* brush);
    // Files an indexed brush anew after a change; others are left alone.
    void Refresh(IEditBrush* brush);
    void Clear();
    int Count() const { return m_Entries.Count(); }

    // Appends every indexed brush whose bounding sphere, as filed, may meet
    // the sphere; each brush once, in ascending brush ID order.
    void FindNear(const vec3f& centre, float radius, cDynArray<IEditBrush*>& out);

private:
    struct sEntry {
        IEditBrush* pBrush;
        vec3f centre;
        float radius;  // the brush's radius with the margin added
        sBrushIndexCell lo, hi;
        bool large;  // filed in the list of brushes too large for the grid
        unsigned stamp;  // the last search that met the entry
    };
    typedef cDynArray<sEntry*> cEntryList;

    // Fills in where the entry goes for the brush's current sphere.
    static void Place(sEntry* entry);
    void File(sEntry* entry);
    void Unfile(sEntry* entry);
    static bool Meets(const sEntry& entry, const vec3f& centre, float radius);
    // FindNear's brushes in the order met.
    void Collect(const vec3f& centre, float radius, cDynArray<IEditBrush*>& out);

    cHashTable<int, sEntry*, cHashTableFunctions<int>> m_Entries;  // by brush ID
    cHashTable<sBrushIndexCell, cEntryList*, cHashTableFunctions<sBrushIndexCell>> m_Cells;
    cEntryList m_Large;
    unsigned m_Stamp = 0;
};
