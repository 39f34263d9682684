/*
 * Keeps a duplicate-free list of brushes with one reference each, and drops a brush when the world
 * announces its coming destruction. The constructor connects the embedded sink to the world
 * object, whose edit notices then lead back into the same removal path that callers use; the
 * destructor empties the list and disconnects. The edit space follows the brush last passed in,
 * and disagreement among members is reported without stopping the call.
 */
#include "Cobrist/BrushSet.h"

#include "quillon/appobj.h"
#include "quillon/critmsg.h"

HRESULT cDefaultEditorWRSink::OnWREdit(int32_t) { return S_OK; }
HRESULT cDefaultEditorWRSink::OnBrushEdit(IEditBrush*, int32_t) { return S_OK; }
HRESULT cDefaultEditorWRSink::OnGroupEdit(IBrushGroup*, int32_t, IEditBrush**, int32_t) { return S_OK; }

// Without a world object the set still works, but brushes then leave it only by explicit calls.
cBrushSet::cBrushSet() : m_Sink(this), m_pEditorWR(AppGetObj<IEditorWR>(IID_IEditorWR)) {
    if (m_pEditorWR != nullptr)
        m_pEditorWR->Connect(&m_Sink);
}

cBrushSet::~cBrushSet() {
    RemoveAll();
    if (m_pEditorWR != nullptr) {
        m_pEditorWR->Disconnect(&m_Sink);
        m_pEditorWR->Release();
    }
}

HRESULT cBrushSet::AddBrush(IEditBrush* brush) {
    m_EditSpaceID = brush->GetEditSpaceID();
    for (unsigned i = 0; i < m_BrushSet.Size(); ++i) {
        if (m_BrushSet[i]->GetEditSpaceID() != m_EditSpaceID)
            CriticalMsg("m_BrushSet[i]->GetEditSpaceID() == m_EditSpaceID");
        // A duplicate fails before AddRef, so one removal always balances one successful add.
        if (m_BrushSet[i] == brush)
            return E_FAIL;
    }
    brush->AddRef();
    m_BrushSet.Append(brush);
    return S_OK;
}

HRESULT cBrushSet::RemoveBrush(IEditBrush* brush) {
    for (unsigned i = 0; i < m_BrushSet.Size(); ++i) {
        if (m_BrushSet[i] != brush)
            continue;
        m_BrushSet.FastDeleteItem(i);
        if (m_BrushSet.Size() == 0)
            m_EditSpaceID = kNoEditSpace;
        // Released last, since this may be the final reference and the list must no longer hold
        // the pointer.
        brush->Release();
        return S_OK;
    }
    return E_FAIL;
}

HRESULT cBrushSet::RemoveAll() {
    for (unsigned i = 0; i < m_BrushSet.Size(); ++i)
        m_BrushSet[i]->Release();
    m_BrushSet.SetSize(0);
    return S_OK;
}

HRESULT cBrushSet::AddSet(IBrushSet* other) {
    const int32_t count = other->GetNumBrushes();
    // Failures for duplicates are ignored, which makes this a union: {A, B} plus {B, C} gives {A,
    // B, C}.
    for (int32_t i = 0; i < count; ++i)
        AddBrush(other->AccessBrush(i));
    return S_OK;
}

int32_t cBrushSet::GetEditSpace() {
    for (unsigned i = 0; i < m_BrushSet.Size(); ++i)
        if (m_BrushSet[i]->GetEditSpaceID() != m_EditSpaceID)
            CriticalMsg("Conflicting editspaces on BrushSet GetEditSpace");
    return m_EditSpaceID;
}

vec3f cBrushSet::GetCenter() {
    vec3f sum;
    if (m_BrushSet.Size() == 0)
        return sum;
    for (unsigned i = 0; i < m_BrushSet.Size(); ++i)
        sum += m_BrushSet[i]->GetCenter();
    // Each brush weighs the same whatever its size: centres at x = 0 and x = 10 give 5.
    sum /= static_cast<float>(m_BrushSet.Size());
    return sum;
}

HRESULT cBrushSet::GetBounds(vec3f* min, vec3f* max) {
    if (m_BrushSet.Size() == 0)
        return E_FAIL;
    // Starting from a real point rather than zero keeps the origin out of the box; an empty set
    // fails with both outputs untouched.
    vec3f lo = m_BrushSet[0]->GetCenter();
    vec3f hi = lo;
    for (unsigned i = 0; i < m_BrushSet.Size(); ++i) {
        cDynClassArray<vec3f> vertices;
        m_BrushSet[i]->GetVertices(vertices);
        for (unsigned v = 0; v < vertices.Size(); ++v) {
            for (int axis = 0; axis < 3; ++axis) {
                const float c = vertices[v][axis];
                if (c > hi[axis])
                    hi[axis] = c;
                if (c < lo[axis])
                    lo[axis] = c;
            }
        }
    }
    *min = lo;
    *max = hi;
    return S_OK;
}

int32_t cBrushSet::GetNumBrushes() { return static_cast<int32_t>(m_BrushSet.Size()); }

IEditBrush* cBrushSet::GetBrush(int32_t index) {
    IEditBrush* brush = m_BrushSet[index];
    // The caller owns this reference, whereas AccessBrush lends the pointer without one.
    if (brush != nullptr)
        brush->AddRef();
    return brush;
}

IEditBrush* cBrushSet::AccessBrush(int32_t index) { return m_BrushSet[index]; }

HRESULT cBrushSet::cSink::OnBrushEdit(IEditBrush* brush, int32_t bits) {
    // Notices also come for brushes outside the set; RemoveBrush then finds nothing and its
    // failure is ignored.
    if ((bits & kBM_PreDestroy) != 0)
        m_pOwner->RemoveBrush(brush);
    return S_OK;
}
