/*
 * Edits a box-shaped brush through its frame: a position, an orientation whose rows are the box's
 * axes, and a scale that holds full edge lengths. The basic brush reads and changes the frame only
 * through getters and setters, which the box brush backs with three members. An edit first works
 * out the whole new frame, has FrameMayBecome test its eight corners, and only then calls the
 * setters. Corners, edge midpoints and face centers are derived from the frame on request.
 */
#include "Cobrist/BBrushConv.h"

#include "Cobrist/BrushRecord.h"
#include "Cobrist/WorldExtent.h"
#include "cpptools/apis/vecinl.h"
#include "quillon/critmsg.h"

namespace {

// The corner signs along the half axes A, B and C.
constexpr float kCornerSigns[8][3] = {
    {+1, +1, +1}, {+1, -1, +1}, {-1, -1, +1}, {-1, +1, +1}, {+1, +1, -1}, {+1, -1, -1}, {-1, -1, -1}, {-1, +1, -1},
};

// Corners 0 to 3 ring the +C face and 4 to 7 the -C face, so the last four edges join corner k to
// k + 4.
constexpr int kEdgeCorners[12][2] = {
    {0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7},
};

// Faces +C, -C, +A, -B, -A, +B; the corners are summed in this order.
constexpr int kFaceCorners[6][4] = {
    {0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 4, 5}, {1, 2, 5, 6}, {2, 3, 6, 7}, {3, 0, 7, 4},
};

// P + A or P - A, with the sign applied as an addition or a subtraction.
vec3f AddSigned(const vec3f& p, float sign, const vec3f& axis) { return sign > 0 ? p + axis : p - axis; }

// The eight corners of the box of a frame.
void CornersOf(const vec3f& position, const mat3f& orientation, const vec3f& scale, vec3f* out) {
    // Scale is a full edge length, hence the halving. With no turn, position 0 and scale (4, 2,
    // 6), corner 0 is (2, 1, 3) and corner 6 is (-2, -1, -3).
    const vec3f half[3] = {
        (orientation.Row(0) * scale.x) / 2.0f,
        (orientation.Row(1) * scale.y) / 2.0f,
        (orientation.Row(2) * scale.z) / 2.0f,
    };
    for (int k = 0; k < 8; ++k) {
        vec3f corner = position;
        for (int axis = 0; axis < 3; ++axis)
            corner = AddSigned(corner, kCornerSigns[k][axis], half[axis]);
        out[k] = corner;
    }
}

}  // namespace

// The frame is tested before the base copy, so a refused frame leaves this brush unchanged.
HRESULT cEditBasicBrush::CopyFrom(IEditBrush* source) {
    const vec3f position = source->GetPosition();
    const mat3f orientation = source->GetOrientation();
    const vec3f scale = source->GetScale();
    if (!FrameMayBecome(position, orientation, scale))
        return E_FAIL;
    const HRESULT hr = cEditBrush::CopyFrom(source);
    if (FAILED(hr))
        return hr;
    // Each setter tests a frame that mixes new and old parts, while the complete frame has already
    // passed; the hold spans all three calls.
    const cWorldCheckHold checked(this);
    SetPosition(position);
    SetOrientation(orientation);
    SetScale(scale);
    return S_OK;
}

const vec3f& cEditBasicBrush::GetCenter() { return GetPosition(); }

// Half the box's diagonal, which reaches from the center to a corner: scale (2, 4, 4) has length 6
// and gives 3.
float cEditBasicBrush::GetRadius() { return static_cast<float>(Mag(GetScale()) / 2.0); }

HRESULT cEditBasicBrush::Translate(const vec3f& delta) { return SetPosition(GetPosition() + delta); }

// The new orientation comes separately from the rotation because RotateAxis passes one rebuilt
// from angles, while the position always orbits the pivot by the rotation itself. A position equal
// to the pivot stays put.
HRESULT cEditBasicBrush::Turn(const mat3f& rotation, const mat3f& orientation, const vec3f& pivot) {
    const vec3f position = pivot + rotation * (GetPosition() - pivot);
    if (!FrameMayBecome(position, orientation, GetScale()))
        return E_FAIL;
    const cWorldCheckHold checked(this);
    SetOrientation(orientation);
    SetPosition(position);
    return S_OK;
}

HRESULT cEditBasicBrush::Rotate(const mat3f& rotation, const vec3f& pivot) {
    const mat3f m = rotation;
    mat3f orientation;
    Mult(m, GetOrientation(), &orientation);
    return Turn(m, orientation, vec3f(pivot));
}

HRESULT cEditBasicBrush::RotateAxis(const vec3f& axis, float angle, const vec3f& pivot) {
    const mat3f m(axis, angle);
    mat3f orientation;
    Mult(m, GetOrientation(), &orientation);
    // The orientation goes through the three-angle form before it is stored.
    return Turn(m, mat3f(ang3f(orientation)), vec3f(pivot));
}

