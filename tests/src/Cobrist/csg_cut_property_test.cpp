// Properties of the fragments the CSG run cuts: random turned and sheared
// boxes and prisms cut by one to three random turned subtractions. The pieces
// drawn in place of a brush are closed and convex, lie inside the brush, are
// pairwise disjoint and clear of the subtractions, and their volumes add up
// to the brush minus the union of its cutters, which an independent clipper in
// double precision measures. A subtraction that one of its own planes
// separates from a brush leaves it whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Cobrist/ibrushset.h"
#include "Cobrist/ifbrush.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/vecinl.h"
#include "csg_support.h"
#include "editor/editconfig.h"
#include "geomtest.h"
#include "solid_check.h"

namespace {

// A vertex may lie this far (times the largest coordinate) off the planes it
// is on: the on-plane tolerance of a cut, twice over.
constexpr double kLengthTolerance = 8e-6;
// The volumes add up within this fraction of the brush's volume, plus this
// many float steps of the largest coordinate times the area of the pieces.
constexpr double kVolumeFraction = 1e-6;
constexpr double kFloatSteps = 40;
constexpr double kFloatStep = 1.0 / (1 << 23);

struct sShape {
    const char* name;
    int mode;   // start primitive
    int sides;  // of a prism
    bool sheared;
};

// Holds the major-geometry changes of what is made while it lives.
class cMajorGeomLock {
public:
    explicit cMajorGeomLock(IEditorWR* wr) : m_pEditorWR(wr) { m_pEditorWR->LockForMajorGeom(); }
    ~cMajorGeomLock() { m_pEditorWR->UnlockForMajorGeom(); }
    cMajorGeomLock(const cMajorGeomLock&) = delete;
    cMajorGeomLock& operator=(const cMajorGeomLock&) = delete;

private:
    IEditorWR* m_pEditorWR;
};

class CSGCutPropertyTest : public CSGWorldTest {
protected:
    void SetUp() override {
        CSGWorldTest::SetUp();
        Space(0)->DisableVertexSnap();
    }

    static IEditFaceBrush* Faces(IEditBrush* brush) {
        return QueryInterfacePtr<IEditFaceBrush>(brush, IID_IEditFaceBrush);
    }

    // A target of the shape, scaled, turned and moved at random.
    IEditBrush* RandomTarget(const sShape& shape, std::mt19937& random) {
        cConfigKeys keys;
        keys.SetKey("solid_create_mode", shape.mode);
        keys.SetKey("solid_side_count", shape.sides);
        std::uniform_real_distribution<float> size(1.0f, 6.0f), offset(-1.0f, 1.0f), shear(-0.6f, 0.6f);
        // The CSG run follows the brush once it has its shape.
        cMajorGeomLock lock(WR());
        IEditBrush* t =
            Box(vec3f(offset(random), offset(random), offset(random)), vec3f(size(random), size(random), size(random)));
        t->SetOrientation(RandomTurn(random));
        if (shape.sheared) {
            // Each vertex moves along x in proportion to its height: faces
            // stay planar, the brush stays convex.
            cAutoIPtr<IEditFaceBrush> faces(Faces(t));
            const float along = shear(random);
            for (int v = 0; v < faces->GetNumVertices(); ++v) {
                const vec3f p = faces->GetVertex(v);
                faces->SetVertex(v, vec3f(p.x + along * p.z, p.y, p.z));
            }
        }
        return t;
    }

    // A turned box that makes itself a subtraction, near the target.
    IEditBrush* RandomSubtraction(std::mt19937& random) {
        std::uniform_real_distribution<float> size(0.5f, 4.0f), offset(-2.5f, 2.5f);
        cMajorGeomLock lock(WR());
        IEditBrush* s =
            Box(vec3f(offset(random), offset(random), offset(random)), vec3f(size(random), size(random), size(random)));
        s->SetOrientation(RandomTurn(random));
        s->SetFlag(kBF_Subtraction, 1);
        return s;
    }

    static mat3f RandomTurn(std::mt19937& random) {
        std::normal_distribution<float> gauss;
        std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
        vec3f axis(gauss(random), gauss(random), gauss(random));
        if (MagSq(axis) < 1e-4f)
            axis = vec3f(0, 0, 1);
        return mat3f(Norm(axis), angle(random));
    }

    // The brushes drawn in place of `from`: the leaves of its fragment tree,
    // or the brush itself when it is not cut.
    void Pieces(IEditBrush* from, std::vector<IEditBrush*>& out) {
        if ((from->GetFlags() & kBF_HasSubResults) == 0) {
            out.push_back(from);
            return;
        }
        // Not held to the end of the test: every live set hears every change.
        cAutoIPtr<IBrushSet> set(m_pRel->GetRelatedBrushes(kBrushRel_SourceResult, from, nullptr));
        for (int i = 0; i < set->GetNumBrushes(); ++i)
            Pieces(set->AccessBrush(i), out);
    }

