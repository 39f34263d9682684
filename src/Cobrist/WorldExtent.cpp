#include "Cobrist/WorldExtent.h"

#include <cmath>
#include <cstring>

#include "cpptools/apis/dynarray.h"
#include "quillon/critmsg.h"

namespace {

// How far the rows of a sane orientation may be from unit length: turns
// made one after another drift by far less.
constexpr float kUnitRowTolerance = 0.01f;

static_assert(kWorldExtentXY < kWorldReachXY && kWorldExtentZ < kWorldReachZ,
              "the reach leaves room around the world for snapped vertices and hollow walls");

}  // namespace

bool IsSaneFrameValue(const vec3f& v) {
    // A magnitude within the limit is finite: what is no number fails the
    // comparison.
    return (static_cast<int>(std::fabs(v.x) <= kFrameLimit) & static_cast<int>(std::fabs(v.y) <= kFrameLimit) &
            static_cast<int>(std::fabs(v.z) <= kFrameLimit)) != 0;
}

bool IsSaneOrientation(const mat3f& m) {
    // Most brushes keep the identity, a rotation at a glance.
    static constexpr float kIdentity[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    if (std::memcmp(m.el, kIdentity, sizeof(kIdentity)) == 0)
        return true;
    for (int k = 0; k < 3; ++k) {
        const vec3f row = m.Row(k);
        // Mag's arithmetic in place of a call (the build never fuses a
        // product and a sum, so the length is Mag's to the bit).
        const float length = std::sqrt(row.x * row.x + row.y * row.y + row.z * row.z);
        if (!IsFinite(row) || !(std::fabs(length - 1.0f) <= kUnitRowTolerance))
            return false;
    }
    return true;
}

eWorldBound EditBoundOf(IEditBrush* brush) {
    const bool derived = (brush->GetFlags() & (kBF_SubResult | kBF_HollowResult)) != 0;
    return derived || brush->GetEditSpaceID() == kNoEditSpace ? eWorldBound::kReach : eWorldBound::kWorld;
}

const char* BoundText(eWorldBound bound) {
    static const cFmtStr world("|x| and |y| at most %g, |z| at most %g", kWorldExtentXY, kWorldExtentZ);
    static const cFmtStr reach("|x| and |y| below %g, |z| below %g", kWorldReachXY, kWorldReachZ);
    return bound == eWorldBound::kWorld ? world : reach;
}

bool CheckEdit(IEditBrush* brush, const vec3f* vertices, unsigned count, const mat3f* orientation, eWorldBound bound) {
    if (orientation != nullptr && !IsSaneOrientation(*orientation)) {
        CriticalMsg(
            cFmtStr("Brush %d would be given an orientation that is no rotation: the edit is refused", brush->GetID()));
        return false;
    }
    for (unsigned i = 0; i < count; ++i) {
        const vec3f& v = vertices[i];
        if (!IsWithin(v, bound)) {
            CriticalMsg(cFmtStr("Brush %d would reach (%g, %g, %g), outside the world (%s): the edit is refused",
                                brush->GetID(), v.x, v.y, v.z, BoundText(bound)));
            return false;
        }
    }
    return true;
}

bool CheckEditFrame(IEditBrush* brush, const vec3f& position, const mat3f& orientation, const vec3f& scale) {
    if (!CheckEdit(brush, nullptr, 0, &orientation, eWorldBound::kWorld))
        return false;
    if (IsSaneFrameValue(position) && IsSaneFrameValue(scale))
        return true;
    CriticalMsg(
        cFmtStr("Brush %d would be placed at (%g, %g, %g) with the size (%g, %g, %g), beyond %g: the edit "
                "is refused",
                brush->GetID(), position.x, position.y, position.z, scale.x, scale.y, scale.z, kFrameLimit));
    return false;
}

bool CheckLoadedVertices(int32_t brushID, const cDynClassArray<vec3f>& vertices) {
    for (unsigned i = 0; i < vertices.Size(); ++i) {
        const vec3f& v = vertices[i];
        if (!IsWithin(v, eWorldBound::kReach)) {
            CriticalMsg(cFmtStr("Brush record refused: brush %d has a vertex at (%g, %g, %g), outside the world (%s)",
                                brushID, v.x, v.y, v.z, BoundText(eWorldBound::kReach)));
            return false;
        }
    }
    return true;
}
