// Vertex brushes: an explicit convex polyhedron (vertices, faces with their
// planes, the edges derived from the faces) and the frame values derived from
// it (orientation, scale, centre, radius).
//
// The raw vertex list is what every edit changes and what the record stores.
// A second list holds the vertices rounded to the edit space's snap size;
// every read of the geometry uses it whenever it is not empty, so snapping
// never loses the unsnapped positions until HardSnap makes it permanent.
//
// An edit that would take a raw vertex out of the world, or turn the brush by
// something that is no rotation, is refused with E_FAIL and one message, and
// changes nothing (WorldExtent.h).
#pragma once

#include "Cobrist/Brush.h"
#include "Cobrist/ivbrush.h"

class cBrushPoly;

// Picks the constructor of a brush that starts with no vertices and no faces:
// one whose first geometry comes from elsewhere before its creation.
struct sNoStartPrimitive {};

class cEditVertexBrush : public cCTE1<cEditBrush, IEditVertexBrush, &IID_IEditVertexBrush> {
public:
    // Starts as the configured start primitive, recalculated; sends nothing.
    cEditVertexBrush();
    explicit cEditVertexBrush(sNoStartPrimitive);

    // IEditBrush
    // The flags, then vertices, faces, orientation and scale of a vertex
    // brush; E_FAIL for any other source (the flags stay copied).
    HRESULT CopyFrom(IEditBrush* source) override;
    // Whether the geometry is valid follows from the geometry: once it has
    // been derived, kBF_InvalidGeom keeps what it says, whatever flag word
    // or mask a caller sets.
    HRESULT SetFlag(int32_t mask, int32_t on) override;
    HRESULT SetFlags(int32_t flags) override;
    const vec3f& GetCenter() override;
    float GetRadius() override;
    // The centre.
    const vec3f& GetPosition() override;
    const mat3f& GetOrientation() override;
    const vec3f& GetScale() override;
    HRESULT SetPosition(const vec3f& position) override;
    HRESULT SetOrientation(const mat3f& orientation) override;
    // An axis along which the brush has no extent keeps it.
    HRESULT SetScale(const vec3f& scale) override;
    HRESULT Translate(const vec3f& delta) override;
    HRESULT Rotate(const mat3f& rotation, const vec3f& pivot) override;
    // The axis is in world coordinates.
    HRESULT RotateAxis(const vec3f& axis, float angle, const vec3f& pivot) override;
    // The factors apply along the brush's own axes, or along the world axes
    // when worldAxes is non-zero.
    HRESULT Scale(const vec3f& factors, const vec3f& pivot, int32_t worldAxes) override;
    HRESULT GetVertices(cDynClassArray<vec3f>& out) override;
    HRESULT GetEdgeMidpoints(cDynClassArray<vec3f>& out) override;
    // A face without vertices reports the brush's centre.
    HRESULT GetFaceCenters(cDynClassArray<vec3f>& out) override;
    // The vertex-brush record: the base record, the raw vertices, the edges,
    // the faces, orientation, scale, centre and radius. Read sends nothing and
    // recalculates nothing; a damaged record, or one of a brush outside the
    // world's reach, gives E_FAIL and leaves the geometry as it was. A shape
    // that bounds no solid is read as invalid geometry.
    HRESULT Write(INxStream* stream) override;
    HRESULT Read(INxStream* stream, int32_t version) override;
    HRESULT Convert(int32_t kind) override;
    // Snaps and derives the frame values, planes, edges and validity; the
    // load's Recalculate then finds them current and only refiles the brush
    // and sets its validity flag.
    void DeriveStaged() override;
    // The vertex lists and faces, then the faces' loops.
    void FetchForLoad(int step) const override {
        cEditBrush::FetchForLoad(step);
        if (step == 1) {
            PrefetchBytes(m_Vertices.AsPointer(), m_Vertices.Size() * sizeof(vec3f));
            PrefetchBytes(m_SnappedVertices.AsPointer(), m_SnappedVertices.Size() * sizeof(vec3f));
            PrefetchBytes(m_Faces.AsPointer(), m_Faces.Size() * sizeof(sBrushFace));
        } else if (step == 2) {
            for (unsigned i = 0; i < m_Faces.Size(); ++i)
                PrefetchBytes(m_Faces[i].loop.AsPointer(), m_Faces[i].loop.Size() * sizeof(int));
        }
    }

    // Recalculates on kBM_PreCreate, kBM_Create and kBM_Geometry.
    void OnModify(int32_t bits) override;
    bool FitsWorldAt(const vec3f& position, const mat3f& orientation, const vec3f& scale) override;

