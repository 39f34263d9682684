// The part of the world check that compares the spatial index of each edit
// space with a scan of the space.
#include "Cobrist/EditSpace.h"
#include "cpptools/apis/vecinl.h"
#include "world_check_parts.h"

// Each brush's own bounding sphere serves as one query to FindBrushesNear, and the answer is
// tested both ways: whatever comes back must belong to the space, in strictly ascending ID order,
// and a scan of the space must not turn up a brush that was missed. A result in the space whose
// sphere lies apart is accepted.
void CheckSpatialIndex(const sWorldView& view, cWorldFaults& faults) {
    faults.Kind("spatial index");
    for (const int32_t spaceID : view.spaces) {
        auto* space = static_cast<cEditSpace*>(view.wr->AccessEditSpace(spaceID));
        const std::vector<IEditBrush*>& brushes = view.held.at(spaceID);
        const std::set<IEditBrush*> held(brushes.begin(), brushes.end());
        for (IEditBrush* brush : brushes) {
            const vec3f centre = brush->GetCenter();
            const float radius = brush->GetRadius();
            cDynArray<IEditBrush*> near;
            space->FindBrushesNear(centre, radius, near);
            std::set<IEditBrush*> found;
            int32_t last = INT32_MIN;
            for (unsigned i = 0; i < near.Size(); ++i) {
                // A brush that left the space may be gone: it is not read.
                if (held.count(near[i]) == 0) {
                    faults.Add() << "the search around " << BrushName(brush) << " in space " << spaceID
                                 << " finds a brush that is not in the space";
                    // `last` keeps its value here, so the order is judged among the held brushes
                    // alone.
                    continue;
                }
                if (near[i]->GetID() <= last)
                    faults.Add() << "the search around " << BrushName(brush) << " finds brush " << near[i]->GetID()
                                 << " out of ID order or twice";
                last = near[i]->GetID();
                found.insert(near[i]);
            }
            for (IEditBrush* other : brushes) {
                const float reach = radius + other->GetRadius();
                // Spheres that just touch count as meeting: radii 1 and 2 with centres 3 apart
                // give 9 <= 9. A brush is at distance 0 from itself, so its own search must find
                // it too.
                if (DistSq(centre, other->GetCenter()) <= reach * reach && found.count(other) == 0)
                    faults.Add() << "the search around " << BrushName(brush) << " misses " << BrushName(other)
                                 << ", whose sphere meets its own";
            }
        }
    }
}
