// Face brushes: vertex brushes whose geometry other components rebuild
// wholesale (counts, vertices, faces) and cut by planes. A brush clipped by
// every face plane of another brush becomes their intersection.
#pragma once

#include "Cobrist/VBrushConv.h"
#include "Cobrist/ifbrush.h"

class cEditFaceBrush : public cCTE1<cEditVertexBrush, IEditFaceBrush, &IID_IEditFaceBrush> {
public:
    using cCTE1<cEditVertexBrush, IEditFaceBrush, &IID_IEditFaceBrush>::cCTE1;

    // Keeps the part of the brush with Dot(normal, v) - d < 0 and closes it
    // with a cap face in the plane; the normal must be a unit vector. The
    // vertices are renumbered in the order the faces first use them; kept
    // vertices stay where they are (cBrushPolyCut).
    HRESULT Clip(const vec3f& normal, float d) override;

    // Shared by IEditVertexBrush and IEditFaceBrush: one implementation each.
    int GetNumVertices() override;
    const vec3f& GetVertex(int i) override;
    int GetNumFaces() override;
    const sBrushFace& GetFace(int i) override;
    HRESULT SetVertex(int i, const vec3f& v) override;
    HRESULT SetFace(int i, const sBrushFace& face) override;

    // Resize without notification; a negative count is refused with E_FAIL.
    HRESULT SetNumVertices(int n) override;
    HRESULT SetNumFaces(int n) override;

protected:
    size_t ObjectBytes() const override { return sizeof(cEditFaceBrush); }
};

// The point where the edge from a (current) to b (previous) crosses the
// plane.
vec3f ClipIntersect(const vec3f& normal, float d, const vec3f& a, const vec3f& b);