    // IEditVertexBrush
    HRESULT TranslateVertex(int i, const vec3f& delta) override;
    int GetNumVertices() override;
    const vec3f& GetVertex(int i) override;
    int GetNumEdges() override;
    const sBrushEdge& GetEdge(int i) override;
    int GetNumFaces() override;
    const sBrushFace& GetFace(int i) override;
    HRESULT HardSnap() override;
    HRESULT SetVertex(int i, const vec3f& v) override;
    HRESULT SetFace(int i, const sBrushFace& face) override;
    HRESULT Recalculate() override;

    // True when the brush has faces that bound no solid: open, flat, all in
    // one point, or with a face that has collapsed into a line or a point.
    bool BoundsNoSolid() const;

    // Sets raw vertices 0 to count - 1 and sends nothing: for a brush that is
    // given its shape before it is created, so that its creation (which
    // recalculates it) is the only change anyone hears of. E_FAIL, after a
    // message and with nothing changed, when the brush has fewer vertices.
    HRESULT SetRawVertices(const vec3f* vertices, int count);
    // Give a brush not yet created its first geometry, sending nothing: its
    // creation derives the rest. The shape's vertices become the raw ones,
    // with the orientation as the brush's axes.
    void SetFirstShape(const cBrushPoly& shape, const mat3f& orientation);
    // A copy of what the source draws (its vertices as read, its faces and
    // frame) with the values it derived from them, which stay current.
    void SetFirstCopy(cEditVertexBrush& source);

protected:
    size_t ObjectBytes() const override { return sizeof(cEditVertexBrush); }
    // The vertex, edge and face lists.
    int32_t OwnedHeapBytes() const override;
    // The vertex-brush record, as Read reads it.
    HRESULT ReadVertexRecord(cRecordReader& in, int32_t version);

    // Every change of the vertices, faces or orientation calls this: the next
    // recalculation derives everything anew. A recalculation that finds the
    // geometry as the last one left it, snapped as before, only refiles the
    // brush and sets its validity flag again.
    void GeometryChanged() { m_DerivedCurrent = false; }

    // The steps of Recalculate, in their order. SnapVertices answers whether
    // the vertices as read have changed.
    bool SnapVertices();
    // The edit space's snap size when the brush snaps, else 0.
    float SnapSize();
    // Whether the brush snaps now differs from whether its vertices were
    // snapped at the last recalculation.
    bool SnapStateChanged();
    void CalculateCenter();
    void CalculateScale();
    void CalculateRadius();
    void CalculateNormals();
    // `staged`: for a brush being loaded, before its space takes it.
    void GenerateEdges(bool staged);
    void CheckValidGeom();
    // The derivation steps between snapping and the validity flag, with the
    // refiling in between unless the brush is `staged`; FindValidity sets
    // m_Invalid.
    void DeriveFromSnapped(bool staged);
    void FindValidity();

    // The snapped list when it has entries, else the raw list.
    cDynClassArray<vec3f>& GetVertexList();
    const cDynClassArray<vec3f>& GetVertexList() const;

    cDynClassArray<vec3f> m_Vertices;
    cDynClassArray<sBrushEdge> m_Edges;
    cDynClassArray<sBrushFace> m_Faces;
    cDynClassArray<vec3f> m_SnappedVertices;
    mat3f m_Orientation;
    vec3f m_Scale;
    vec3f m_Center;
    float m_Radius = 0.0f;
    // The grid of the last snapping into m_SnappedVertices.
    float m_SnapGrid = 0.0f;
    // Whether the frame values, planes, edges and validity follow from the
    // geometry as it is, and the validity they found.
    bool m_DerivedCurrent = false;
    bool m_Invalid = false;
    // Whether the loops close a solid, as GenerateEdges found for
    // CheckValidGeom.
    bool m_Closed = false;

private:
    // Whether the raw vertices (and the orientation, when one is given) may
    // become these: they stay within the bound of the brush's edits, or its
    // check is held. When not, the refusal's message has been raised.
    bool MayBecome(const cDynClassArray<vec3f>& vertices, const mat3f* orientation);
    // Gives the brush these raw vertices, orientation and scale between the
    // geometry notifications; E_FAIL, nothing changed, when it may not
    // become them.
    HRESULT MoveTo(const cDynClassArray<vec3f>& vertices, const mat3f& orientation, const vec3f& scale);
    // Files the brush anew in its edit space's spatial index: its bounding
    // sphere has changed, and overlap searches may run before the change is
    // announced (the walls of a hollow brush run the CSG update from inside
    // the brush's own change handler).
    void RefileInEditSpace();
    // Raises a message and answers false when i is no index of the list.
    static bool CheckIndex(int i, unsigned size, const char* what);
};

// Rounds every component to the nearest multiple of g, halves upward.
vec3f GridSnap(const vec3f& v, float g);
// GridSnap of each of the n points, into `to`, as a vertex brush snaps its
// vertices.
void GridSnapAll(const vec3f* from, vec3f* to, unsigned n, float g);
