/*
 * Builds boxes for the CSG tests and measures brushes by numbers, so that results can be compared
 * without knowing their vertex order. The geometric checks get IEditFaceBrush from a brush, walk
 * its faces and vertices, and let the interface go on return. The two sinks turn the world's
 * notifications into counters or lines of text, and Made, Gone and Join build the lines to expect
 * in the same format. The fixture fetches its two managers once the base world stands and gives
 * its references back before the base takes that world down.
 */
#include "csg_support.h"

#include <algorithm>
#include <cmath>

#include "Cobrist/ibrushset.h"
#include "Cobrist/ifbrush.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/vecinl.h"

IEditBrush* MakeBox(IEditorWR* wr, int32_t space, const vec3f& center, const vec3f& size, const mat3f& orientation) {
    IEditBrush* box = wr->CreateBrush(kEBT_Solid, space);
    if (box == nullptr)
        return nullptr;
    box->SetScale(size);
    box->SetOrientation(orientation);
    box->SetPosition(center);
    return box;
}

namespace {

struct sDVec {
    double x, y, z;
};

sDVec D(const sVec3f& v) { return {v.x, v.y, v.z}; }
sDVec Cross(const sDVec& a, const sDVec& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const sDVec& a, const sDVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

IEditFaceBrush* Faces(IEditBrush* brush) { return QueryInterfacePtr<IEditFaceBrush>(brush, IID_IEditFaceBrush); }

}  // namespace

double BrushVolume(IEditBrush* brush) {
    cAutoIPtr<IEditFaceBrush> faces(Faces(brush));
    // Sums the triple products of triangles seen from the origin, each six times a signed
    // tetrahedron. A 2x2x2 box centred on the origin has 12 triangles giving 4 each: 48 / 6 = 8.
    double six = 0.0;
    for (int f = 0; f < faces->GetNumFaces(); ++f) {
        const sBrushFace& face = faces->GetFace(f);
        const unsigned n = face.loop.Size();
        // Fans the face out from its first corner, n - 2 triangles in all. Writing k + 1 < n keeps
        // the unsigned arithmetic from wrapping when the loop is empty.
        for (unsigned k = 1; k + 1 < n; ++k) {
            const sDVec a = D(faces->GetVertex(face.loop[0u]));
            const sDVec b = D(faces->GetVertex(face.loop[k]));
            const sDVec c = D(faces->GetVertex(face.loop[k + 1]));
            six += Dot(a, Cross(b, c));
        }
    }
    // Faces wound the other way round give a negative sum, so the sign is dropped.
    return std::fabs(six) / 6.0;
}

double ConvexityError(IEditBrush* brush) {
    cAutoIPtr<IEditFaceBrush> faces(Faces(brush));
    // Stays as the result when the brush has no faces or no vertices.
    double worst = -1e30;
    for (int f = 0; f < faces->GetNumFaces(); ++f) {
        const sBrushFace& face = faces->GetFace(f);
        for (int v = 0; v < faces->GetNumVertices(); ++v)
            worst = std::max(worst, static_cast<double>(Dot(face.normal, faces->GetVertex(v))) - face.d);
    }
    return worst;
}

namespace {

bool OutsideAFaceOf(IEditFaceBrush* a, IEditFaceBrush* b, double tolerance) {
    for (int f = 0; f < a->GetNumFaces(); ++f) {
        const sBrushFace& face = a->GetFace(f);
        bool all = true;
        // Stops at the first vertex too far inside. With a tolerance of 0.01, a vertex 0.005
        // behind the plane still counts as outside.
        for (int v = 0; v < b->GetNumVertices() && all; ++v)
            all = static_cast<double>(Dot(face.normal, b->GetVertex(v))) - face.d >= -tolerance;
        if (all)
            return true;
    }
    return false;
}

}  // namespace

bool Separated(IEditBrush* a, IEditBrush* b, double tolerance) {
    cAutoIPtr<IEditFaceBrush> fa(Faces(a));
    cAutoIPtr<IEditFaceBrush> fb(Faces(b));
    // Both directions are needed, since the dividing plane may belong to either brush.
    return OutsideAFaceOf(fa, fb, tolerance) || OutsideAFaceOf(fb, fa, tolerance);
}

vec3f VertexCentre(IEditBrush* brush) {
    cAutoIPtr<IEditFaceBrush> faces(Faces(brush));
    vec3f sum;
    const int n = faces->GetNumVertices();
    for (int v = 0; v < n; ++v)
        sum += faces->GetVertex(v);
    return n > 0 ? sum / static_cast<float>(n) : sum;
}

double DrawnVolume(IEditSpace* space) {
    double volume = 0.0;
    // Leaves out a brush that was cut while counting its fragments, so that the same space is not
    // summed twice.
    cAutoIPtr<IEditBrushIter> iter(space->CreateIter(kEBT_Solid, -1, kBF_Subtraction | kBF_Hollow | kBF_HasSubResults));
    for (; !iter->Done(); iter->Next()) {
        cAutoIPtr<IEditBrush> brush(iter->GetBrush());
        volume += BrushVolume(brush);
    }
    return volume;
}

std::vector<int32_t> SetIds(IBrushSet* set) {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < set->GetNumBrushes(); ++i)
        ids.push_back(set->AccessBrush(i)->GetID());
    return ids;
}