    // The volume of the target inside the union of the cutters, by inclusion
    // and exclusion over the cutters' intersections.
    static double CutVolume(const cRefSolid& target, const std::vector<std::vector<sRefPlane>>& cutters) {
        double volume = 0;
        const unsigned n = static_cast<unsigned>(cutters.size());
        for (unsigned subset = 1; subset < (1u << n); ++subset) {
            cRefSolid common = target;
            int members = 0;
            for (unsigned k = 0; k < n; ++k)
                if ((subset >> k) & 1u) {
                    common = ClipRefSolid(common, cutters[k]);
                    ++members;
                }
            volume += (members % 2 == 1 ? 1 : -1) * RefVolume(common);
        }
        return volume;
    }

    static double Area(IEditFaceBrush* brush) {
        double area = 0;
        for (int f = 0; f < brush->GetNumFaces(); ++f) {
            const sBrushFace& face = brush->GetFace(f);
            vec3f sum;
            for (unsigned k = 1; k + 1 < face.loop.Size(); ++k)
                sum += Cross(brush->GetVertex(face.loop[k]) - brush->GetVertex(face.loop[0u]),
                             brush->GetVertex(face.loop[k + 1]) - brush->GetVertex(face.loop[0u]));
            area += 0.5 * Mag(sum);
        }
        return area;
    }

    static double Magnitude(IEditFaceBrush* brush) {
        double largest = 1;
        for (int v = 0; v < brush->GetNumVertices(); ++v) {
            const vec3f& p = brush->GetVertex(v);
            largest = std::max({largest, std::fabs(double{p.x}), std::fabs(double{p.y}), std::fabs(double{p.z})});
        }
        return largest;
    }

    // How far the farthest vertex of `inner` lies outside the planes of
    // `outer`.
    static double Outside(IEditFaceBrush* inner, IEditFaceBrush* outer) {
        double worst = -1e30;
        for (int f = 0; f < outer->GetNumFaces(); ++f)
            for (int v = 0; v < inner->GetNumVertices(); ++v)
                worst = std::max(
                    worst, double{Dot(outer->GetFace(f).normal, inner->GetVertex(v))} - double{outer->GetFace(f).d});
        return worst;
    }

    // Checks every property of the pieces of t cut by the subtractions; false
    // when one fails, with a message naming the case.
    bool CheckPieces(IEditBrush* t, const std::vector<IEditBrush*>& subtractions, const std::string& what) {
        cAutoIPtr<IEditFaceBrush> whole(Faces(t));
        const double magnitude = Magnitude(whole);
        const double length = kLengthTolerance * magnitude;
        const cRefSolid target = RefSolidOf(whole);
        std::vector<std::vector<sRefPlane>> cutters;
        for (IEditBrush* s : subtractions) {
            cAutoIPtr<IEditFaceBrush> faces(Faces(s));
            cutters.push_back(RefPlanesOf(RefSolidOf(faces)));
        }
        std::vector<IEditBrush*> pieces;
        Pieces(t, pieces);
        std::vector<cRefSolid> solids;
        for (IEditBrush* piece : pieces) {
            cAutoIPtr<IEditFaceBrush> faces(Faces(piece));
            solids.push_back(RefSolidOf(faces));
        }
        bool ok = true;
        double volume = 0, area = 0;
        for (size_t i = 0; i < pieces.size(); ++i) {
            cAutoIPtr<IEditFaceBrush> piece(Faces(pieces[i]));
            const sSolidReport report = CheckSolid(piece);
            const std::string name = what + ", piece " + std::to_string(i);
            volume += report.volume;
            const double pieceArea = Area(piece);
            area += pieceArea;
            const bool closed = report.closed && report.euler == 2 && (pieces[i]->GetFlags() & kBF_InvalidGeom) == 0;
            EXPECT_TRUE(closed) << name << ": " << report.Describe();
            const double bent = ConvexityError(pieces[i]);
            EXPECT_LE(bent, length) << name << " is not convex";
            const double beyond = Outside(piece, whole);
            EXPECT_LE(beyond, length) << name << " reaches outside its brush";
            ok = ok && closed && bent <= length && beyond <= length;
            // Clear of a convex solid: what of the piece lies inside all its
            // planes is no more than a sliver as thick as the tolerance.
            const double sliver = length * pieceArea;
            for (size_t k = 0; k < cutters.size(); ++k) {
                const double common = RefVolume(ClipRefSolid(solids[i], cutters[k]));
                EXPECT_LE(common, sliver) << name << " overlaps subtraction " << k;
                ok = ok && common <= sliver;
            }
            for (size_t j = 0; j < i; ++j) {
                // Most pairs have a face plane between them.
                if (Separated(pieces[i], pieces[j], length))
                    continue;
                const double common = RefVolume(ClipRefSolid(solids[i], RefPlanesOf(solids[j])));
                EXPECT_LE(common, sliver) << name << " overlaps piece " << j;
                ok = ok && common <= sliver;
            }
        }
        const double expected = RefVolume(target) - CutVolume(target, cutters);
        const double tolerance = kVolumeFraction * RefVolume(target) + kFloatSteps * kFloatStep * magnitude * area;
        EXPECT_NEAR(volume, expected, tolerance) << what << ": " << pieces.size() << " pieces";
        return ok && std::fabs(volume - expected) <= tolerance;
    }

