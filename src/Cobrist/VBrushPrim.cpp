#include "Cobrist/VBrushPrim.h"

#include <cmath>
#include <initializer_list>

#include "comtools/apis/ipointer.h"
#include "editor/editconfig.h"
#include "quillon/appobj.h"
#include "quillon/critmsg.h"

namespace {

// The smallest side count that gives a closed solid, and the largest a
// level designer has a use for: beyond it a circle looks no rounder, and a
// configured count cannot make a brush of millions of faces (or overflow the
// vertex count).
constexpr int kMinSideCount = 3;
constexpr int kMaxSideCount = 256;

void SetLoop(sBrushFace& face, std::initializer_list<int> indices) {
    face.loop.SetSize(static_cast<unsigned>(indices.size()));
    int j = 0;
    for (int index : indices)
        face.loop[j++] = index;
}

// The side count of the configuration, or 0 (after a message) when it is
// outside the range above; the caller then builds nothing, so the brush
// keeps its lists as they are instead of becoming degenerate or huge.
int ConfiguredSideCount() {
    cAutoIPtr<IEditConfig> config(AppGetObj<IEditConfig>(IID_IEditConfig));
    const int n = config->GetSideCount();
    if (n < kMinSideCount) {
        CriticalMsg(cFmtStr("Side count %d is too small for a solid", n));
        return 0;
    }
    if (n > kMaxSideCount) {
        CriticalMsg(cFmtStr("Side count %d is too large for a solid (at most %d)", n, kMaxSideCount));
        return 0;
    }
    return n;
}

// The points around the unit circle at height z; the angle is worked out in
// double precision with this constant and rounded to float before its cosine
// and sine are taken.
vec3f RingPoint(int i, int n, float z) {
    const double angle = static_cast<float>(i * 6.283185307 / n);
    return vec3f(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)), z);
}

}  // namespace

void BuildStartPrimitive(cDynClassArray<vec3f>& vertices, cDynClassArray<sBrushFace>& faces) {
    cAutoIPtr<IEditConfig> config(AppGetObj<IEditConfig>(IID_IEditConfig));
    switch (static_cast<unsigned>(config->GetSolidCreateMode())) {
    case kSCM_Box:
        BuildBox(vertices, faces);
        break;
    case kSCM_Wedge:
        BuildWedge(vertices, faces);
        break;
    case kSCM_Cylinder:
        BuildCylinder(vertices, faces);
        break;
    case kSCM_Cone:
        BuildCone(vertices, faces);
        break;
    default:
        CriticalMsg(cFmtStr("Unknown SolidCreateMode: %d", config->GetSolidCreateMode()));
        break;
    }
}

void BuildBox(cDynClassArray<vec3f>& vertices, cDynClassArray<sBrushFace>& faces) {
    vertices.SetSize(8);
    vertices[0] = vec3f(-1, -1, 1);
    vertices[1] = vec3f(-1, 1, 1);
    vertices[2] = vec3f(1, 1, 1);
    vertices[3] = vec3f(1, -1, 1);
    vertices[4] = vec3f(-1, -1, -1);
    vertices[5] = vec3f(-1, 1, -1);
    vertices[6] = vec3f(1, 1, -1);
    vertices[7] = vec3f(1, -1, -1);

    faces.SetSize(6);
    SetLoop(faces[0], {0, 1, 2, 3});
    SetLoop(faces[1], {7, 6, 5, 4});
    SetLoop(faces[2], {0, 3, 7, 4});
    SetLoop(faces[3], {3, 2, 6, 7});
    SetLoop(faces[4], {2, 1, 5, 6});
    SetLoop(faces[5], {1, 0, 4, 5});
}

void BuildWedge(cDynClassArray<vec3f>& vertices, cDynClassArray<sBrushFace>& faces) {
    vertices.SetSize(6);
    vertices[0] = vec3f(-1, -1, -1);
    vertices[1] = vec3f(-1, 1, -1);
    vertices[2] = vec3f(1, 1, -1);
    vertices[3] = vec3f(1, -1, -1);
    vertices[4] = vec3f(-1, -1, 1);
    vertices[5] = vec3f(-1, 1, 1);

    faces.SetSize(5);
    SetLoop(faces[0], {0, 3, 2, 1});
    SetLoop(faces[1], {5, 2, 3, 4});
    SetLoop(faces[2], {0, 4, 3});
    SetLoop(faces[3], {1, 2, 5});
    SetLoop(faces[4], {0, 1, 5, 4});
}

void BuildCylinder(cDynClassArray<vec3f>& vertices, cDynClassArray<sBrushFace>& faces) {
    const int n = ConfiguredSideCount();
    if (n == 0)
        return;

    vertices.SetSize(2 * n);
    for (int i = 0; i < n; ++i) {
        vertices[i] = RingPoint(i, n, -1.0f);
        vertices[i + n] = RingPoint(i, n, 1.0f);
    }

    faces.SetSize(n + 2);
    for (int i = 0; i < n; ++i) {
        const int next = (i + 1) % n;
        SetLoop(faces[i], {i, i + n, next + n, next});
    }
    sBrushFace& bottom = faces[n];
    bottom.loop.SetSize(n);
    for (int i = 0; i < n; ++i)
        bottom.loop[i] = i;
    sBrushFace& top = faces[n + 1];
    top.loop.SetSize(n);
    for (int i = 0; i < n; ++i)
        top.loop[n - 1 - i] = i + n;
}

void BuildCone(cDynClassArray<vec3f>& vertices, cDynClassArray<sBrushFace>& faces) {
    const int n = ConfiguredSideCount();
    if (n == 0)
        return;

    vertices.SetSize(n + 1);
    for (int i = 0; i < n; ++i)
        vertices[i] = RingPoint(i, n, -1.0f);
    vertices[n] = vec3f(0, 0, 1);

    faces.SetSize(n + 1);
    for (int i = 0; i < n; ++i)
        SetLoop(faces[i], {i, n, (i + 1) % n});
    sBrushFace& base = faces[n];
    base.loop.SetSize(n);
    for (int i = 0; i < n; ++i)
        base.loop[i] = i;
}
