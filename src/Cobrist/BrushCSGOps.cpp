// The geometric operations of the CSG component: intersection, subtraction
// into convex fragments with their face redirects, and the overlap
// pre-tests. Temporary brushes are made in no edit space.
#include <cmath>
#include <initializer_list>

#include "Cobrist/BrushCSG.h"
#include "Cobrist/ibrushset.h"
#include "Cobrist/ieditwr.h"
#include "Cobrist/ifbrush.h"
#include "Cobrist/isolid.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/vecinl.h"
#include "quillon/appobj.h"
#include "quillon/critmsg.h"

namespace {

// Normals agree when every component differs by at most this much.
constexpr float kNormalEpsilon = 0.001f;
// Plane distances agree when they differ by less than this.
constexpr double kDistanceEpsilon = 0.001;

// 1 when each component difference, in single precision, is not above |eps|.
int VecNearlyEqual(const vec3f& a, const vec3f& b, float eps) {
    const float limit = std::fabs(eps);
    for (int i = 0; i < 3; ++i)
        if (std::fabs(static_cast<float>(a[i] - b[i])) > limit)
            return 0;
    return 1;
}

bool SamePlane(const sBrushFace& a, const sBrushFace& b) {
    return VecNearlyEqual(a.normal, b.normal, kNormalEpsilon) &&
           std::fabs(static_cast<double>(a.d) - static_cast<double>(b.d)) < kDistanceEpsilon;
}

bool OppositePlane(const sBrushFace& a, const sBrushFace& b) {
    return VecNearlyEqual(a.normal, -b.normal, kNormalEpsilon) &&
           std::fabs(static_cast<double>(a.d) + static_cast<double>(b.d)) < kDistanceEpsilon;
}

// The first face of `brush` that satisfies `test` against `face`, or -1.
template <class Test>
int FirstFace(IEditFaceBrush* brush, const sBrushFace& face, Test test) {
    const int count = brush->GetNumFaces();
    for (int m = 0; m < count; ++m)
        if (test(face, brush->GetFace(m)))
            return m;
    return -1;
}

// A fragment's faces on t's surface show t's faces; those on the cut show
// the faces of s.
void RedirectFragmentFaces(IEditBrush* fragment, IEditBrush* s, IEditFaceBrush* sFaces, IEditBrush* t,
                           IEditFaceBrush* tFaces) {
    cAutoIPtr<IEditFaceBrush> faces(QueryInterfacePtr<IEditFaceBrush>(fragment, IID_IEditFaceBrush));
    cAutoIPtr<ISolidBrush> solid(QueryInterfacePtr<ISolidBrush>(fragment, IID_ISolidBrush));
    if (faces == nullptr || solid == nullptr)
        return;
    const int count = faces->GetNumFaces();
    for (int k = 0; k < count; ++k) {
        const sBrushFace& face = faces->GetFace(k);
        const int onTarget = FirstFace(tFaces, face, SamePlane);
        if (onTarget >= 0) {
            solid->SetFaceRedirect(k, t, onTarget);
            continue;
        }
        const int onCut = FirstFace(sFaces, face, [](const sBrushFace& a, const sBrushFace& b) {
            return SamePlane(a, b) || OppositePlane(a, b);
        });
        if (onCut >= 0)
            solid->SetFaceRedirect(k, s, onCut);
    }
}

// A new temporary brush of `type` with face geometry copied from `source`,
// or NULL (with nothing left behind) when the type has no face geometry.
IEditBrush* MakeFaceCopy(IEditorWR* wr, int32_t type, IEditBrush* source, IEditFaceBrush** faces) {
    IEditBrush* brush = wr->CreateBrush(static_cast<eEditBrushType>(type), kNoEditSpace);
    if (brush == nullptr)
        return nullptr;
    *faces = QueryInterfacePtr<IEditFaceBrush>(brush, IID_IEditFaceBrush);
    if (*faces == nullptr) {
        wr->DestroyBrush(brush);
        brush->Release();
        return nullptr;
    }
    brush->CopyFrom(source);
    return brush;
}

// What Intersect and Subtract start from: the face geometry of both
// brushes, the world representation and a temporary brush to cut, holding a
// copy of one of them.
struct sCutStart {
    cAutoIPtr<IEditFaceBrush> firstFaces, secondFaces;
    cAutoIPtr<IEditorWR> wr;
    IEditBrush* cut = nullptr;  // the creation reference, for the caller
    cAutoIPtr<IEditFaceBrush> cutFaces;
};

// Fills `start`, with `source` copied into the brush to cut; false, after the
// refusal, when a brush or the type has no face geometry.
bool StartCut(IEditBrush* first, IEditBrush* second, IEditBrush* source, int32_t type, const char* refusal,
              sCutStart& start) {
    start.firstFaces = QueryInterfacePtr<IEditFaceBrush>(first, IID_IEditFaceBrush);
    start.secondFaces = QueryInterfacePtr<IEditFaceBrush>(second, IID_IEditFaceBrush);
    IEditFaceBrush* cutFaces = nullptr;
    if (start.firstFaces != nullptr && start.secondFaces != nullptr) {
        start.wr = AppGetObj<IEditorWR>(IID_IEditorWR);
        start.cut = MakeFaceCopy(start.wr, type, source, &cutFaces);
    }
    if (start.cut == nullptr) {
        CriticalMsg(refusal);
        return false;
    }
    start.cutFaces = cutFaces;
    return true;
}

float Weighted(float e, float m) { return e * std::fabs(m); }

// The oriented box of a brush: its axes are the rows of its orientation.
struct sOrientedBox {
    mat3f axes;
    vec3f centre;
    vec3f half;  // half the extent along each axis
};

// The box that bounds the brush's vertices along its own axes. A brush's
// position and scale give it only where the position is the middle of the
// extent: a vertex brush's position is the mean of its vertices, which lies
// off the middle for most shapes (a wedge, an oblique fragment).
sOrientedBox BoxOf(IEditBrush* brush) {
    sOrientedBox box{brush->GetOrientation(), brush->GetPosition(), brush->GetScale() * 0.5f};
    cDynClassArray<vec3f> vertices;
    if (FAILED(brush->GetVertices(vertices)) || vertices.Size() == 0)
        return box;
    vec3f middle;
    for (int k = 0; k < 3; ++k) {
        const vec3f axis = box.axes.Row(k);
        float lo = Dot(vertices[0u], axis);
        float hi = lo;
        for (unsigned i = 1; i < vertices.Size(); ++i) {
            const float s = Dot(vertices[i], axis);
            lo = s < lo ? s : lo;
            hi = s > hi ? s : hi;
        }
        middle += axis * ((lo + hi) * 0.5f);
        box.half[k] = (hi - lo) * 0.5f;
    }
    box.centre = middle;
    return box;
}

// The separating-axis test of b's box against a's: false when one of the 15
// axes separates them.
bool NoSeparatingAxis(IEditBrush* a, IEditBrush* b) {
    // The third index of two different ones.
    static const int kOther[3][3] = {{-1, 2, 1}, {2, -1, 0}, {1, 0, -1}};
    const sOrientedBox boxA = BoxOf(a);
    const sOrientedBox boxB = BoxOf(b);
    const mat3f& frameA = boxA.axes;
    const mat3f& frameB = boxB.axes;
    const vec3f& eA = boxA.half;
    const vec3f& eB = boxB.half;
    const vec3f T = boxB.centre - boxA.centre;
    sMat3f product;
    MultTrans(frameB, frameA, &product);
    const mat3f M(product);

    // Sums the non-negative terms until they reach t; the axis separates when
    // they stay below it.
    auto separates = [](float t, std::initializer_list<float> terms) {
        float r = 0.0f;
        for (float term : terms) {
            r += term;
            if (r >= t)
                return false;
        }
        return r < t;
    };

    for (int i = 0; i < 3; ++i) {
        const float t = std::fabs(Dot(T, frameA.Row(i)));
        if (separates(t, {eA[i], Weighted(eB[0], M[i][0]), Weighted(eB[1], M[i][1]), Weighted(eB[2], M[i][2])}))
            return false;
    }
    for (int j = 0; j < 3; ++j) {
        const float t = std::fabs(Dot(T, frameB.Row(j)));
        if (separates(t, {eB[j], Weighted(eA[0], M[0][j]), Weighted(eA[1], M[1][j]), Weighted(eA[2], M[2][j])}))
            return false;
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const float t = std::fabs(Dot(T, Cross(frameA.Row(i), frameB.Row(j))));
            float terms[4];
            int n = 0;
            for (int k = 0; k < 3; ++k)
                if (k != i)
                    terms[n++] = Weighted(eA[k], M[kOther[i][k]][j]);
            for (int k = 0; k < 3; ++k)
                if (k != j)
                    terms[n++] = Weighted(eB[k], M[i][kOther[j][k]]);
            if (separates(t, {terms[0], terms[1], terms[2], terms[3]}))
                return false;
        }
    }
    return true;
}

}  // namespace

