// The vertex brush interface: a brush given by an explicit convex polyhedron,
// with its face and edge records.
#pragma once

#include "cpptools/apis/dynarray.h"
#include "quillon/iids.h"
#include "quillon/types.h"
#include "quillon/vecmath.h"

// One face of a vertex brush. The loop lists vertex indices clockwise as seen
// from outside; the normal is the outward unit normal and d = Dot(first loop
// vertex, normal). A point v lies inside the face's plane when
// Dot(normal, v) - d < 0.
struct sBrushFace {
    cDynArray<int> loop;
    vec3f normal;
    // Set to 0 so that a face not yet computed never carries stray bytes into
    // a record.
    float d = 0.0f;
};

// One undirected edge between the vertices a and b; an edge list holds each
// edge once.
struct sBrushEdge {
    int32_t a;
    int32_t b;
};

struct IEditVertexBrush : IUnknown {
    // Moves raw vertex i by delta.
    virtual HRESULT TranslateVertex(int i, const vec3f& delta) = 0;
    // The number of raw vertices.
    virtual int GetNumVertices() = 0;
    // Vertex i as read: snapped when the brush has snapped vertices.
    virtual const vec3f& GetVertex(int i) = 0;
    virtual int GetNumEdges() = 0;
    virtual const sBrushEdge& GetEdge(int i) = 0;
    virtual int GetNumFaces() = 0;
    virtual const sBrushFace& GetFace(int i) = 0;
    // Makes the snapped positions the raw ones.
    virtual HRESULT HardSnap() = 0;
    virtual HRESULT SetVertex(int i, const vec3f& v) = 0;
    virtual HRESULT SetFace(int i, const sBrushFace& face) = 0;
    // Derives snapping, centre, scale, radius, planes, edges and validity.
    virtual HRESULT Recalculate() = 0;
};
