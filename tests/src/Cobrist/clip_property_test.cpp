// Properties of plane cuts over turned brushes of every start primitive and
// side count: a cut by one of the brush's own face planes changes nothing; a
// cut by a plane through its vertices or by any plane leaves two closed
// halves whose volumes match an independent clipper and add up to the whole.
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Cobrist/FBrushConv.h"
#include "cpptools/apis/vecinl.h"
#include "editor/editconfig.h"
#include "geomtest.h"
#include "solid_check.h"

namespace {

// Volumes must add up to the whole within this fraction of it.
constexpr double kVolumeTolerance = 1e-4;
// Own faces tried on each brush (all of a brush with no more), and planes.
constexpr int kFacesPerBrush = 10;
constexpr int kPlanesPerBrush = 6;

struct sShape {
    int mode;
    int sides;
};

// Every primitive: the box and the wedge once, cylinders and cones with 3 to
// 40 sides.
std::vector<sShape> AllShapes() {
    std::vector<sShape> shapes{{kSCM_Box, 4}, {kSCM_Wedge, 4}};
    for (int sides = 3; sides <= 40; ++sides) {
        shapes.push_back({kSCM_Cylinder, sides});
        shapes.push_back({kSCM_Cone, sides});
    }
    return shapes;
}

std::string Name(const sShape& shape) {
    static const char* const kNames[] = {"box", "wedge", "cylinder", "cone"};
    return std::string(kNames[shape.mode]) + " of " + std::to_string(shape.sides) + " sides";
}

vec3f RandomUnit(std::mt19937& random) {
    std::normal_distribution<float> gauss;
    vec3f v;
    do
        v = vec3f(gauss(random), gauss(random), gauss(random));
    while (MagSq(v) < 1e-4f);
    return Norm(v);
}

class ClipPropertyTest : public ::testing::Test {
protected:
    // How large the brushes are and how far from the origin they lie.
    struct sPlacement {
        float smallest, largest;  // scale factors along the brush's own axes
        float reach;              // largest offset on each world axis
    };
    static constexpr sPlacement kNearOrigin{0.5f, 8.0f, 4.0f};
    static constexpr sPlacement kLevelSized{16.0f, 256.0f, 2048.0f};

    // A brush of the shape, scaled along its own axes, turned about a random
    // axis and moved, from a fixed seed.
    cEditFaceBrush* MakeTurned(const sShape& shape, std::mt19937& random) {
        m_Env.SetKey("solid_create_mode", shape.mode);
        m_Env.SetKey("solid_side_count", shape.sides);
        auto* brush = new cEditFaceBrush;
        std::uniform_real_distribution<float> scale(m_Placement.smallest, m_Placement.largest);
        std::uniform_real_distribution<float> angle(0.0f, 6.2831853f), offset(-m_Placement.reach, m_Placement.reach);
        brush->Scale(vec3f(scale(random), scale(random), scale(random)), vec3f(0, 0, 0), 1);
        brush->RotateAxis(RandomUnit(random), angle(random), vec3f(0, 0, 0));
        brush->Translate(vec3f(offset(random), offset(random), offset(random)));
        return brush;
    }

    static cEditFaceBrush* CopyOf(cEditFaceBrush* brush) {
        auto* copy = new cEditFaceBrush;
        copy->CopyFrom(brush);
        return copy;
    }

    // Hands one turned brush of every shape, each from a fixed seed, to
    // `check` with its name and the random source that made it.
    void ForEveryShape(unsigned seed,
                       const std::function<void(const std::string&, cEditFaceBrush*, std::mt19937&)>& check) {
        for (const sShape& shape : AllShapes()) {
            std::mt19937 random(seed + shape.mode * 100 + shape.sides);
            cBrushPtr<cEditFaceBrush> whole(MakeTurned(shape, random));
            check(Name(shape), whole.Get(), random);
        }
    }

    void Count(bool good) {
        ++m_Cases;
        m_Failures += good ? 0 : 1;
    }

    void TearDown() override {
        RecordProperty("cases", m_Cases);
        RecordProperty("failures", m_Failures);
    }

    // Cuts the brush by the plane from both sides and checks both halves.
    void CheckHalves(cEditFaceBrush* whole, const vec3f& n, float d, const std::string& what) {
        const cRefSolid solid = RefSolidOf(whole);
        const double volume = CheckSolid(whole).volume;
        cBrushPtr<cEditFaceBrush> inside(CopyOf(whole)), outside(CopyOf(whole));
        inside->Clip(n, d);
        outside->Clip(-n, -d);
        const double expected[2] = {RefVolumeInside(solid, n, d), RefVolumeInside(solid, -n, -d)};
        double sum = 0;
        bool ok = true;
        int side = 0;
        for (cEditFaceBrush* half : {inside.Get(), outside.Get()}) {
            const sSolidReport report = CheckSolid(half);
            sum += report.volume;
            const bool empty = half->GetNumFaces() == 0;
            const bool good = (empty || (report.closed && report.euler == 2)) &&
                              (half->GetFlags() & kBF_InvalidGeom) == 0 &&
                              std::fabs(report.volume - expected[side]) <= kVolumeTolerance * volume;
            EXPECT_TRUE(good) << what << ", half " << side << ": " << report.Describe() << ", expected volume "
                              << expected[side];
            ok = ok && good;
            ++side;
        }
        EXPECT_NEAR(sum, volume, kVolumeTolerance * volume) << what;
        Count(ok && std::fabs(sum - volume) <= kVolumeTolerance * volume);
    }

