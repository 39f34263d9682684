// The face meshes of solid brushes and their texture mapping.
#include <algorithm>
#include <cmath>
#include <memory>

#include "Cobrist/BrushMaterial.h"
#include "Cobrist/BrushSolid.h"
#include "Cobrist/ExactArith.h"
#include "Cobrist/ibrushrel.h"
#include "Cobrist/ibrushset.h"
#include "comtools/apis/ipointer.h"
#include "quillon/appobj.h"
#include "quillon/critmsg.h"
#include "renderer/rendworld.h"

namespace {

// The arrays of a face's polygon: inside the object for the faces of
// ordinary brushes, at fixed places, so that a rebuild asks for no memory,
// in one block on the heap for larger ones. The entries are left unset: the
// rebuild fills every one it uses.
class cFacePolygonArrays {
    static_assert(alignof(vec3f) == alignof(float) && alignof(vec2f) == alignof(float), "float arrays");

public:
    explicit cFacePolygonArrays(int n) {
        if (n <= kInline) {
            m_pPositions = reinterpret_cast<vec3f*>(m_Positions);
            m_pNormals = reinterpret_cast<vec3f*>(m_Normals);
            m_pTexCoords = reinterpret_cast<vec2f*>(m_TexCoords);
            return;
        }
        const auto count = static_cast<size_t>(n);
        m_pHeap = std::make_unique<unsigned char[]>(count * (2 * sizeof(vec3f) + sizeof(vec2f)));
        m_pPositions = reinterpret_cast<vec3f*>(m_pHeap.get());
        m_pNormals = reinterpret_cast<vec3f*>(m_pHeap.get() + count * sizeof(vec3f));
        m_pTexCoords = reinterpret_cast<vec2f*>(m_pHeap.get() + 2 * count * sizeof(vec3f));
    }
    cFacePolygonArrays(const cFacePolygonArrays&) = delete;
    cFacePolygonArrays& operator=(const cFacePolygonArrays&) = delete;

    vec3f* Positions() { return m_pPositions; }
    vec3f* Normals() { return m_pNormals; }
    vec2f* TexCoords() { return m_pTexCoords; }

private:
    static constexpr int kInline = 16;
    alignas(float) unsigned char m_Positions[kInline * sizeof(vec3f)];
    alignas(float) unsigned char m_Normals[kInline * sizeof(vec3f)];
    alignas(float) unsigned char m_TexCoords[kInline * sizeof(vec2f)];
    std::unique_ptr<unsigned char[]> m_pHeap;
    vec3f* m_pPositions;
    vec3f* m_pNormals;
    vec2f* m_pTexCoords;
};

// GatherFacePolygon from the loop's index `from` on, each index through the
// list's check, which reports an index the brush does not hold.
[[gnu::cold, gnu::noinline]] void GatherCheckedFrom(int from, const sBrushFace& record,
                                                    const cDynClassArray<vec3f>& vertices, vec3f* positions,
                                                    vec3f* normals) {
    for (unsigned i = static_cast<unsigned>(from); i < record.loop.Size(); ++i) {
        positions[i] = vertices[static_cast<unsigned>(record.loop.AsPointer()[i])];
        normals[i] = record.normal;
    }
}

// The positions of a face's loop, and the face's normal at each of them. The
// checked reading of a bad index takes over the rest of the loop, so that
// the loop keeps nothing across a call.
inline void GatherFacePolygon(const sBrushFace& record, const cDynClassArray<vec3f>& vertices, vec3f* positions,
                              vec3f* normals) {
    const int n = static_cast<int>(record.loop.Size());
    const int* loop = record.loop.AsPointer();
    const vec3f* vertex = vertices.AsPointer();
    const unsigned count = vertices.Size();
    const vec3f normal = record.normal;
    for (int i = 0; i < n; ++i) {
        const auto v = static_cast<unsigned>(loop[i]);
        if (v >= count)
            return GatherCheckedFrom(i, record, vertices, positions, normals);
        positions[i] = vertex[v];
        normals[i] = normal;
    }
}

}  // namespace

