// The part of the world check that compares the face meshes of solid brushes,
// the brush mesh manager's filing and the renderer worlds with the brushes.
#include <algorithm>
#include <cmath>
#include <tuple>

#include "Cobrist/BrushSolid.h"
#include "Cobrist/ibrushmesh.h"
#include "Cobrist/ifbrush.h"
#include "comtools/apis/ipointer.h"
#include "world_check.h"
#include "world_check_parts.h"

namespace {

// The cube key of a position, as the brush mesh manager files a polygon by
// its first vertex: each coordinate truncated (saturating, NaN as the
// largest value), then divided by 8 toward zero, masked into its field.
int32_t CubeKeyOf(const vec3f& p) {
    // Rounding toward zero happens twice, so the cube at the origin spans everything between -8
    // and 8: 7.5 and -7.5 both give 0, 17.9 gives 2, and -8 gives -1.
    auto cube = [](float x) {
        // NaN is sorted out before the clamp, which would pass it on to an integer cast with no
        // defined result. The work is done in double because a float cannot hold 2147483647
        // exactly.
        const double whole =
            std::isnan(x) ? INT32_MAX : std::clamp(std::trunc(static_cast<double>(x)), -2147483648.0, 2147483647.0);
        return static_cast<uint32_t>(static_cast<int32_t>(whole) / 8);
    };
    // x takes the low 11 bits, y the next 11 and z the top 10. The fields do not overlap, so
    // adding them is the same as joining them: (8, 16, 24) gives cubes 1, 2 and 3 and the key
    // 0xC01001. The unsigned values keep the shifts defined for negative cubes.
    return static_cast<int32_t>((cube(p.x) & 0x7FFu) + ((cube(p.y) << 11) & 0x3FF800u) +
                                ((cube(p.z) << 22) & 0xFFC00000u));
}

// Equal up to rounding; attributes that do not make numbers (a scale of 0)
// make the same non-numbers on every build.
bool Near(float a, float b) {
    // Plain equality comes first because two equal infinities have a NaN difference. The tolerance
    // grows with `a`: 1e-5 around 0, about 1e-3 around 99.
    return a == b || (std::isnan(a) && std::isnan(b)) || std::fabs(a - b) <= 1e-5f * (1.0f + std::fabs(a));
}
bool Near(const vec3f& a, const vec3f& b) { return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z); }
bool Near(const vec2f& a, const vec2f& b) { return Near(a.x, b.x) && Near(a.y, b.y); }

// What a mapping is given by the faces that name it.
struct sMappingUse {
    // CheckFace writes the space and material again for each face, so the last face seen decides
    // them; only `faces` accumulates.
    int32_t space;
    int faces = 0;
    // Taken from the cube, not the face, so that the surface is later compared with the cube it is
    // filed in. CheckFace compares face and cube.
    int32_t material;
};

// Works in two passes. CheckBrush and CheckFace compare each face with its mesh and note in m_Uses
// and m_Named which mappings and triangle sets the faces name; CheckRendererWorld then holds each
// space's renderer world against these notes.
class cMeshCheck {
public:
    cMeshCheck(const sWorldView& view, cWorldFaults& faults) : m_View(view), m_Faults(faults) {}

    void Run(unsigned parts) {
        m_Faults.Kind("meshes");
        // All brushes come before the first space: a tally that is still incomplete would make
        // good triangle sets look stale and the face counts too low.
        for (IEditBrush* brush : m_View.all)
            CheckBrush(brush);
        for (const int32_t space : m_View.spaces)
            CheckRendererWorld(space, (parts & kWCP_NoSurplusMeshes) != 0);
    }

private:
    // A brush is drawn by its own type: the one its flags give.
    void CheckBrush(IEditBrush* brush) {
        auto* solid = dynamic_cast<cSolidBrush*>(brush);
        if (solid == nullptr)
            return;
        const eSolidType type = solid->GetSolidType();
        if (type != SolidTypeOfFlags(brush->GetFlags()))
            m_Faults.Add() << BrushName(brush) << " takes itself for solid type " << type << ", its flags make it "
                           << SolidTypeOfFlags(brush->GetFlags());
        cAutoIPtr<IEditFaceBrush> faces(QueryInterfacePtr<IEditFaceBrush>(brush, IID_IEditFaceBrush));
        // Four conditions make a brush drawn by its own meshes: plain type, a place in an edit
        // space, valid geometry and at least one face. If one fails, having face meshes is itself
        // the fault.
        const bool shown = type == kST_Plain && brush->GetEditSpaceID() != kNoEditSpace &&
                           !m_View.Has(kBF_InvalidGeom, brush) && faces->GetNumFaces() > 0;
        if (!shown) {
            if (solid->HasFaceMeshes())
                m_Faults.Add() << BrushName(brush) << " is not drawn itself, but has face meshes";
            return;
        }
        for (int face = 0; face < faces->GetNumFaces(); ++face)
            CheckFace(brush, solid, faces, face);
    }

