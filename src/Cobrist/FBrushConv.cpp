#include "Cobrist/FBrushConv.h"

#include <cmath>

#include "cpptools/apis/vecinl.h"
#include "quillon/critmsg.h"

namespace {

constexpr unsigned kNotFound = 0xFFFFFFFFu;
// Points closer than 0.01 are one point.
constexpr float kMergeDistSq = 0.0001f;

// Orders the crossing points of the cutting plane into the cap's loop: from
// the first point on, in decreasing angle about the normal, which is
// clockwise as seen from outside the part that is kept.
void BuildCapLoop(const cDynClassArray<vec3f>& points, cDynArray<int>& crossings, const vec3f& normal,
                  cDynArray<int>& loop) {
    const unsigned n = crossings.Size();
    // The key grows with the angle from dir0 counter-clockwise about the
    // normal over (-180, 180] degrees: the sine between -90 and 90, beyond
    // that mapped into (1, 2] and (-2, -1).
    cDynArray<float> keys(static_cast<int>(n));
    const vec3f p0 = points[crossings[0]];
    vec3f dir0 = points[crossings[1]] - p0;
    dir0.Normalize();
    keys[0] = 0.0f;
    keys[1] = 0.0f;
    for (unsigned k = 2; k < n; ++k) {
        vec3f dir = points[crossings[k]] - p0;
        dir.Normalize();
        float key = Dot(Cross(dir0, dir), normal);
        if (Dot(dir0, dir) < 0)
            key = key >= 0 ? 2 - key : -2 - key;
        keys[k] = key;
    }

    loop.SetSize(n);
    unsigned position = 0;
    loop[position++] = crossings[0];
    crossings.FastDeleteItem(0);
    keys.FastDeleteItem(0);
    while (crossings.Size() > 0) {
        unsigned best = 0;
        for (unsigned i = 1; i < keys.Size(); ++i)
            if (keys[i] > keys[best])
                best = i;
        loop[position++] = crossings[best];
        crossings.FastDeleteItem(best);
        keys.FastDeleteItem(best);
    }
}

}  // namespace

vec3f ClipIntersect(const vec3f& normal, float d, const vec3f& a, const vec3f& b) {
    const float da = std::fabs(Dot(a, normal) - d);
    const float db = std::fabs(Dot(b, normal) - d);
    const float t = da / (da + db);
    return a * static_cast<float>(1.0 - t) + b * t;
}

int FindOrAddVertex(cDynClassArray<vec3f>& list, const vec3f& p) {
    for (unsigned i = 0; i < list.Size(); ++i)
        if (DistSq(list[i], p) < kMergeDistSq)
            return static_cast<int>(i);
    return static_cast<int>(list.Append(p));
}

int CompareInt(const void* key, const int* element) {
    const int value = *static_cast<const int*>(key);
    if (value > *element)
        return 1;
    if (value < *element)
        return -1;
    return 0;
}

HRESULT cEditFaceBrush::Clip(const vec3f& normal, float d) {
    const vec3f n = normal;
    NotifyChange(kBM_PreGeometry);

    cDynClassArray<vec3f> newVertices;
    cDynClassArray<sBrushFace> newFaces;
    cDynArray<int> crossings;

    // Adds the crossing point of the edge to the new vertices, to the
    // crossing list (once) and to the loop being built.
    auto addCrossing = [&](const vec3f& cur, const vec3f& previous, unsigned out) {
        const int x = FindOrAddVertex(newVertices, ClipIntersect(n, d, cur, previous));
        if (crossings.LSearch(&x, CompareInt) == kNotFound)
            crossings.Append(x);
        newFaces[out].loop.Append(x);
    };

    const int faceCount = GetNumFaces();
    for (int i = 0; i < faceCount; ++i) {
        const sBrushFace& face = GetFace(i);
        const unsigned m = face.loop.Size();
        // A face without vertices (SetNumFaces) has nothing to keep.
        if (m == 0)
            continue;
        unsigned out = kNotFound;
        bool previousKept = false;
        vec3f previous;
        // m + 1 steps: the last one visits the first vertex again to close
        // the polygon.
        for (unsigned j = 0; j <= m; ++j) {
            const vec3f cur = GetVertex(face.loop[j % m]);
            const float s = Dot(n, cur) - d;
            if (s < 0) {
                if (out == kNotFound) {
                    sBrushFace kept;
                    kept.normal = face.normal;
                    kept.d = face.d;
                    out = newFaces.Append(kept);
                }
                if (j > 0 && !previousKept)
                    addCrossing(cur, previous, out);
                if (j < m)
                    newFaces[out].loop.Append(FindOrAddVertex(newVertices, cur));
                previousKept = true;
            } else {
                if (j > 0 && previousKept)
                    addCrossing(cur, previous, out);
                previousKept = false;
            }
            previous = cur;
        }
    }

    if (crossings.Size() >= 3) {
        sBrushFace cap;
        cap.normal = n;
        cap.d = d;
        BuildCapLoop(newVertices, crossings, n, cap.loop);
        newFaces.Append(cap);
    }

    m_Vertices = newVertices;
    m_Faces = newFaces;
    NotifyChange(kBM_Geometry);
    return S_OK;
}

int cEditFaceBrush::GetNumVertices() { return cEditVertexBrush::GetNumVertices(); }
const vec3f& cEditFaceBrush::GetVertex(int i) { return cEditVertexBrush::GetVertex(i); }
int cEditFaceBrush::GetNumFaces() { return cEditVertexBrush::GetNumFaces(); }
const sBrushFace& cEditFaceBrush::GetFace(int i) { return cEditVertexBrush::GetFace(i); }
HRESULT cEditFaceBrush::SetVertex(int i, const vec3f& v) { return cEditVertexBrush::SetVertex(i, v); }
HRESULT cEditFaceBrush::SetFace(int i, const sBrushFace& face) { return cEditVertexBrush::SetFace(i, face); }

HRESULT cEditFaceBrush::SetNumVertices(int n) {
    if (n < 0) {
        CriticalMsg(cFmtStr("Negative vertex count %d", n));
        return E_FAIL;
    }
    m_Vertices.SetSize(static_cast<unsigned>(n));
    return S_OK;
}

HRESULT cEditFaceBrush::SetNumFaces(int n) {
    if (n < 0) {
        CriticalMsg(cFmtStr("Negative face count %d", n));
        return E_FAIL;
    }
    m_Faces.SetSize(static_cast<unsigned>(n));
    return S_OK;
}
