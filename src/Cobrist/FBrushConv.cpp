#include "Cobrist/FBrushConv.h"

#include <algorithm>
#include <cmath>

#include "cpptools/apis/vecinl.h"
#include "quillon/critmsg.h"

namespace {

constexpr unsigned kNotFound = 0xFFFFFFFFu;
// Points closer than 0.01 are one point.
constexpr float kMergeDistSq = 0.0001f;
// A vertex nearer the cutting plane than this fraction of the largest
// coordinate (or of the plane distance) lies on it: rounding leaves the
// vertices of a turned face up to a few ten-millionths of that off its own
// plane, and 8192, the edge of the mesh cubes, gives about 0.03.
constexpr float kOnPlaneTolerance = 4e-6f;

enum eSide { kInside = -1, kOnPlane = 0, kOutside = 1 };

// The new vertex list of a cut, in the order the new faces first use the
// points. The brush's vertices closer than 0.01 are one point, those on the
// plane merging only with each other and those inside only with each other;
// a crossing point is made once per edge and merges with nothing. So no
// point moves onto the plane or off it, and the cap stays in its plane.
class cCutPoints {
public:
    int AddVertex(const vec3f& p, bool onPlane) {
        cDynClassArray<vec3f>& group = onPlane ? m_OnPlane : m_Inside;
        cDynArray<int>& indices = onPlane ? m_OnPlaneIndex : m_InsideIndex;
        const unsigned known = group.Size();
        const int k = FindOrAddVertex(group, p);
        if (static_cast<unsigned>(k) == known)
            indices.Append(Add(p, onPlane));
        return indices[k];
    }
    int AddCrossing(const vec3f& p) { return Add(p, true); }
    bool IsOnPlane(int index) const { return m_IsOnPlane[index] != 0; }
    cDynClassArray<vec3f>& Points() { return m_Points; }

private:
    int Add(const vec3f& p, bool onPlane) {
        m_IsOnPlane.Append(onPlane ? 1 : 0);
        return static_cast<int>(m_Points.Append(p));
    }

    cDynClassArray<vec3f> m_Points;
    cDynArray<int> m_IsOnPlane;
    cDynClassArray<vec3f> m_Inside, m_OnPlane;
    cDynArray<int> m_InsideIndex, m_OnPlaneIndex;
};

// Removes each index that repeats the one before it (cyclically): points
// merged into one leave no edge from a point to itself.
void RemoveRepeats(cDynArray<int>& loop) {
    for (unsigned k = loop.Size(); k-- > 0 && loop.Size() > 1;)
        if (loop[k] == loop[(k + 1) % loop.Size()])
            loop.DeleteItem(k);
}

// Drops the points no face uses (those of faces that merged away), keeping
// the order of the others.
void DropUnusedPoints(cDynClassArray<vec3f>& points, cDynClassArray<sBrushFace>& faces) {
    cDynArray<int> newIndex(static_cast<int>(points.Size()));
    for (unsigned k = 0; k < points.Size(); ++k)
        newIndex[k] = -1;
    for (unsigned f = 0; f < faces.Size(); ++f)
        for (unsigned j = 0; j < faces[f].loop.Size(); ++j)
            newIndex[faces[f].loop[j]] = 0;
    unsigned used = 0;
    for (unsigned k = 0; k < points.Size(); ++k)
        if (newIndex[k] == 0) {
            points[used] = points[k];
            newIndex[k] = static_cast<int>(used++);
        }
    if (used == points.Size())
        return;
    points.SetSize(used);
    for (unsigned f = 0; f < faces.Size(); ++f)
        for (unsigned j = 0; j < faces[f].loop.Size(); ++j)
            faces[f].loop[j] = newIndex[faces[f].loop[j]];
}

// Cuts one brush by one plane, keeping the part inside it.
class cPlaneCut {
public:
    cPlaneCut(cEditFaceBrush& brush, const vec3f& normal, float d) : m_Brush(brush), m_Normal(normal), m_D(d) {
        Classify();
    }

    // Builds the kept faces, then the cap that closes them.
    void Run() {
        const int faceCount = m_Brush.GetNumFaces();
        for (int i = 0; i < faceCount; ++i)
            KeepFace(m_Brush.GetFace(i));
        AddCap();
    }