    void CheckFace(IEditBrush* brush, cSolidBrush* solid, IEditFaceBrush* faces, int face) {
        auto at = [&]() -> std::ostream& { return m_Faults.Add() << BrushName(brush) << " face " << face; };
        cAutoIPtr<IBrushMeshMapping> mapping(solid->GetFaceMeshMapping(face));
        if (mapping == nullptr) {
            at() << " has no mesh";
            return;
        }
        // Dereferenced only after the mapping is known to exist; a face without one has already
        // returned.
        const sTriangleSetIdentifier id = *solid->GetFaceTriangleSet(face);
        const sBrushFace& record = faces->GetFace(face);
        const int n = static_cast<int>(record.loop.Size());
        std::vector<vec3f> positions;
        for (int k = 0; k < n; ++k)
            positions.push_back(faces->GetVertex(record.loop[k]));
        // Computed afresh from the loop's positions and the face normal, to be compared below with
        // what the mesh stores.
        std::vector<vec2f> texCoords(positions.size());
        if (n > 0)
            solid->ComputeTexCoords(face, n, positions.data(), record.normal, texCoords.data());
        int material = 0;
        solid->GetFaceMaterial(face, &material);

        IBrushMeshCube* cube = mapping->AccessCube();
        if (cube == nullptr) {
            // Returning here keeps the cleared mapping out of m_Uses and m_Named, so this face
            // adds nothing to the counts of the second pass.
            at() << " names a mapping that has been cleared";
            return;
        }
        if (cube->GetMaterial() != material)
            at() << " is filed under material " << cube->GetMaterial() << ", its material is " << material;
        // The key depends on the first loop vertex alone, so an empty loop has none to compare.
        // std::hex stays set on the shared stream, hence the std::dec at the end.
        if (n > 0 && cube->GetKey() != CubeKeyOf(positions[0]))
            at() << " is filed in cube 0x" << std::hex << cube->GetKey() << ", its first vertex lies in cube 0x"
                 << CubeKeyOf(positions[0]) << std::dec;
        IEditSpace* space = m_View.wr->AccessEditSpace(brush->GetEditSpaceID());
        if (mapping->GetRendWorld() != space->AccessRendererWorld())
            at() << " has its mesh in the renderer world of another edit space";
        bool recorded = false;
        for (int32_t i = 0; i < mapping->GetNumTriangleSets(); ++i) {
            sTriangleSetInfo info{};
            if (FAILED(mapping->GetTriangleSetInfo(i, &info)))
                continue;
            // Both the brush and the identifier must match, since one mapping can hold sets of
            // several brushes and several faces of one brush. The entry's reference to the brush
            // is released on every round.
            recorded = recorded || (info.pBrush == static_cast<IUnknown*>(brush) && info.id == id);
            info.pBrush->Release();
        }
        if (!recorded)
            at() << " is not among the triangle sets of its mapping";
        // Noted before the triangles are compared, so a face with wrong triangles still counts as
        // a user of its mapping and causes no second fault there.
        m_Named.insert({mapping, id.mesh, id.set});
        sMappingUse& use = m_Uses[mapping];
        use.space = brush->GetEditSpaceID();
        use.material = cube->GetMaterial();
        ++use.faces;

        IRendMesh* mesh = mapping->GetRendMesh();
        int32_t corners = 0;
        const sRendVertex* stored = mesh == nullptr ? nullptr : mesh->GetTriangleSetVertices(&id, &corners);
        if (stored == nullptr) {
            at() << " has no triangles in its renderer mesh";
            return;
        }
        // A loop of n vertices makes n - 2 triangles: 5 vertices need 9 corners. Below 3 vertices
        // the expected count is held at 0.
        if (corners != 3 * std::max(n - 2, 0)) {
            at() << " has " << corners / 3 << " triangles in its mesh for " << n << " vertices";
            return;
        }
        // The fan around the first vertex, as the renderer stores a polygon.
        for (int t = 0; t + 2 < n; ++t) {
            // Triangle t joins loop vertices 0, t + 1 and t + 2, so a quad is stored as 0, 1, 2,
            // 0, 2, 3.
            const int corner[3] = {0, t + 1, t + 2};
            for (int c = 0; c < 3; ++c) {
                const sRendVertex& v = stored[3 * t + c];
                const int k = corner[c];
                // Position and texture coordinates are looked up by loop vertex, while every
                // corner shares the face normal. The first difference ends the face, giving one
                // fault rather than one per corner.
                if (!Near(v.position, positions[k]) || !Near(v.normal, record.normal) ||
                    !Near(v.texCoord, texCoords[k])) {
                    at() << " has triangles that are not its fan (vertex " << k << " of the loop differs in its "
                         << (!Near(v.position, positions[k])  ? "position"
                             : !Near(v.normal, record.normal) ? "normal"
                                                              : "texture coordinates")
                         << ")";
                    return;
                }
            }
        }
    }