HRESULT cLifeCountSink::OnBrushEdit(IEditBrush* brush, int32_t bits) {
    if (m_EditSpacesOnly && brush->GetEditSpaceID() == kNoEditSpace)
        return S_OK;
    if (bits & kBM_Create)
        ++m_Created;
    if (bits & kBM_Destroy)
        ++m_Destroyed;
    return S_OK;
}

HRESULT cLifeSequenceSink::OnBrushEdit(IEditBrush* brush, int32_t bits) {
    static const struct {
        int32_t bit;
        const char* name;
    } kEvents[] = {{kBM_PreCreate, "pre-create"},
                   {kBM_Create, "create"},
                   {kBM_PreDestroy, "pre-destroy"},
                   {kBM_Destroy, "destroy"}};
    // The table's order decides the order of the lines when one notification carries several bits.
    for (const auto& event : kEvents) {
        if ((bits & event.bit) == 0)
            continue;
        const auto known = std::find(m_Ids.begin(), m_Ids.end(), brush->GetID());
        // Taken before push_back, which may invalidate the iterator; for a new ID it equals the
        // old size, so the third ID heard of becomes #2.
        const size_t n = static_cast<size_t>(known - m_Ids.begin());
        if (known == m_Ids.end())
            m_Ids.push_back(brush->GetID());
        const int32_t space = brush->GetEditSpaceID();
        m_Events.push_back(std::string(event.name) + " #" + std::to_string(n) + " " +
                           (space == kNoEditSpace ? std::string("none") : std::to_string(space)));
    }
    return S_OK;
}

std::vector<std::string> Made(int n, const std::string& space) {
    const std::string brush = " #" + std::to_string(n) + " " + space;
    return {"pre-create" + brush, "create" + brush};
}

std::vector<std::string> Gone(int n, const std::string& space) {
    const std::string brush = " #" + std::to_string(n) + " " + space;
    return {"pre-destroy" + brush, "destroy" + brush};
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

void CSGWorldTest::SetUp() {
    CobristWorldTest::SetUp();
    m_pCSG = AppGetObj<IBrushCSG>(IID_IBrushCSG);
    m_pRel = AppGetObj<IBrushRel>(IID_IBrushRel);
    ASSERT_NE(m_pCSG, nullptr);
    ASSERT_NE(m_pRel, nullptr);
}

void CSGWorldTest::TearDown() {
    for (IUnknown* object : m_Held)
        object->Release();
    m_Held.clear();
    // Null when SetUp stopped at an assertion.
    if (m_pRel)
        m_pRel->Release();
    if (m_pCSG)
        m_pCSG->Release();
    CobristWorldTest::TearDown();
}
