// The geometric operations of the CSG component: intersection, subtraction
// into convex fragments with their face redirects, and the overlap
// pre-tests. Temporary brushes are made in no edit space.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "Cobrist/BrushCSG.h"
#include "Cobrist/BrushPoly.h"
#include "Cobrist/BrushSolid.h"
#include "Cobrist/EditWR.h"
#include "Cobrist/ibrushmat.h"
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
        if (onCut >= 0) {
            solid->SetFaceRedirect(k, s, onCut);
            continue;
        }
        // A face on neither (the faces of an invalid brush need not be flat)
        // shows no other face and has the default looks, not what the face of
        // the same number of t showed when it was cut.
        solid->SetFaceRedirect(k, nullptr, 0);
        cAutoIPtr<IBrushMaterialManager> looks(solid->GetMaterialManager());
        if (looks != nullptr && looks->FaceExists(k)) {
            looks->SetMaterial(k, kDefaultFaceMaterial);
            looks->SetAttribs(k, &kDefaultFaceAttribs);
        }
    }
}

// A new temporary brush of `type` in no edit space, or NULL (with nothing
// left behind) when the type has no face geometry. With `shape`, the brush
// is made with it as its first geometry, and with the flags, axes and, face
// by face, the looks of `source`, of which it is a piece; without, it starts
// empty, as a temporary that is destroyed empty ends.
IEditBrush* MakeTemporary(IEditorWR* wr, int32_t type, const cBrushPoly* shape = nullptr, IEditBrush* source = nullptr,
                          int32_t flags = 0) {
    auto first = [&](cEditBrush* brush) {
        brush->SetFirstFlags(flags);
        auto* vertexBrush = dynamic_cast<cEditVertexBrush*>(brush);
        if (vertexBrush == nullptr)
            return;
        vertexBrush->SetFirstShape(*shape, source->GetOrientation());
        auto* solid = dynamic_cast<cSolidBrush*>(brush);
        cAutoIPtr<ISolidBrush> sourceLooks(QueryInterfacePtr<ISolidBrush>(source, IID_ISolidBrush));
        cAutoIPtr<IEditFaceBrush> sourceFaces(QueryInterfacePtr<IEditFaceBrush>(source, IID_IEditFaceBrush));
        if (solid != nullptr && sourceLooks != nullptr)
            solid->CopyFaceLooks(sourceLooks,
                                 std::min(static_cast<int>(shape->NumFaces()), sourceFaces->GetNumFaces()));
    };
    IEditBrush* brush = static_cast<cEditorWR*>(wr)->PreCreateBrush(static_cast<eEditBrushType>(type), kNoEditSpace,
                                                                    [&](cEditBrush* made) {
                                                                        if (shape != nullptr)
                                                                            first(made);
                                                                    });
    if (brush == nullptr)
        return nullptr;
    wr->PostCreateBrush(brush);
    cAutoIPtr<IEditFaceBrush> faces(QueryInterfacePtr<IEditFaceBrush>(brush, IID_IEditFaceBrush));
    if (faces == nullptr) {
        wr->DestroyBrush(brush);
        brush->Release();
        return nullptr;
    }
    return brush;
}

// Makes and destroys a temporary that ends empty: false, with nothing left
// behind, when the type has no face geometry.
bool MakeEmptyTemporary(IEditorWR* wr, int32_t type) {
    IEditBrush* brush = MakeTemporary(wr, type);
    if (brush == nullptr)
        return false;
    wr->DestroyBrush(brush);
    brush->Release();
    return true;
}

float Weighted(float e, float m) { return e * std::fabs(m); }

