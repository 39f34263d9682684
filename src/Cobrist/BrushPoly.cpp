#include "Cobrist/BrushPoly.h"

#include <algorithm>
#include <cmath>

#include "Cobrist/FBrushConv.h"
#include "cpptools/apis/vecinl.h"

namespace {

// A vertex nearer the cutting plane than this fraction of the largest
// coordinate (or of the plane distance) lies on it: rounding leaves the
// vertices of a turned face up to a few ten-millionths of that off its own
// plane, and 8192, the edge of the mesh cubes, gives about 0.03.
constexpr float kOnPlaneTolerance = 4e-6f;

enum eSide { kInside = -1, kOnPlane = 0, kOutside = 1 };

template <class T>
void CopyList(const cReusedList<T>& from, cReusedList<T>& to) {
    to.Resize(from.Size());
    for (unsigned i = 0; i < from.Size(); ++i)
        to[i] = from[i];
}

}  // namespace

// --- the polyhedron ---------------------------------------------------------------

void cBrushPoly::Clear() {
    m_Points.Clear();
    m_Faces.Clear();
    m_Loops.Clear();
}

void cBrushPoly::Load(IEditFaceBrush* brush) {
    Clear();
    const int nV = brush->GetNumVertices();
    m_Points.Resize(static_cast<unsigned>(std::max(nV, 0)));
    for (int i = 0; i < nV; ++i)
        m_Points[static_cast<unsigned>(i)] = brush->GetVertex(i);
    const int nF = brush->GetNumFaces();
    for (int f = 0; f < nF; ++f) {
        const sBrushFace& face = brush->GetFace(f);
        AddFace(face.normal, face.d);
        for (unsigned j = 0; j < face.loop.Size(); ++j)
            AddToLastFace(face.loop[j]);
    }
}

void cBrushPoly::CopyFrom(const cBrushPoly& other) {
    CopyList(other.m_Points, m_Points);
    CopyList(other.m_Faces, m_Faces);
    CopyList(other.m_Loops, m_Loops);
}

