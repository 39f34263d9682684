#include "Cobrist/FBrushConv.h"

#include <cmath>

#include "Cobrist/BrushPoly.h"
#include "cpptools/apis/vecinl.h"
#include "quillon/critmsg.h"

namespace {

// The working polyhedra of Clip: a cut runs between the brush's two
// notifications and starts no other, so one set serves every brush.
struct sClipWork {
    cBrushPoly from, to;
    cBrushPolyCut cut;
};

sClipWork& ClipWork() {
    static sClipWork work;
    return work;
}

}  // namespace

vec3f ClipIntersect(const vec3f& normal, float d, const vec3f& a, const vec3f& b) {
    const float da = std::fabs(Dot(a, normal) - d);
    const float db = std::fabs(Dot(b, normal) - d);
    const float t = da / (da + db);
    vec3f x = a * static_cast<float>(1.0 - t) + b * t;
    // What both ends share, the point shares exactly: a cut through an
    // axis-aligned box leaves its other coordinates where they were.
    for (int k = 0; k < 3; ++k)
        if (a[k] == b[k])
            x[k] = a[k];
    return x;
}

HRESULT cEditFaceBrush::Clip(const vec3f& normal, float d) {
    NotifyChange(kBM_PreGeometry);
    // The plane is copied first: it may be one of the faces the cut replaces.
    const vec3f n = normal;
    const float distance = d;
    sClipWork& work = ClipWork();
    work.from.Load(this);
    work.cut.Cut(work.from, n, distance, work.to);
    work.to.Store(m_Vertices, m_Faces);
    GeometryChanged();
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
