// A spatial index of the brushes of one edit space: a hierarchy of grids over
// the brushes' bounding spheres. Each level's cubes are twice as wide as the
// level below; a brush is filed on the finest level whose cubes are at least
// as wide as its sphere, so it lies in at most eight cubes whatever its size,
// and a search visits on each level only the cubes its own sphere touches. The
// index only narrows a search down: the callers run their exact tests on what
// it gives them.
#pragma once

#include <cstdint>

#include "Cobrist/ibrush.h"
#include "cpptools/apis/dynarray.h"
#include "cpptools/apis/hashpp.h"
#include "quillon/smallobject.h"
#include "quillon/vecmath.h"

// A cube of the grid of one level, by its integer coordinates.
struct sBrushIndexCell {
    int32_t level, x, y, z;
};

template <>
class cHashTableFunctions<sBrushIndexCell> {
public:
    static unsigned Hash(const sBrushIndexCell& c) {
        return static_cast<unsigned>(c.x) * 73856093u ^ static_cast<unsigned>(c.y) * 19349663u ^
               static_cast<unsigned>(c.z) * 83492791u ^ static_cast<unsigned>(c.level) * 2654435761u;
    }
    static int IsEqual(const sBrushIndexCell& a, const sBrushIndexCell& b) {
        return a.level == b.level && a.x == b.x && a.y == b.y && a.z == b.z ? 1 : 0;
    }
};

// A brush as an index holds it: where its sphere was filed.
struct sBrushIndexEntry : cSmallBlockObject {
    IEditBrush* pBrush;
    vec3f centre;
    float radius;            // the brush's radius with the margin added
    sBrushIndexCell lo, hi;  // lo.level is the level; kLevels: off the grids
    unsigned slot;           // the entry's place in the list of its level
    unsigned stamp;          // the last search that met the entry
};

class cBrushSpatialIndex {
public:
    // Cube widths 8, 16, ... up to 8 * 2^(kLevels - 1).
    static constexpr int kLevels = 24;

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
    int Count() const { return m_Count; }

    // Appends every indexed brush whose bounding sphere, as filed, may meet
    // the sphere; each brush once, in ascending brush ID order.
    void FindNear(const vec3f& centre, float radius, cDynArray<IEditBrush*>& out);

private:
    using sEntry = sBrushIndexEntry;
    typedef cDynArray<sEntry*> cEntryList;
    // A cube's entries, the first `count` of its slots; a load makes
    // thousands, in the core library's small blocks. The slots grow fourfold
    // while few, as a load's rows of small brushes put a dozen or two into a
    // cube, then by half; they shrink once a quarter of them is used.
    struct sCubeList : cSmallBlockObject {
        cEntryList slots;
        unsigned count = 0;

        unsigned Size() const { return count; }
        sEntry* operator[](unsigned i) const { return slots.AsPointer()[i]; }
        void Append(sEntry* entry) {
            if (count == slots.Size())
                slots.SetSize(count == 0 ? kFirstSlots : count < kFewSlots ? kFewSlots : count + count / 2);
            slots.AsPointer()[count++] = entry;
        }
        // Moves the last entry into the place of entry i.
        void FastDeleteItem(unsigned i) {
            sEntry** entries = slots.AsPointer();
            entries[i] = entries[--count];
            if (count <= slots.Size() / 4)
                slots.SetSize(count);
        }

    private:
        static constexpr unsigned kFirstSlots = 4, kFewSlots = 16;
    };

    // Fills in where the entry goes for the brush's current sphere.
    static void Place(sEntry* entry);
    void File(sEntry* entry);
    void Unfile(sEntry* entry);
    static bool Meets(const sEntry& entry, const vec3f& centre, float radius);
    // Appends what one level holds near the sphere, in the order met.
    void CollectLevel(int level, const vec3f& centre, float radius, cDynArray<IEditBrush*>& out);

    // The brush's entry when it is filed here, else NULL.
    sEntry* EntryOf(IEditBrush* brush) const;

    // Each brush keeps its own entry (sBrushIndexPlace), marked with the
    // epoch of the index: the index finds it without a table of its own.
    uint64_t m_Epoch;
    int m_Count = 0;
    cHashTable<sBrushIndexCell, sCubeList*, cHashTableFunctions<sBrushIndexCell>> m_Cells;
    // The entries of each level; the last list holds the spheres that no grid
    // can name (too far out, or not finite), which every search looks through.
    cEntryList m_Levels[kLevels + 1];
    unsigned m_Stamp = 0;
    // Cubes filed into lately, with their lists, by the low bits of the cube's
    // hash, looked at before the table: a load files the brushes in the order
    // they were made, and a brush mostly shares cubes with the brushes made
    // shortly before it (the one before it, the row before it). An entry
    // goes with its cube's list.
    struct sFiledCube {
        sBrushIndexCell cell;
        sCubeList* list;  // NULL: no cube
    };
    static constexpr unsigned kFiledCubes = 256;
    sFiledCube m_Filed[kFiledCubes] = {};
    // The entry a cube takes.
    static unsigned FiledSlot(const sBrushIndexCell& cell) {
        return cHashTableFunctions<sBrushIndexCell>::Hash(cell) % kFiledCubes;
    }
};