// The length of the cross product of two unit axes below which the overlap
// test takes their edges for parallel: a turn of a millionth of a radian.
constexpr float kParallelEdgesCross = 1e-6f;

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
    // Kept from call to call: the overlap tests run for every pair the CSG
    // run and the overlap search look at.
    static cDynClassArray<vec3f> vertices;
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
bool NoSeparatingAxis(const sOrientedBox& boxA, const sOrientedBox& boxB) {
    // The third index of two different ones.
    static const int kOther[3][3] = {{-1, 2, 1}, {2, -1, 0}, {1, 0, -1}};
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
            // Edges all but parallel give a cross product as small as the
            // rounding of the rows, which may then separate boxes that
            // overlap; the face axes decide for them.
            const vec3f axis = Cross(frameA.Row(i), frameB.Row(j));
            if (Dot(axis, axis) < kParallelEdgesCross * kParallelEdgesCross)
                continue;
            const float t = std::fabs(Dot(T, axis));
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

cBrushPolyWork* cBrushCSG::BorrowWork() {
    if (m_SpareWork.Size() == 0)
        return new cBrushPolyWork;
    cBrushPolyWork* work = m_SpareWork[m_SpareWork.Size() - 1];
    m_SpareWork.SetSize(m_SpareWork.Size() - 1);
    return work;
}

void cBrushCSG::ReturnWork(cBrushPolyWork* work) { m_SpareWork.Append(work); }

// The geometry is cut on light polyhedra first; then the temporary brushes
// are made and destroyed in the order the operation describes them, each
// kept one made once with its final geometry.
IEditBrush* cBrushCSG::Intersect(IEditBrush* a, IEditBrush* b, int32_t type) {
    cAutoIPtr<IEditFaceBrush> aFaces(QueryInterfacePtr<IEditFaceBrush>(a, IID_IEditFaceBrush));
    cAutoIPtr<IEditFaceBrush> bFaces(QueryInterfacePtr<IEditFaceBrush>(b, IID_IEditFaceBrush));
    if (aFaces == nullptr || bFaces == nullptr) {
        CriticalMsg("Attempt to intersect invalid brush types");
        return nullptr;
    }
    cBrushPolyWork* work = BorrowWork();
    cBrushPoly* common = &work->current;
    cBrushPoly* next = &work->next;
    common->Load(aFaces);
    work->LoadPlanes(bFaces);
    for (unsigned i = 0; i < work->NumPlanes() && !common->IsEmpty(); ++i) {
        work->cut.Cut(*common, work->Normal(i), work->D(i), *next);
        std::swap(common, next);
    }
    cAutoIPtr<IEditorWR> wr(AppGetObj<IEditorWR>(IID_IEditorWR));
    IEditBrush* result = nullptr;
    bool made = true;
    if (common->IsEmpty())
        made = MakeEmptyTemporary(wr, type);
    else
        made = (result = MakeTemporary(wr, type, common, a, a->GetFlags())) != nullptr;
    ReturnWork(work);
    if (!made)
        CriticalMsg("Attempt to intersect invalid brush types");
    return result;
}

IBrushSet* cBrushCSG::Subtract(IEditBrush* s, IEditBrush* t, int32_t type) {
    cAutoIPtr<IEditFaceBrush> sFaces(QueryInterfacePtr<IEditFaceBrush>(s, IID_IEditFaceBrush));
    cAutoIPtr<IEditFaceBrush> tFaces(QueryInterfacePtr<IEditFaceBrush>(t, IID_IEditFaceBrush));
    cAutoIPtr<IEditorWR> wr;
    cAutoIPtr<IEditBrush> inside;
    if (sFaces != nullptr && tFaces != nullptr) {
        wr = AppGetObj<IEditorWR>(IID_IEditorWR);
        inside = MakeTemporary(wr, type);
    }
    if (inside == nullptr) {
        CriticalMsg("Attempt to subtract invalid brush types");
        return nullptr;
    }
    // The pieces: t outside the first plane of s, t inside it and outside
    // the second, and so on, until nothing is left inside.
    cBrushPolyWork* work = BorrowWork();
    cBrushPoly* rest = &work->current;
    cBrushPoly* next = &work->next;
    rest->Load(tFaces);
    work->LoadPlanes(sFaces);
    unsigned first = 0, pieces = 0;
    // A plane of s with all of t outside it leaves t whole, as one piece; the
    // planes before it would only cut t into pieces of itself.
    while (first < work->NumPlanes() && !rest->NothingInside(work->Normal(first), work->D(first)))
        ++first;
    const bool apart = first < work->NumPlanes();
    if (!apart)
        first = 0;
    for (unsigned i = first; i < work->NumPlanes(); ++i) {
        work->cut.Cut(*rest, -work->Normal(i), -work->D(i), work->Piece(pieces++));
        work->cut.Cut(*rest, work->Normal(i), work->D(i), *next);
        std::swap(rest, next);
        if (apart || rest->IsEmpty())
            break;
    }

    // The fragments carry t's flags without kBF_Hollow.
    const int32_t flags = type == kEBT_Solid ? t->GetFlags() & ~kBF_Hollow : t->GetFlags();
    IBrushSet* fragments = wr->CreateBrushSet();
    for (unsigned i = 0; i < pieces; ++i) {
        const cBrushPoly& piece = work->Piece(i);
        if (piece.IsEmpty()) {
            MakeEmptyTemporary(wr, type);
            continue;
        }
        cAutoIPtr<IEditBrush> outside(MakeTemporary(wr, type, &piece, t, flags));
        if (outside == nullptr)
            continue;
        for (int k = 0; k < fragments->GetNumBrushes(); ++k) {
            IEditBrush* test = fragments->AccessBrush(k);
            AssertMsg(test != outside, "pTestBrush != pOutsideBrush");
            AssertMsg(test->GetID() != outside->GetID(), "pTestBrush->GetID() != pOutsideBrush->GetID()");
        }
        fragments->AddBrush(outside);
        if (type == kEBT_Solid)
            RedirectFragmentFaces(outside, s, sFaces, t, tFaces);
    }
    ReturnWork(work);
    wr->DestroyBrush(inside);
    if (fragments->GetNumBrushes() == 0) {
        fragments->Release();
        return nullptr;
    }
    return fragments;
}

bool SpheresMeet(const vec3f& centreA, float radiusA, const vec3f& centreB, float radiusB) {
    const float reach = radiusA + radiusB;
    return DistSq(centreA, centreB) < reach * reach;
}

BOOL cBrushCSG::SpheresOverlap(IEditBrush* a, IEditBrush* b) {
    return SpheresMeet(a->GetCenter(), a->GetRadius(), b->GetCenter(), b->GetRadius()) ? TRUE : FALSE;
}

BOOL cBrushCSG::BoxesOverlap(IEditBrush* a, IEditBrush* b) {
    // Rounding can make the test depend on which box comes first. A pair
    // overlaps when either order finds no separating axis, so the search for
    // what may cut a brush finds what the CSG run's hit test then cuts it
    // with, whatever the brushes' IDs.
    const sOrientedBox boxA = BoxOf(a);
    const sOrientedBox boxB = BoxOf(b);
    return NoSeparatingAxis(boxA, boxB) || NoSeparatingAxis(boxB, boxA) ? TRUE : FALSE;
}
