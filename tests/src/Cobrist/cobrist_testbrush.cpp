/*
 * Implements a brush whose every move, turn or resize is a plain assignment between two
 * notifications, which reach OnModify and from there the optional log. Translate and Rotate go
 * through the setters, so they send the same pairs. CreateTestBrush takes a new brush through the
 * notifications of its creation.
 */
#include "cobrist_testbrush.h"

#include "Cobrist/iedspace.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/vecinl.h"

int cTestBrush::gm_Live = 0;

cTestBrush::cTestBrush(eEditBrushType type, cEventLog* log) : m_pLog(log) {
    SetType(type);
    ++gm_Live;
}

cTestBrush::~cTestBrush() { --gm_Live; }

HRESULT cTestBrush::SetPosition(const vec3f& position) {
    NotifyChange(kBM_PreGeometry);
    m_Position = position;
    NotifyChange(kBM_Geometry);
    return S_OK;
}

HRESULT cTestBrush::SetOrientation(const mat3f& orientation) {
    NotifyChange(kBM_PreGeometry);
    m_Orientation = orientation;
    NotifyChange(kBM_Geometry);
    return S_OK;
}

HRESULT cTestBrush::SetScale(const vec3f& scale) {
    NotifyChange(kBM_PreGeometry);
    m_Scale = scale;
    NotifyChange(kBM_Geometry);
    return S_OK;
}

HRESULT cTestBrush::Translate(const vec3f& delta) { return SetPosition(m_Position + delta); }

// Sends two pairs of notifications, orientation first, then position, even if the pivot is the
// position itself. With pivot (1,0,0), position (2,0,0) and a turn taking x to y, the offset
// (1,0,0) becomes (0,1,0) and the position (1,1,0).
HRESULT cTestBrush::Rotate(const mat3f& rotation, const vec3f& pivot) {
    mat3f orientation;
    Mult(rotation, m_Orientation, &orientation);
    SetOrientation(orientation);
    return SetPosition(pivot + rotation * (m_Position - pivot));
}

HRESULT cTestBrush::GetVertices(cDynClassArray<vec3f>& out) {
    out.SetSize(8);
    // Bits 0, 1 and 2 of i pick the sides in x, y and z: corner 5 lies at (+0.5, -0.5, +0.5) from
    // the position. Orientation and scale play no part.
    for (unsigned i = 0; i < 8; ++i)
        out[i] = m_Position + vec3f(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f);
    return S_OK;
}

HRESULT cTestBrush::Write(INxStream* stream) {
    cEditBrush::Write(stream);
    NxWriteFloat(stream, m_Position.x);
    NxWriteFloat(stream, m_Position.y);
    NxWriteFloat(stream, m_Position.z);
    return S_OK;
}

// Reads in the order Write used; if the base record fails, the position stays as it was.
HRESULT cTestBrush::Read(INxStream* stream, int32_t version) {
    const HRESULT result = cEditBrush::Read(stream, version);
    if (FAILED(result))
        return result;
    NxReadFloat(stream, &m_Position.x);
    NxReadFloat(stream, &m_Position.y);
    NxReadFloat(stream, &m_Position.z);
    return S_OK;
}

void cTestBrush::OnModify(int32_t bits) {
    // The base handler runs first, so anything it logs stands before this brush's own entry.
    cEditBrush::OnModify(bits);
    if (m_pLog != nullptr)
        m_pLog->Add("brush", GetID(), bits);
}

cTestBrush* CreateTestBrush(IEditorWR* wr, int32_t editSpaceID, eEditBrushType type, cEventLog* log) {
    auto* brush = new cTestBrush(type, log);
    cAutoIPtr<IIDManager> brushIDs(wr->GetBrushIDManager());
    // The ID and space are set before the first notification, so its log entry already carries the
    // new ID.
    brush->SetID(brushIDs->NewID());
    brush->SetEditSpaceID(editSpaceID);
    brush->NotifyChange(kBM_PreCreate);
    if (editSpaceID != kNoEditSpace)
        wr->AccessEditSpace(editSpaceID)->AddBrush(brush);
    wr->PostCreateBrush(brush);
    return brush;
}

ULONG RefCount(IUnknown* object) {
    object->AddRef();
    return object->Release();
}