IEditBrush* cBrushCSG::Intersect(IEditBrush* a, IEditBrush* b, int32_t type) {
    sCutStart start;
    if (!StartCut(a, b, a, type, "Attempt to intersect invalid brush types", start))
        return nullptr;
    IEditBrush* result = start.cut;
    const int count = start.secondFaces->GetNumFaces();
    for (int i = 0; i < count; ++i) {
        const sBrushFace& face = start.secondFaces->GetFace(i);
        start.cutFaces->Clip(face.normal, face.d);
    }
    result->NotifyChange(kBM_Geometry);
    if (start.cutFaces->GetNumVertices() == 0) {
        start.wr->DestroyBrush(result);
        result->Release();
        return nullptr;
    }
    return result;
}

IBrushSet* cBrushCSG::Subtract(IEditBrush* s, IEditBrush* t, int32_t type) {
    sCutStart start;
    if (!StartCut(s, t, t, type, "Attempt to subtract invalid brush types", start))
        return nullptr;
    IEditorWR* wr = start.wr;
    IEditFaceBrush* sFaces = start.firstFaces;
    IEditFaceBrush* tFaces = start.secondFaces;
    cAutoIPtr<IEditBrush> inside(start.cut);
    IEditFaceBrush* insideFaces = start.cutFaces;
    inside->SetFlag(kBF_Hollow, 0);

    IBrushSet* fragments = wr->CreateBrushSet();
    const int count = sFaces->GetNumFaces();
    for (int i = 0; i < count; ++i) {
        const vec3f normal = sFaces->GetFace(i).normal;
        const float d = sFaces->GetFace(i).d;
        // The piece outside this plane is cut from what is still inside the
        // planes before it.
        IEditFaceBrush* rawOutFaces = nullptr;
        cAutoIPtr<IEditBrush> outside(MakeFaceCopy(wr, type, inside, &rawOutFaces));
        cAutoIPtr<IEditFaceBrush> outsideFaces(rawOutFaces);
        insideFaces->Clip(normal, d);
        outsideFaces->Clip(-normal, -d);
        if (outsideFaces->GetNumVertices() > 0) {
            for (int k = 0; k < fragments->GetNumBrushes(); ++k) {
                IEditBrush* test = fragments->AccessBrush(k);
                AssertMsg(test != outside, "pTestBrush != pOutsideBrush");
                AssertMsg(test->GetID() != outside->GetID(), "pTestBrush->GetID() != pOutsideBrush->GetID()");
            }
            fragments->AddBrush(outside);
            if (type == kEBT_Solid)
                RedirectFragmentFaces(outside, s, sFaces, t, tFaces);
        } else {
            wr->DestroyBrush(outside);
        }
        if (insideFaces->GetNumVertices() == 0)
            break;
    }
    wr->DestroyBrush(inside);
    if (fragments->GetNumBrushes() == 0) {
        fragments->Release();
        return nullptr;
    }
    return fragments;
}

BOOL cBrushCSG::SpheresOverlap(IEditBrush* a, IEditBrush* b) {
    // The spheres meet when their centres are closer than the sum of the
    // radii.
    const float reach = a->GetRadius() + b->GetRadius();
    return DistSq(a->GetCenter(), b->GetCenter()) < reach * reach ? TRUE : FALSE;
}

BOOL cBrushCSG::BoxesOverlap(IEditBrush* a, IEditBrush* b) {
    // Rounding can make the test depend on which box comes first. A pair
    // overlaps when either order finds no separating axis, so the search for
    // what may cut a brush finds what the CSG run's hit test then cuts it
    // with, whatever the brushes' IDs.
    return NoSeparatingAxis(a, b) || NoSeparatingAxis(b, a) ? TRUE : FALSE;
}