    // A cut by a plane that holds one of the brush's faces keeps every vertex
    // where it was and the volume as it was.
    void CheckOwnFacePlanes(unsigned seed) {
        ForEveryShape(seed, [&](const std::string& name, cEditFaceBrush* whole, std::mt19937&) {
            const double volume = CheckSolid(whole).volume;
            // Every face of a small brush; the end caps and some sides of a
            // large one.
            const int faces = whole->GetNumFaces();
            const int step = faces <= kFacesPerBrush ? 1 : faces / (kFacesPerBrush - 2);
            for (int f = 0; f < faces; f += (f + 2 >= faces ? 1 : step)) {
                cBrushPtr<cEditFaceBrush> cut(CopyOf(whole));
                cut->Clip(whole->GetFace(f).normal, whole->GetFace(f).d);
                const sSolidReport report = CheckSolid(cut.Get());
                bool same = cut->GetNumVertices() == whole->GetNumVertices() && cut->GetNumFaces() == faces;
                for (int v = 0; v < cut->GetNumVertices() && same; ++v) {
                    bool found = false;
                    for (int w = 0; w < whole->GetNumVertices() && !found; ++w)
                        found = DistSq(cut->GetVertex(v), whole->GetVertex(w)) == 0.0f;
                    same = found;
                }
                const bool good = same && report.closed && report.euler == 2 &&
                                  (cut->GetFlags() & kBF_InvalidGeom) == 0 &&
                                  std::fabs(report.volume - volume) <= kVolumeTolerance * volume;
                EXPECT_TRUE(good) << name << ", face " << f << ": " << report.Describe() << ", whole volume " << volume
                                  << ", " << cut->GetNumVertices() << " of " << whole->GetNumVertices() << " vertices, "
                                  << cut->GetNumFaces() << " of " << faces << " faces";
                Count(good);
            }
        });
    }

    // Planes through one, two or three of the brush's vertices.
    void CheckPlanesThroughVertices(unsigned seed) {
        ForEveryShape(seed, [&](const std::string& name, cEditFaceBrush* whole, std::mt19937& random) {
            std::uniform_int_distribution<int> pick(0, whole->GetNumVertices() - 1);
            for (int k = 0; k < kPlanesPerBrush; ++k) {
                const vec3f a = whole->GetVertex(pick(random));
                const vec3f b = whole->GetVertex(pick(random));
                const vec3f c = whole->GetVertex(pick(random));
                vec3f n = RandomUnit(random);
                if (k % 3 == 1 && DistSq(a, b) > 0) {
                    // Through a and b: the normal loses its part along a - b.
                    const vec3f along = Norm(b - a);
                    n = n - along * Dot(n, along);
                } else if (k % 3 == 2 && MagSq(Cross(b - a, c - a)) > 1e-6f) {
                    n = Cross(b - a, c - a);
                }
                if (MagSq(n) < 1e-6f)
                    continue;
                n = Norm(n);
                CheckHalves(whole, n, Dot(n, a), name + ", plane " + std::to_string(k));
            }
        });
    }

    cConfigAppEnv m_Env;
    sPlacement m_Placement = kNearOrigin;
    int m_Cases = 0;
    int m_Failures = 0;
};

TEST_F(ClipPropertyTest, OwnFacePlanesChangeNothing) { CheckOwnFacePlanes(1000); }

TEST_F(ClipPropertyTest, PlanesThroughVerticesLeaveClosedHalves) { CheckPlanesThroughVertices(7919); }

// Level-sized brushes far from the origin: the tolerance grows with the
// coordinates, as their rounding does.
TEST_F(ClipPropertyTest, LevelSizedOwnFacePlanesChangeNothing) {
    m_Placement = kLevelSized;
    CheckOwnFacePlanes(2000);
}

TEST_F(ClipPropertyTest, LevelSizedPlanesThroughVerticesLeaveClosedHalves) {
    m_Placement = kLevelSized;
    CheckPlanesThroughVertices(15838);
}

TEST_F(ClipPropertyTest, RandomPlanesLeaveClosedHalves) {
    ForEveryShape(104729, [&](const std::string& name, cEditFaceBrush* whole, std::mt19937& random) {
        std::uniform_real_distribution<float> offset(-whole->GetRadius(), whole->GetRadius());
        for (int k = 0; k < kPlanesPerBrush; ++k) {
            const vec3f n = RandomUnit(random);
            CheckHalves(whole, n, Dot(n, whole->GetCenter()) + offset(random), name + ", plane " + std::to_string(k));
        }
    });
}

}  // namespace