void ComputeFaceTexCoords(const sBrushMaterialAttribs& attribs, int n, const vec3f* positions, const vec3f& normal,
                          vec2f* texCoords) {
    // The two coordinates that span the plane across the normal's largest
    // component; ties go to the lower axis.
    static const int kProjection[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    const float ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
    const int axis = (az > ax && az > ay) ? 2 : (ay > ax ? 1 : 0);
    const int cu = kProjection[axis][0], cv = kProjection[axis][1];

    // An unturned texture (rotation +0, as most are) needs no trigonometry:
    // its cosine and sine are exactly 1 and +0.
    const bool unturned = attribs.rotation == 0.0f && !std::signbit(attribs.rotation);
    const float cr = unturned ? 1.0f : std::cos(attribs.rotation);
    const float sr = unturned ? 0.0f : std::sin(attribs.rotation);
    const float su = attribs.scale.x, sv = attribs.scale.y;
    const float tu = attribs.translation.x, tv = attribs.translation.y;
    const cExactDivider perU(su), perV(sv);
    auto turned = [&](const vec3f& position) {
        const float pu = position[cu] + tu;
        const float pv = position[cv] + tv;
        return vec2f(cr * pu - sr * pv, sr * pu + cr * pv);
    };
    if (n <= 0)
        return;
    // The whole tiles up to the first vertex come off every vertex.
    const vec2f first = turned(positions[0]);
    const float offU = FloorOf(perU(first.x)) * su;
    const float offV = FloorOf(perV(first.y)) * sv;
    for (int i = 0; i < n; ++i) {
        const vec2f uv = i == 0 ? first : turned(positions[i]);
        texCoords[i].Set(perU(uv.x - offU), perV(uv.y - offV));
    }
}

void cSolidBrush::ComputeTexCoords(int face, int n, const vec3f* positions, const vec3f& normal, vec2f* texCoords) {
    // Starting from the defaults gives a value to whatever GetFaceAttribs leaves unwritten.
    sBrushMaterialAttribs attribs = kDefaultFaceAttribs;
    GetFaceAttribs(face, &attribs);
    ComputeFaceTexCoords(attribs, n, positions, normal, texCoords);
}

inline void cSolidBrush::GetFaceLook(int face, int* material, sBrushMaterialAttribs* attribs) {
    if (face >= 0 && static_cast<unsigned>(face) < m_Redirects.Size() && m_Redirects[face].pBrush != nullptr) {
        GetFaceMaterial(face, material);
        GetFaceAttribs(face, attribs);
        return;
    }
    // Without a redirect the face shows what the brush's own manager holds,
    // as the redirect walk would find.
    static_cast<cBrushMaterialManager*>(m_pMaterialManager)->GetLook(face, material, attribs);
}

// Hands out an added reference that the caller must release, or null for a face without a mesh.
// The index is not checked.
IBrushMeshMapping* cSolidBrush::GetFaceMeshMapping(int face) {
    IBrushMeshMapping* mapping = m_FaceMappings[face];
    if (mapping != nullptr)
        mapping->AddRef();
    return mapping;
}

// Points into the array itself, so the pointer must not be kept across RebuildFaceMeshes, which
// resizes that array.
sTriangleSetIdentifier* cSolidBrush::GetFaceTriangleSet(int face) { return &m_FaceTriangleSets[face]; }

void cSolidBrush::RebuildFaceMeshes() {
    if (GetEditSpaceID() == kNoEditSpace || (GetFlags() & kBF_InvalidGeom) != 0)
        return;
    const unsigned n = static_cast<unsigned>(GetNumFaces());
    // Faces that are gone take their meshes with them.
    if (m_FaceMappings.Size() > n) {
        cAutoIPtr<IBrushMeshManager> meshes(AppGetObj<IBrushMeshManager>(IID_IBrushMeshManager));
        for (unsigned i = n; i < m_FaceMappings.Size(); ++i)
            ReleaseFaceMesh(meshes, i);
    }
    m_FaceMappings.SetSize(n);
    m_FaceTriangleSets.SetSize(n);
    cAutoIPtr<IRendWorldManager> renderer(AppGetObj<IRendWorldManager>(IID_IRendWorldManager));
    cAutoIPtr<IBrushMeshManager> meshes(AppGetObj<IBrushMeshManager>(IID_IBrushMeshManager));
    // Building a face's mesh changes neither the brush's flags nor its
    // vertices, so both are looked at once for all faces.
    const cDynClassArray<vec3f>& vertices = GetVertexList();
    for (unsigned face = 0; face < n; ++face)
        BuildFaceMesh(static_cast<int>(face), vertices, renderer, meshes);
}

// Looks at the slots and not at the array size, because ReleaseFaceMeshes empties the slots but
// leaves the arrays at their length.
bool cSolidBrush::HasFaceMeshes() {
    for (unsigned i = 0; i < m_FaceMappings.Size(); ++i)
        if (m_FaceMappings[i] != nullptr)
            return true;
    return false;
}

void cSolidBrush::ReleaseFaceMeshes() {
    cAutoIPtr<IBrushMeshManager> meshes(AppGetObj<IBrushMeshManager>(IID_IBrushMeshManager));
    for (unsigned i = 0; i < m_FaceMappings.Size(); ++i)
        ReleaseFaceMesh(meshes, i);
}

// The triangle set is removed while the brush's reference still holds the mapping. Without a mesh
// manager that reference is dropped all the same. An empty slot is left alone, so releasing twice
// does no harm.
void cSolidBrush::ReleaseFaceMesh(IBrushMeshManager* meshes, unsigned face) {
    IBrushMeshMapping* mapping = m_FaceMappings[face];
    if (mapping == nullptr)
        return;
    if (meshes != nullptr)
        meshes->RemoveTriangleSet(mapping, &m_FaceTriangleSets[face]);
    m_FaceMappings[face] = nullptr;
    mapping->Release();
}

void cSolidBrush::RebuildFaceMesh(int face) {
    if ((GetFlags() & kBF_InvalidGeom) != 0)
        return;
    cAutoIPtr<IRendWorldManager> renderer(AppGetObj<IRendWorldManager>(IID_IRendWorldManager));
    cAutoIPtr<IBrushMeshManager> meshes(AppGetObj<IBrushMeshManager>(IID_IBrushMeshManager));
    RebuildFaceMesh(face, renderer, meshes);
}

void cSolidBrush::RebuildFaceMesh(int face, IRendWorldManager* renderer, IBrushMeshManager* meshes) {
    if ((GetFlags() & kBF_InvalidGeom) == 0)
        BuildFaceMesh(face, GetVertexList(), renderer, meshes);
}

// Inside the loop over a brush's faces, which keeps what the faces share at
// hand.
[[gnu::always_inline]] inline void cSolidBrush::BuildFaceMesh(int face, const cDynClassArray<vec3f>& vertices,
                                                              IRendWorldManager* renderer, IBrushMeshManager* meshes) {
    int material = kDefaultFaceMaterial;
    sBrushMaterialAttribs attribs = kDefaultFaceAttribs;
    GetFaceLook(face, &material, &attribs);

    const sBrushFace& record = m_Faces[face];
    const int n = static_cast<int>(record.loop.Size());
    cFacePolygonArrays arrays(n);
    GatherFacePolygon(record, vertices, arrays.Positions(), arrays.Normals());
    ComputeFaceTexCoords(attribs, n, arrays.Positions(), record.normal, arrays.TexCoords());
    const sBrushFacePolygon polygon = {n, arrays.Positions(), arrays.TexCoords(), arrays.Normals()};

    if (renderer != nullptr)
        renderer->ProcessFacePolygon(&polygon);
    if (meshes == nullptr)
        return;
    // Letting go of the old mesh leaves the lists' lengths as they are.
    IBrushMeshMapping*& mapping = m_FaceMappings[face];
    if (mapping != nullptr)
        ReleaseFaceMesh(meshes, static_cast<unsigned>(face));
    meshes->AddTriangleSet(material, &polygon, static_cast<IEditBrush*>(this), &mapping, &m_FaceTriangleSets[face]);
}

void cSolidBrush::RefreshFace(int face) {
    // With one of these flags set, the face is shown by other brushes, so no mesh is rebuilt here.
    if ((GetFlags() & (kBF_Subtraction | kBF_HasSubResults | kBF_Hollow)) != 0) {
        PassFaceChangeOn(face);
        return;
    }
    // The negative test comes before the cast, which would turn -1 into a huge index. A brush
    // whose meshes were never built has no slots and is passed over.
    if (face >= 0 && static_cast<unsigned>(face) < m_FaceMappings.Size())
        RebuildFaceMesh(face);
}

// The fragments of a subtraction or a cut brush and the walls of a hollow
// brush show its faces through their redirects.
void cSolidBrush::PassFaceChangeOn(int face) {
    cAutoIPtr<IBrushRel> relations(AppGetObj<IBrushRel>(IID_IBrushRel));
    if (relations == nullptr)
        return;
    static const struct {
        int32_t flag;
        int32_t kind;
    } kDerived[] = {
        {kBF_Subtraction, kBrushRel_SubtractionResult},
        {kBF_HasSubResults, kBrushRel_SourceResult},
        {kBF_Hollow, kBrushRel_HollowResult},
    };
    IEditBrush* self = static_cast<IEditBrush*>(this);
    // The flags are tested one by one, so a brush that is both hollow and a subtraction tells its
    // walls as well as its fragments.
    for (const auto& derived : kDerived) {
        if ((GetFlags() & derived.flag) == 0)
            continue;
        cAutoIPtr<IBrushSet> brushes(relations->GetRelatedBrushes(derived.kind, self, nullptr));
        for (int32_t i = 0; i < brushes->GetNumBrushes(); ++i) {
            cAutoIPtr<ISolidBrush> solid(QueryInterfacePtr<ISolidBrush>(brushes->AccessBrush(i), IID_ISolidBrush));
            // Brush and face together name the source, the same pair BuildWall gives to
            // SetFaceRedirect for a wall's inner face.
            if (solid != nullptr)
                solid->OnRedirectSourceChange(self, face);
        }
    }
}

// Swaps the mapping of the one face that matches both the old mapping and the old identifier; the
// mapping alone does not settle which face is meant.
HRESULT cSolidBrush::ReplaceMeshMapping(IBrushMeshMapping* oldMapping, sTriangleSetIdentifier oldID,
                                        IBrushMeshMapping* newMapping, sTriangleSetIdentifier newID) {
    const unsigned n = std::min(static_cast<unsigned>(GetNumFaces()), m_FaceMappings.Size());
    for (unsigned i = 0; i < n; ++i) {
        if (m_FaceMappings[i] != oldMapping || !(m_FaceTriangleSets[i] == oldID))
            continue;
        // The new reference is taken before the old one is released, so the count cannot touch
        // zero in between when both are the same mapping.
        if (newMapping != nullptr)
            newMapping->AddRef();
        m_FaceMappings[i] = newMapping;
        m_FaceTriangleSets[i] = newID;
        oldMapping->Release();
        return S_OK;
    }
    // No face matched: this is reported, but the caller still gets S_OK.
    CriticalMsg("i != GetNumFaces()");
    return S_OK;
}