    cDynClassArray<vec3f>& Vertices() { return m_Points.Points(); }
    cDynClassArray<sBrushFace>& Faces() { return m_Faces; }

private:
    // Sorts every vertex as inside, on or outside the plane. Only a vertex
    // within the tolerance counts as on it; elsewhere the sign decides, as
    // a vertex is kept exactly when Dot(normal, v) - d < 0.
    void Classify() {
        const int count = m_Brush.GetNumVertices();
        float magnitude = std::fabs(m_D);
        for (int v = 0; v < count; ++v) {
            const vec3f& p = m_Brush.GetVertex(v);
            magnitude = std::max({magnitude, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
        }
        const float tolerance = kOnPlaneTolerance * magnitude;
        m_Sides.SetSize(static_cast<unsigned>(count));
        m_VertexIndex.SetSize(static_cast<unsigned>(count));
        for (int v = 0; v < count; ++v) {
            const float s = Dot(m_Normal, m_Brush.GetVertex(v)) - m_D;
            m_Sides[v] = s < -tolerance ? kInside : (s > tolerance ? kOutside : kOnPlane);
            m_VertexIndex[v] = -1;
        }
    }

    // The face's part inside the plane: its vertices inside or on the plane
    // and the crossing points of its edges, in loop order. A face without a
    // vertex strictly inside yields nothing: the cap stands for a face that
    // lies in the plane.
    void KeepFace(const sBrushFace& face) {
        const unsigned m = face.loop.Size();
        unsigned firstInside = 0;
        while (firstInside < m && m_Sides[face.loop[firstInside]] != kInside)
            ++firstInside;
        if (firstInside == m)
            return;
        // The walk's points: a vertex as (v, v), a crossing point as the
        // edge it lies on.
        cDynArray<sEdge> walk;
        unsigned start = 0;
        for (unsigned j = 0; j < m; ++j) {
            const int cur = face.loop[j];
            const int next = face.loop[(j + 1) % m];
            if (j == firstInside && j > 0)
                start = walk.Size() - 1;
            if (m_Sides[cur] != kOutside)
                walk.Append({cur, cur});
            if (m_Sides[cur] * m_Sides[next] < 0)
                walk.Append({cur, next});
        }
        // The new loop starts with the first inside vertex or, unless that
        // is the loop's first, with the point just before it.
        sBrushFace kept;
        kept.normal = face.normal;
        kept.d = face.d;
        for (unsigned k = 0; k < walk.Size(); ++k) {
            const sEdge& item = walk[(start + k) % walk.Size()];
            kept.loop.Append(item.from == item.to ? VertexIndex(item.from) : CrossingIndex(item.from, item.to));
        }
        RemoveRepeats(kept.loop);
        if (kept.loop.Size() >= 3)
            m_Faces.Append(kept);
    }

    int VertexIndex(int v) {
        if (m_VertexIndex[v] < 0) {
            const bool onPlane = m_Sides[v] == kOnPlane;
            m_VertexIndex[v] = m_Points.AddVertex(m_Brush.GetVertex(v), onPlane);
            if (onPlane)
                NoteOnPlane(m_VertexIndex[v]);
        }
        return m_VertexIndex[v];
    }

    // The crossing point of the edge from `from` to `to`, made once per edge
    // so that both faces of the edge share it.
    int CrossingIndex(int from, int to) {
        const int lo = std::min(from, to);
        const int hi = std::max(from, to);
        for (unsigned k = 0; k < m_Crossings.Size(); ++k)
            if (m_Crossings[k].lo == lo && m_Crossings[k].hi == hi)
                return m_Crossings[k].index;
        const vec3f x = ClipIntersect(m_Normal, m_D, m_Brush.GetVertex(to), m_Brush.GetVertex(from));
        const int index = m_Points.AddCrossing(x);
        m_Crossings.Append({lo, hi, index});
        NoteOnPlane(index);
        return index;
    }

    // The points of the cap, once each, in the order the faces found them.
    void NoteOnPlane(int index) {
        if (m_OnPlane.LSearch(&index, CompareInt) == kNotFound)
            m_OnPlane.Append(index);
    }

    // The cap runs back along the kept faces' edges that lie in the plane
    // and have no partner, from the first point on the plane the faces
    // found: clockwise as seen from outside, as the faces around it are. A
    // plane that only touches the brush leaves no such edge and no cap.
    void AddCap() {
        cDynArray<sEdge> inPlane;
        for (unsigned f = 0; f < m_Faces.Size(); ++f) {
            const cDynArray<int>& loop = m_Faces[f].loop;
            for (unsigned j = 0; j < loop.Size(); ++j) {
                const sEdge edge{loop[j], loop[(j + 1) % loop.Size()]};
                if (m_Points.IsOnPlane(edge.from) && m_Points.IsOnPlane(edge.to))
                    inPlane.Append(edge);
            }
        }
        const unsigned count = m_Points.Points().Size();
        cDynArray<int> capNext(static_cast<int>(count));
        for (unsigned k = 0; k < count; ++k)
            capNext[k] = -1;
        unsigned open = 0;
        for (unsigned e = 0; e < inPlane.Size(); ++e) {
            const sEdge& edge = inPlane[e];
            bool partnered = false;
            for (unsigned k = 0; k < inPlane.Size() && !partnered; ++k)
                partnered = inPlane[k].from == edge.to && inPlane[k].to == edge.from;
            if (partnered)
                continue;
            // Two open edges ending at one point do not make one loop.
            if (capNext[edge.to] >= 0)
                return;
            capNext[edge.to] = edge.from;
            ++open;
        }
        if (open < 3)
            return;
        // Every open edge ends at a point the faces found.
        unsigned start = 0;
        while (capNext[m_OnPlane[start]] < 0)
            ++start;
        sBrushFace cap;
        cap.normal = m_Normal;
        cap.d = m_D;
        int point = m_OnPlane[start];
        do {
            cap.loop.Append(point);
            point = capNext[point];
        } while (point >= 0 && point != m_OnPlane[start] && cap.loop.Size() <= open);
        if (point == m_OnPlane[start] && cap.loop.Size() == open)
            m_Faces.Append(cap);
    }

    struct sEdge {
        int from, to;
    };
    struct sCrossing {
        int lo, hi;  // the edge's vertex indices, the smaller first
        int index;   // the crossing point's new index
    };

    cEditFaceBrush& m_Brush;
    const vec3f m_Normal;
    const float m_D;
    cDynArray<int> m_Sides;        // eSide of each vertex
    cDynArray<int> m_VertexIndex;  // new index of each kept vertex, or -1
    cDynArray<sCrossing> m_Crossings;
    cDynArray<int> m_OnPlane;  // new indices of the cap's points
    cCutPoints m_Points;
    cDynClassArray<sBrushFace> m_Faces;
};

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
    NotifyChange(kBM_PreGeometry);
    // The cut keeps its own copy of the plane, which may be one of the faces
    // it replaces.
    cPlaneCut cut(*this, normal, d);
    cut.Run();
    DropUnusedPoints(cut.Vertices(), cut.Faces());
    m_Vertices = cut.Vertices();
    m_Faces = cut.Faces();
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
