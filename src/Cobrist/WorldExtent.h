// The extent of the world, in one place.
//
// Brushes are put only inside the world: an edit of a brush, or an import,
// that would give it a vertex outside the world (or one that is no number),
// or an orientation whose rows are not unit vectors, is refused with one
// message and changes nothing. What the world derives from its brushes may
// reach a little beyond: vertices snapped to the grid, the walls of hollow
// brushes, the fragments and temporary brushes of the CSG made from them.
// Their bound is the world's reach, the range of the brush mesh manager's
// cubes, and a load takes any brush whose vertices lie within it.
#pragma once

#include <cmath>
#include <cstdint>

#include "Cobrist/ibrush.h"
#include "cpptools/apis/dynarray.h"
#include "quillon/vecmath.h"

// Brushes lie where |x| and |y| are at most 8000 and |z| at most 4000.
inline constexpr float kWorldExtentXY = 8000.0f;
inline constexpr float kWorldExtentZ = 4000.0f;
// The reach: |x| and |y| below 8192, |z| below 4096, as far as the mesh
// cubes (8 units each, 1023 on either side of the origin along x and y, 511
// along z) file faces exactly.
inline constexpr float kWorldReachXY = 8192.0f;
inline constexpr float kWorldReachZ = 4096.0f;
// Frame values that are no vertices (a group's box, its members' places)
// stay finite and no larger than this, so that what is worked out from them
// stays finite too.
inline constexpr float kFrameLimit = 1.0e6f;

enum class eWorldBound {
    kWorld,  // where brushes are put
    kReach,  // what the world derives from them
};

// Written so that a coordinate that is no number is outside, and with no
// branch for each coordinate: a load asks it of every vertex it reads.
inline bool IsWithin(const vec3f& v, eWorldBound bound) {
    if (bound == eWorldBound::kWorld)
        return (static_cast<int>(std::fabs(v.x) <= kWorldExtentXY) &
                static_cast<int>(std::fabs(v.y) <= kWorldExtentXY) &
                static_cast<int>(std::fabs(v.z) <= kWorldExtentZ)) != 0;
    return (static_cast<int>(std::fabs(v.x) < kWorldReachXY) & static_cast<int>(std::fabs(v.y) < kWorldReachXY) &
            static_cast<int>(std::fabs(v.z) < kWorldReachZ)) != 0;
}
// No coordinate that is no number or infinite.
inline bool IsFinite(const vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// Finite, each component's magnitude at most kFrameLimit.
bool IsSaneFrameValue(const vec3f& v);
// Finite rows of unit length, to within a hundredth.
bool IsSaneOrientation(const mat3f& m);

// The bound of a brush's edits: the world for the brushes of an edit space,
// the reach for fragments, walls and brushes of no edit space.
eWorldBound EditBoundOf(IEditBrush* brush);

// For an edit of `brush` that would give it these vertices and, when one is
// given, this orientation: true when they stay within the bound; otherwise
// one critical message names the brush, the first vertex outside and the
// bound (or the orientation), and the answer is false.
bool CheckEdit(IEditBrush* brush, const vec3f* vertices, unsigned count, const mat3f* orientation, eWorldBound bound);
inline bool CheckEdit(IEditBrush* brush, const cDynClassArray<vec3f>& vertices, const mat3f* orientation,
                      eWorldBound bound) {
    return CheckEdit(brush, vertices.Size() > 0 ? &vertices[0u] : nullptr, vertices.Size(), orientation, bound);
}
// The same for a frame that is not made of vertices (a group's box).
bool CheckEditFrame(IEditBrush* brush, const vec3f& position, const mat3f& orientation, const vec3f& scale);

// For a record read: true when every vertex lies within the reach; otherwise
// one critical message names the brush, the vertex and the reach.
bool CheckLoadedVertices(int32_t brushID, const cDynClassArray<vec3f>& vertices);

// The bound in words, for messages: "|x| and |y| at most 8000, |z| at most
// 4000" and the like.
const char* BoundText(eWorldBound bound);