// Scaling along world axes is declined with S_FALSE, which FAILED() does not catch, and changes
// nothing. Otherwise, factors (2, 1, 1) about pivot 0 take scale (4, 4, 4) to (8, 4, 4) and
// position (3, 0, 0) to (6, 0, 0).
HRESULT cEditBasicBrush::Scale(const vec3f& factors, const vec3f& pivot, int32_t worldAxes) {
    if (worldAxes != 0)
        return S_FALSE;
    const vec3f scale = GetScale() * factors;
    const vec3f position = pivot + (GetPosition() - pivot) * factors;
    if (!FrameMayBecome(position, GetOrientation(), scale))
        return E_FAIL;
    const cWorldCheckHold checked(this);
    SetScale(scale);
    SetPosition(position);
    return S_OK;
}

bool cEditBasicBrush::FitsWorldAt(const vec3f& position, const mat3f& orientation, const vec3f& scale) {
    vec3f corners[8];
    CornersOf(position, orientation, scale, corners);
    return CheckEdit(this, corners, 8, &orientation, EditBoundOf(this));
}

bool cEditBasicBrush::FrameMayBecome(const vec3f& position, const mat3f& orientation, const vec3f& scale) {
    // The lambda refers to the caller's arguments, so it is valid only during this call.
    return EditMayGo([&] { return FitsWorldAt(position, orientation, scale); });
}

HRESULT cEditBasicBrush::GetVertices(cDynClassArray<vec3f>& out) {
    const mat3f& orientation = GetOrientation();
    const vec3f scale = GetScale();
    const vec3f position = GetPosition();
    // CornersOf writes eight entries through a bare pointer, so the array must have its size
    // first.
    out.SetSize(8);
    CornersOf(position, orientation, scale, out.AsPointer());
    return S_OK;
}

HRESULT cEditBasicBrush::GetEdgeMidpoints(cDynClassArray<vec3f>& out) {
    cDynClassArray<vec3f> corners;
    GetVertices(corners);
    out.SetSize(12);
    // The corner tables index GetVertices' order; reordering kCornerSigns would break both them
    // and this.
    for (int i = 0; i < 12; ++i)
        out[i] = Midpoint(corners[kEdgeCorners[i][0]], corners[kEdgeCorners[i][1]]);
    return S_OK;
}

HRESULT cEditBasicBrush::GetFaceCenters(cDynClassArray<vec3f>& out) {
    cDynClassArray<vec3f> corners;
    GetVertices(corners);
    out.SetSize(6);
    for (int i = 0; i < 6; ++i) {
        const int* c = kFaceCorners[i];
        out[i] = (((corners[c[0]] + corners[c[1]]) + corners[c[2]]) + corners[c[3]]) / 4.0f;
    }
    return S_OK;
}

HRESULT cEditBasicBrush::Convert(int32_t) {
    CriticalMsg("cEditBasicBrush::Convert() not implemented");
    return E_FAIL;
}

// The getters return references to the members, so a caller that needs the old value across a
// setter must copy it.
const vec3f& cEditBoxBrush::GetPosition() { return m_Position; }
const mat3f& cEditBoxBrush::GetOrientation() { return m_Orientation; }
const vec3f& cEditBoxBrush::GetScale() { return m_Scale; }

HRESULT cEditBoxBrush::SetPosition(const vec3f& position) {
    if (!FrameMayBecome(position, m_Orientation, m_Scale))
        return E_FAIL;
    // The lambda keeps its own copy, since the argument may refer to a member or to a caller's
    // temporary.
    return ChangeGeometry([this, value = position] { m_Position = value; });
}

HRESULT cEditBoxBrush::SetOrientation(const mat3f& orientation) {
    if (!FrameMayBecome(m_Position, orientation, m_Scale))
        return E_FAIL;
    return ChangeGeometry([this, value = orientation] { m_Orientation = value; });
}

HRESULT cEditBoxBrush::SetScale(const vec3f& scale) {
    if (!FrameMayBecome(m_Position, m_Orientation, scale))
        return E_FAIL;
    return ChangeGeometry([this, value = scale] { m_Scale = value; });
}

HRESULT cEditBoxBrush::Write(INxStream* stream) {
    const HRESULT hr = cEditBrush::Write(stream);
    if (FAILED(hr))
        return hr;
    // Read takes the three parts in this same order, after the base record.
    NxWriteVec3(stream, m_Position);
    NxWriteMat3(stream, m_Orientation);
    NxWriteVec3(stream, m_Scale);
    return S_OK;
}

HRESULT cEditBoxBrush::Read(INxStream* stream, int32_t version) {
    const HRESULT hr = cEditBrush::Read(stream, version);
    if (FAILED(hr))
        return hr;
    // The frame is taken only when the record holds all of it.
    vec3f position, scale;
    mat3f orientation;
    if (!NxReadVec3(stream, &position) || !NxReadMat3(stream, &orientation) || !NxReadVec3(stream, &scale)) {
        CriticalMsg("Box brush record is cut short");
        return E_FAIL;
    }
    if (!IsSaneFrameValue(position) || !IsSaneFrameValue(scale) || !IsSaneOrientation(orientation)) {
        CriticalMsg(
            cFmtStr("Brush record refused: brush %d has a box that is no number, beyond %g or turned by no "
                    "rotation",
                    m_ID, kFrameLimit));
        return E_FAIL;
    }
    // Assigned directly, without the setters' corner test or ChangeGeometry. A refusal above
    // leaves these members as they were, though the base part has been read by then.
    m_Position = position;
    m_Orientation = orientation;
    m_Scale = scale;
    return S_OK;
}
