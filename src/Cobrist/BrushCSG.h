// The CSG component. The geometric operations (BrushCSGOps.cpp) keep no
// state; the update (BrushCSG.cpp) collects subtractions and brushes in two
// queues and rebuilds their fragments in one run.
#pragma once

#include <cstdint>

#include "Cobrist/ibrushcsg.h"
#include "comtools/apis/aggmember.h"
#include "cpptools/apis/dynarray.h"
#include "quillon/vecmath.h"

class cBrushPolyWork;
struct IBrushRel;
struct IBrushSet;
struct IEditorWR;

// The brush that `brush` was cut from, through every level of fragments (the
// brush itself when it is no fragment), AddRef'd; NULL when a source is
// missing, with the ID of the fragment that lacks it in `sourceless` (when
// given).
// Whether two bounding spheres overlap: the centres closer than the sum of
// the radii.
bool SpheresMeet(const vec3f& centreA, float radiusA, const vec3f& centreB, float radiusB);

IEditBrush* CSGOriginalOf(IBrushRel* rel, IEditBrush* brush, int32_t* sourceless = nullptr);
// A new set of the originals of the brushes that the subtraction has cut,
// each once, in the order of the cut relations.
IBrushSet* CSGCutOriginals(IBrushRel* rel, IEditorWR* wr, IEditBrush* s);
// Destroys the fragments cut from b, and theirs before them.
void DestroyCSGResults(IBrushRel* rel, IEditorWR* wr, IEditBrush* b);

class cBrushCSG : public cAOM1<IBrushCSG, &IID_IBrushCSG, 1> {
public:
    // Registers itself with the application object; `outer` is not used.
    explicit cBrushCSG(IUnknown* outer);
    ~cBrushCSG() override;

    IEditBrush* Intersect(IEditBrush* a, IEditBrush* b, int32_t type) override;
    IBrushSet* Subtract(IEditBrush* s, IEditBrush* t, int32_t type) override;
    BOOL SpheresOverlap(IEditBrush* a, IEditBrush* b) override;
    BOOL BoxesOverlap(IEditBrush* a, IEditBrush* b) override;
    HRESULT QueueSubtraction(IEditBrush* brush) override;
    HRESULT QueueBrush(IEditBrush* brush) override;
    HRESULT UpdateCSG() override;
    BOOL IsUpdating() override;
    BOOL SubtractionAppliesTo(IEditBrush* s, IEditBrush* t) override;
    IBrushSet* GetIntersectingBrushes(IEditBrush* b, int32_t typeMask, int32_t flagMask, int32_t excludeFlags) override;
    HRESULT Destructify(IEditBrush* brush) override;

private:
    // Appends the brush with a reference unless it is queued already.
    static HRESULT Enqueue(cDynArray<IEditBrush*>& queue, IEditBrush* brush);
    // Destroys the fragments of s whose source is gone (destroyed while its
    // changes were held back: its relations went with it).
    static void DestroyOrphans(IBrushRel* rel, IEditorWR* wr, IEditBrush* s);
    // 1 when t is a wall of the hollow brush s, or a fragment of one.
    static bool IsHollowResultOf(IBrushRel* rel, IEditBrush* s, IEditBrush* t);
    // The hit test of the update, cheapest condition first; `original` is the
    // queued brush that t is a piece of (t itself when it is one).
    // `reach` is s's bounding sphere, read once for all the pieces s meets.
    struct sReach {
        int32_t space;
        vec3f centre;
        float radius;
    };
    bool Hits(IBrushRel* rel, IEditBrush* s, const sReach& reach, IEditBrush* t, IEditBrush* original);
    // Cuts t by s: the fragments go to the brush queue with t's original, t
    // is marked cut.
    void Cut(IBrushRel* rel, IEditorWR* wr, IEditBrush* s, IEditBrush* t, IEditBrush* original);

    // Destructify's two parts: the walls of a hollow brush, and what a
    // subtraction cut, become plain brushes appended to `copies`.
    static void BakeWalls(IBrushRel* rel, IEditorWR* wr, IEditBrush* h, cDynArray<IEditBrush*>& copies);
    void BakeCuts(IBrushRel* rel, IEditorWR* wr, IEditBrush* s, cDynArray<IEditBrush*>& copies);

    // The working polyhedra of a geometric operation, kept for the next one;
    // an operation started from inside another (by a sink that hears of its
    // temporaries) gets a set of its own.
    cBrushPolyWork* BorrowWork();
    void ReturnWork(cBrushPolyWork* work);

    cDynArray<cBrushPolyWork*> m_SpareWork;     // owned
    cDynArray<IEditBrush*> m_SubtractionQueue;  // one reference per entry
    cDynArray<IEditBrush*> m_BrushQueue;        // one reference per non-NULL entry
    cDynArray<IEditBrush*> m_Originals;         // during a run, of each brush queue entry
    int m_Updating = 0;
};