float cBrushPoly::Tolerance(float d) const {
    float magnitude = std::fabs(d);
    for (unsigned v = 0; v < m_Points.Size(); ++v) {
        const vec3f& p = m_Points[v];
        magnitude = std::max({magnitude, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    }
    return kOnPlaneTolerance * magnitude;
}

bool cBrushPoly::NothingInside(const vec3f& normal, float d) const {
    const float tolerance = Tolerance(d);
    for (unsigned v = 0; v < m_Points.Size(); ++v)
        if (Dot(normal, m_Points[v]) - d < -tolerance)
            return false;
    return true;
}

void cBrushPoly::Store(cDynClassArray<vec3f>& vertices, cDynClassArray<sBrushFace>& faces) const {
    vertices.SetSize(m_Points.Size());
    for (unsigned i = 0; i < m_Points.Size(); ++i)
        vertices[i] = m_Points[i];
    faces.SetSize(m_Faces.Size());
    for (unsigned f = 0; f < m_Faces.Size(); ++f) {
        const sFace& face = m_Faces[f];
        sBrushFace& out = faces[f];
        out.loop.SetSize(face.count);
        for (unsigned j = 0; j < face.count; ++j)
            out.loop[j] = m_Loops[face.first + j];
        out.normal = face.normal;
        out.d = face.d;
    }
}

// --- the cut ------------------------------------------------------------------------

void cBrushPolyCut::Cut(const cBrushPoly& from, const vec3f& normal, float d, cBrushPoly& to) {
    m_pFrom = &from;
    m_pTo = &to;
    m_Normal = normal;
    m_D = d;
    to.Clear();
    m_Crossings.Clear();
    m_OnPlane.Clear();
    m_IsOnPlane.Clear();

    // Only a vertex within the tolerance counts as on the plane; elsewhere
    // the sign decides, as a vertex is kept exactly when Dot(normal, v) - d
    // < 0.
    const unsigned count = from.NumVertices();
    const float tolerance = from.Tolerance(d);
    m_Sides.Resize(count);
    m_VertexIndex.Resize(count);
    for (unsigned v = 0; v < count; ++v) {
        const float s = Dot(normal, from.Vertex(v)) - d;
        m_Sides[v] = s < -tolerance ? kInside : (s > tolerance ? kOutside : kOnPlane);
        m_VertexIndex[v] = -1;
    }
    for (unsigned f = 0; f < from.NumFaces(); ++f)
        KeepFace(f);
    AddCap();
    DropUnusedPoints();
}

// The face's part inside the plane: its vertices inside or on the plane and
// the crossing points of its edges, in loop order, starting with the first
// inside vertex or, unless that is the loop's first, with the point just
// before it.
void cBrushPolyCut::KeepFace(unsigned f) {
    const cBrushPoly& from = *m_pFrom;
    const unsigned m = from.FaceSize(f);
    auto side = [&](unsigned j) { return m_Sides[static_cast<unsigned>(from.FaceIndex(f, j))]; };
    unsigned firstInside = 0;
    while (firstInside < m && side(firstInside) != kInside)
        ++firstInside;
    if (firstInside == m)
        return;
    // The walk's points: a vertex as (v, v), a crossing point as the edge it
    // lies on.
    m_Walk.Clear();
    unsigned start = 0;
    for (unsigned j = 0; j < m; ++j) {
        const int cur = from.FaceIndex(f, j);
        const int next = from.FaceIndex(f, (j + 1) % m);
        if (j == firstInside && j > 0)
            start = m_Walk.Size() - 1;
        if (side(j) != kOutside)
            m_Walk.Append({cur, cur});
        if (side(j) * side((j + 1) % m) < 0)
            m_Walk.Append({cur, next});
    }
    m_Loop.Clear();
    for (unsigned k = 0; k < m_Walk.Size(); ++k) {
        const sEdge item = m_Walk[(start + k) % m_Walk.Size()];
        m_Loop.Append(item.from == item.to ? VertexIndex(item.from) : CrossingIndex(item.from, item.to));
    }
    RemoveRepeats();
    if (m_Loop.Size() < 3)
        return;
    const cBrushPoly::sFace& face = from.m_Faces[f];
    m_pTo->AddFace(face.normal, face.d);
    for (unsigned k = 0; k < m_Loop.Size(); ++k)
        m_pTo->AddToLastFace(m_Loop[k]);
}

int cBrushPolyCut::VertexIndex(int v) {
    const unsigned vertex = static_cast<unsigned>(v);
    if (m_VertexIndex[vertex] < 0) {
        const bool onPlane = m_Sides[vertex] == kOnPlane;
        m_VertexIndex[vertex] = AddPoint(m_pFrom->Vertex(vertex), onPlane);
        if (onPlane)
            NoteOnPlane(m_VertexIndex[vertex]);
    }
    return m_VertexIndex[vertex];
}

// The crossing point of the edge from `from` to `to`, made once per edge so
// that both faces of the edge share it.
int cBrushPolyCut::CrossingIndex(int from, int to) {
    const int lo = std::min(from, to);
    const int hi = std::max(from, to);
    for (unsigned k = 0; k < m_Crossings.Size(); ++k)
        if (m_Crossings[k].lo == lo && m_Crossings[k].hi == hi)
            return m_Crossings[k].index;
    const vec3f x = ClipIntersect(m_Normal, m_D, m_pFrom->Vertex(static_cast<unsigned>(to)),
                                  m_pFrom->Vertex(static_cast<unsigned>(from)));
    const int index = AddPoint(x, true);
    m_Crossings.Append({lo, hi, index});
    NoteOnPlane(index);
    return index;
}

int cBrushPolyCut::AddPoint(const vec3f& p, bool onPlane) {
    m_IsOnPlane.Append(onPlane ? 1 : 0);
    return static_cast<int>(m_pTo->m_Points.Append(p));
}

// The points of the cap, in the order the faces found them; each point is
// found once.
void cBrushPolyCut::NoteOnPlane(int index) { m_OnPlane.Append(index); }

// Removes each index that repeats the one before it (cyclically): a loop that
// names a point twice in a row leaves no edge from the point to itself.
void cBrushPolyCut::RemoveRepeats() {
    unsigned kept = 0;
    for (unsigned k = 0; k < m_Loop.Size(); ++k)
        if (k == 0 || m_Loop[k] != m_Loop[kept - 1])
            m_Loop[kept++] = m_Loop[k];
    while (kept > 1 && m_Loop[kept - 1] == m_Loop[0u])
        --kept;
    m_Loop.Resize(kept);
}

// The cap runs back along the kept faces' edges that lie in the plane and
// have no partner, from the first point on the plane the faces found:
// clockwise as seen from outside, as the faces around it are. A plane that
// only touches the polyhedron leaves no such edge and no cap.
void cBrushPolyCut::AddCap() {
    cBrushPoly& to = *m_pTo;
    m_InPlane.Clear();
    for (unsigned f = 0; f < to.NumFaces(); ++f) {
        const unsigned n = to.FaceSize(f);
        for (unsigned j = 0; j < n; ++j) {
            const sEdge edge{to.FaceIndex(f, j), to.FaceIndex(f, (j + 1) % n)};
            if (m_IsOnPlane[static_cast<unsigned>(edge.from)] && m_IsOnPlane[static_cast<unsigned>(edge.to)])
                m_InPlane.Append(edge);
        }
    }
    const unsigned count = to.NumVertices();
    m_CapNext.Resize(count);
    for (unsigned k = 0; k < count; ++k)
        m_CapNext[k] = -1;
    unsigned open = 0;
    for (unsigned e = 0; e < m_InPlane.Size(); ++e) {
        const sEdge edge = m_InPlane[e];
        bool partnered = false;
        for (unsigned k = 0; k < m_InPlane.Size() && !partnered; ++k)
            partnered = m_InPlane[k].from == edge.to && m_InPlane[k].to == edge.from;
        if (partnered)
            continue;
        // Two open edges ending at one point do not make one loop.
        if (m_CapNext[static_cast<unsigned>(edge.to)] >= 0)
            return;
        m_CapNext[static_cast<unsigned>(edge.to)] = edge.from;
        ++open;
    }
    if (open < 3)
        return;
    // Every open edge ends at a point the faces found.
    unsigned start = 0;
    while (m_CapNext[static_cast<unsigned>(m_OnPlane[start])] < 0)
        ++start;
    const int first = m_OnPlane[start];
    m_Loop.Clear();
    int point = first;
    do {
        m_Loop.Append(point);
        point = m_CapNext[static_cast<unsigned>(point)];
    } while (point >= 0 && point != first && m_Loop.Size() <= open);
    if (point != first || m_Loop.Size() != open)
        return;
    to.AddFace(m_Normal, m_D);
    for (unsigned k = 0; k < m_Loop.Size(); ++k)
        to.AddToLastFace(m_Loop[k]);
}

// Drops the points no face uses (those of faces too small to keep), keeping
// the order of the others.
void cBrushPolyCut::DropUnusedPoints() {
    cBrushPoly& to = *m_pTo;
    const unsigned count = to.NumVertices();
    m_NewIndex.Resize(count);
    for (unsigned k = 0; k < count; ++k)
        m_NewIndex[k] = -1;
    for (unsigned j = 0; j < to.m_Loops.Size(); ++j)
        m_NewIndex[static_cast<unsigned>(to.m_Loops[j])] = 0;
    unsigned used = 0;
    for (unsigned k = 0; k < count; ++k)
        if (m_NewIndex[k] == 0) {
            to.m_Points[used] = to.m_Points[k];
            m_NewIndex[k] = static_cast<int>(used++);
        }
    if (used == count)
        return;
    to.m_Points.Resize(used);
    for (unsigned j = 0; j < to.m_Loops.Size(); ++j)
        to.m_Loops[j] = m_NewIndex[static_cast<unsigned>(to.m_Loops[j])];
}

// --- the work of an operation -------------------------------------------------------

cBrushPolyWork::~cBrushPolyWork() {
    for (unsigned i = 0; i < m_Pieces.Size(); ++i)
        delete m_Pieces[i];
}

void cBrushPolyWork::LoadPlanes(IEditFaceBrush* brush) {
    const int count = brush->GetNumFaces();
    m_Normals.Resize(static_cast<unsigned>(std::max(count, 0)));
    m_Distances.Resize(m_Normals.Size());
    for (int i = 0; i < count; ++i) {
        m_Normals[static_cast<unsigned>(i)] = brush->GetFace(i).normal;
        m_Distances[static_cast<unsigned>(i)] = brush->GetFace(i).d;
    }
}

cBrushPoly& cBrushPolyWork::Piece(unsigned i) {
    while (m_Pieces.Size() <= i)
        m_Pieces.Append(new cBrushPoly);
    return *m_Pieces[i];
}
