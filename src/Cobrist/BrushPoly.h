// The light convex polyhedron of the geometric operations: vertices, face
// loops and face planes in flat lists that keep their storage from one cut to
// the next. A cut derives nothing a brush derives (edges, validity, normals);
// only a result that lives on becomes a brush, once, with its final geometry.
#pragma once

#include "Cobrist/ReusedList.h"
#include "Cobrist/ifbrush.h"
#include "cpptools/apis/dynarray.h"
#include "quillon/vecmath.h"

class cBrushPolyCut;

class cBrushPoly {
public:
    void Clear();
    // The brush's vertices as it reads them (snapped where it snaps) and its
    // faces.
    void Load(IEditFaceBrush* brush);
    void CopyFrom(const cBrushPoly& other);

    bool IsEmpty() const { return m_Points.Size() == 0; }
    unsigned NumVertices() const { return m_Points.Size(); }
    const vec3f& Vertex(unsigned i) const { return m_Points[i]; }
    unsigned NumFaces() const { return m_Faces.Size(); }
    unsigned FaceSize(unsigned f) const { return m_Faces[f].count; }
    int FaceIndex(unsigned f, unsigned j) const { return m_Loops[m_Faces[f].first + j]; }

    // True when no vertex lies inside the plane by more than the on-plane
    // tolerance: a cut by it keeps nothing.
    bool NothingInside(const vec3f& normal, float d) const;

    // Writes the polyhedron into a brush's lists: the vertices, and the faces
    // with their loops and the planes they were cut with (the brush derives
    // its own from the vertices).
    void Store(cDynClassArray<vec3f>& vertices, cDynClassArray<sBrushFace>& faces) const;

private:
    friend class cBrushPolyCut;
    struct sFace {
        unsigned first, count;  // the loop in m_Loops
        vec3f normal;
        float d;
    };
    // The on-plane tolerance of a cut by a plane at distance d.
    float Tolerance(float d) const;
    void AddFace(const vec3f& normal, float d) { m_Faces.Append(sFace{m_Loops.Size(), 0, normal, d}); }
    void AddToLastFace(int index) {
        m_Loops.Append(index);
        ++m_Faces[m_Faces.Size() - 1].count;
    }

    cReusedList<vec3f> m_Points;
    cReusedList<sFace> m_Faces;
    cReusedList<int> m_Loops;
};

// Cuts polyhedra by planes, with working lists kept from cut to cut.
//
// A cut keeps the part of the polyhedron with Dot(normal, v) - d < 0 and
// closes it with a cap face in the plane. A vertex nearer the plane than the
// on-plane tolerance lies on it; elsewhere the sign decides. Kept vertices
// stay where they are and merge with nothing, a crossing point is made once
// per edge, so the pieces on both sides of a cut share their points and tile
// what was cut. The vertices are numbered in the order the faces first use
// them; a face without a vertex strictly inside yields nothing (the cap stands
// for a face that lies in the plane).
class cBrushPolyCut {
public:
    // `to` must not be `from`.
    void Cut(const cBrushPoly& from, const vec3f& normal, float d, cBrushPoly& to);

private:
    struct sEdge {
        int from, to;
    };
    struct sCrossing {
        int lo, hi;  // the edge's vertex indices, the smaller first
        int index;   // the crossing point's new index
    };

    void KeepFace(unsigned f);
    int VertexIndex(int v);
    int CrossingIndex(int from, int to);
    int AddPoint(const vec3f& p, bool onPlane);
    void NoteOnPlane(int index);
    void RemoveRepeats();
    void AddCap();
    void DropUnusedPoints();

    const cBrushPoly* m_pFrom = nullptr;
    cBrushPoly* m_pTo = nullptr;
    vec3f m_Normal;
    float m_D = 0.0f;
    cReusedList<int> m_Sides;        // -1 inside, 0 on the plane, 1 outside, per vertex
    cReusedList<int> m_VertexIndex;  // new index of each kept vertex, or -1
    cReusedList<sCrossing> m_Crossings;
    cReusedList<int> m_OnPlane;     // new indices of the cap's points, in the order found
    cReusedList<char> m_IsOnPlane;  // per new point
    cReusedList<sEdge> m_Walk;
    cReusedList<sEdge> m_InPlane;
    cReusedList<int> m_CapNext;
    cReusedList<int> m_NewIndex;
    cReusedList<int> m_Loop;
};

// The working polyhedra of one geometric operation: the part still to cut,
// the pieces cut off, the planes cut with. Kept from operation to operation.
class cBrushPolyWork {
public:
    cBrushPolyWork() = default;
    ~cBrushPolyWork();
    cBrushPolyWork(const cBrushPolyWork&) = delete;
    cBrushPolyWork& operator=(const cBrushPolyWork&) = delete;

    // The planes of the brush's faces, in face order.
    void LoadPlanes(IEditFaceBrush* brush);
    unsigned NumPlanes() const { return m_Normals.Size(); }
    const vec3f& Normal(unsigned i) const { return m_Normals[i]; }
    float D(unsigned i) const { return m_Distances[i]; }

    // Piece i, made on first use.
    cBrushPoly& Piece(unsigned i);

    cBrushPoly current, next;
    cBrushPolyCut cut;

private:
    cReusedList<vec3f> m_Normals;
    cReusedList<float> m_Distances;
    cDynArray<cBrushPoly*> m_Pieces;  // owned
};