    // Names the brushes of a mapping's triangle sets that no face of theirs
    // names.
    std::string StaleSets(IBrushMeshMapping* mapping) {
        // A set of texts, so a brush with several stale sets is named once.
        std::set<std::string> stale;
        for (int32_t i = 0; i < mapping->GetNumTriangleSets(); ++i) {
            sTriangleSetInfo info{};
            if (FAILED(mapping->GetTriangleSetInfo(i, &info)))
                continue;
            // The brush may have left the world, but the reference that came with the info is held
            // until the Release below, after its last use.
            auto* brush = static_cast<IEditBrush*>(info.pBrush);
            if (m_Named.count({mapping, info.id.mesh, info.id.set}) == 0)
                stale.insert(std::to_string(brush->GetID()) +
                             (m_View.live.count(brush) != 0 ? "" : " (not in the world)"));
            info.pBrush->Release();
        }
        std::string text;
        // The first name brings the lead-in, giving ", stale sets of brushes 12, 15"; with nothing
        // stale the text is empty and can be appended as it is.
        for (const std::string& name : stale)
            text += (text.empty() ? ", stale sets of brushes " : ", ") + name;
        return text;
    }

    // The surfaces and objects of the space's renderer world are those of
    // the mappings its brushes name, each holding just their faces (with
    // `surplus`; without, only the mappings' own surfaces and objects).
    void CheckRendererWorld(int32_t spaceID, bool surplus) {
        IRendWorld* world = m_View.wr->AccessEditSpace(spaceID)->AccessRendererWorld();
        if (world == nullptr)
            return;
        int32_t mappings = 0;
        for (const auto& entry : m_Uses) {
            IBrushMeshMapping* mapping = entry.first;
            const sMappingUse& use = entry.second;
            if (use.space != spaceID)
                continue;
            ++mappings;
            auto at = [&]() -> std::ostream& {
                return m_Faults.Add() << "the mapping of surface " << mapping->GetSurf() << " in space " << spaceID;
            };
            // Each face accounts for exactly one triangle set, so a higher count means sets that
            // no face names, which StaleSets lists by brush.
            if (surplus && mapping->GetNumTriangleSets() != use.faces)
                at() << " holds " << mapping->GetNumTriangleSets() << " triangle sets for " << use.faces << " faces"
                     << StaleSets(mapping);
            IRendMesh* mesh = mapping->GetRendMesh();
            if (surplus && mesh != nullptr && mesh->GetNumTriangleSets() != use.faces)
                at() << " has a mesh of " << mesh->GetNumTriangleSets() << " triangle sets for " << use.faces
                     << " faces";
            if (world->GetObjectSurface(mapping->GetObj()) != mapping->GetSurf() ||
                !world->IsObjectInWorld(mapping->GetObj()))
                at() << " has no object of its own in the world";
            if (world->GetSurfaceMaterial(mapping->GetSurf()) != use.material)
                at() << " is a surface of material " << world->GetSurfaceMaterial(mapping->GetSurf())
                     << " in a cube of material " << use.material;
        }
        // The loop starts from mappings that faces name and cannot meet a surface or object
        // outside them. The totals can: one surface and one object are expected per mapping.
        if (surplus && (world->GetNumSurfaces() != mappings || world->GetNumObjects() != mappings))
            m_Faults.Add() << "the renderer world of space " << spaceID << " holds " << world->GetNumSurfaces()
                           << " surfaces and " << world->GetNumObjects() << " objects, the faces of its brushes use "
                           << mappings;
    }

    const sWorldView& m_View;
    cWorldFaults& m_Faults;
    // The keys are borrowed pointers, as CheckFace drops its own reference on return; the world
    // must not change during Run.
    std::map<IBrushMeshMapping*, sMappingUse> m_Uses;
    std::set<std::tuple<IBrushMeshMapping*, int32_t, int32_t>> m_Named;  // the sets faces name
};

}  // namespace

void CheckMeshes(const sWorldView& view, unsigned parts, cWorldFaults& faults) { cMeshCheck(view, faults).Run(parts); }