    // Cuts targets of the shape by one to three subtractions, each case from
    // its own seed, and checks them all.
    void CheckShape(const sShape& shape, unsigned seed, int cases) {
        int cut = 0;
        for (int c = 0; c < cases; ++c) {
            std::mt19937 random(seed + static_cast<unsigned>(c));
            IEditBrush* t = RandomTarget(shape, random);
            std::vector<IEditBrush*> subtractions;
            const int count = 1 + c % 3;
            for (int k = 0; k < count; ++k)
                subtractions.push_back(RandomSubtraction(random));
            cut += (t->GetFlags() & kBF_HasSubResults) != 0 ? 1 : 0;
            const std::string what = std::string(shape.name) + ", case " + std::to_string(c);
            const bool ok = CheckPieces(t, subtractions, what);
            // The target first: its pieces go with it, and no later case is
            // cut by these subtractions.
            WR()->DestroyBrush(t);
            for (IEditBrush* s : subtractions)
                WR()->DestroyBrush(s);
            if (!ok)
                return;  // one case's messages are enough
        }
        EXPECT_GT(cut, cases / 2) << shape.name << ": the subtractions should mostly reach the targets";
    }
};

TEST_F(CSGCutPropertyTest, PiecesOfTurnedAndShearedBrushesTileThemAroundTheirCutters) {
    const sShape shapes[] = {
        {"turned box", kSCM_Box, 4, false},
        {"sheared box", kSCM_Box, 4, true},
        {"turned prism", kSCM_Cylinder, 7, false},
        {"sheared prism", kSCM_Cylinder, 5, true},
    };
    unsigned seed = 1;
    for (const sShape& shape : shapes)
        CheckShape(shape, seed += 100000, 60);
}

// A brush and a subtraction that provably do not meet: one of the
// subtraction's planes has the whole brush outside it. The brush is cut into
// one piece, itself.
TEST_F(CSGCutPropertyTest, ASubtractionThatOneOfItsPlanesSeparatesLeavesTheBrushWhole) {
    struct sSolid {
        std::vector<vec3f> vertices;
        std::vector<std::vector<int>> faces;
    };
    const sSolid brush{{{43, -436, 627},
                        {66, -452, 598},
                        {62, -413, 642},
                        {85, -429, 613},
                        {36, -442, 616},
                        {59, -458, 587},
                        {55, -419, 631},
                        {78, -435, 602}},
                       {{4, 6, 2, 0}, {1, 3, 7, 5}, {0, 1, 5, 4}, {6, 7, 3, 2}, {2, 3, 1, 0}, {4, 5, 7, 6}}};
    const sSolid subtraction{{{66, -404, 613},
                              {51, -389, 602},
                              {69, -403, 596},
                              {54, -388, 585},
                              {71, -415, 595},
                              {56, -400, 584},
                              {74, -414, 578},
                              {59, -399, 567}},
                             {{0, 2, 6, 4}, {5, 7, 3, 1}, {4, 5, 1, 0}, {2, 3, 7, 6}, {0, 1, 3, 2}, {6, 7, 5, 4}}};
    auto make = [&](const sSolid& solid) {
        IEditBrush* b = Box(vec3f(0, 0, 0), vec3f(1, 1, 1));
        cAutoIPtr<IEditFaceBrush> faces(Faces(b));
        faces->SetNumVertices(static_cast<int>(solid.vertices.size()));
        for (size_t v = 0; v < solid.vertices.size(); ++v)
            faces->SetVertex(static_cast<int>(v), solid.vertices[v]);
        faces->SetNumFaces(static_cast<int>(solid.faces.size()));
        for (size_t f = 0; f < solid.faces.size(); ++f) {
            sBrushFace face;
            for (int index : solid.faces[f])
                face.loop.Append(index);
            faces->SetFace(static_cast<int>(f), face);
        }
        return b;
    };
    IEditBrush* t = make(brush);
    cAutoIPtr<IEditFaceBrush> whole(Faces(t));
    const double volume = CheckSolid(whole).volume;
    ASSERT_NEAR(volume, 6776, 1);
    IEditBrush* s = make(subtraction);
    s->SetFlag(kBF_Subtraction, 1);
    ASSERT_TRUE(t->GetFlags() & kBF_HasSubResults) << "the hit test passes: the boxes around them overlap";

    std::vector<IEditBrush*> pieces;
    Pieces(t, pieces);
    ASSERT_EQ(pieces.size(), 1u);
    cAutoIPtr<IEditFaceBrush> piece(Faces(pieces[0]));
    ASSERT_EQ(piece->GetNumVertices(), 8);
    for (int v = 0; v < 8; ++v) {
        bool found = false;
        for (int w = 0; w < 8 && !found; ++w)
            found = DistSq(piece->GetVertex(v), whole->GetVertex(w)) == 0.0f;
        EXPECT_TRUE(found) << "vertex " << v << " moved";
    }
    EXPECT_TRUE(CheckPieces(t, {s}, "the pair"));
}

}  // namespace
