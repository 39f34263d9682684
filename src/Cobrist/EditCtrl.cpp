/*
 * Keeps the 2D and 3D cameras of the geometry view and its display options, and passes changes on
 * to connected sinks. Camera setters write to the record GetCameraInfo picks, then let TrackTarget
 * turn the 3D camera towards its target, then tell the sinks. Between Init and Term the camera
 * also listens to the world representation, so that geometry edits can re-aim it. The options are
 * independent of this: each setter stores its value and calls the matching sink method.
 */
#include "Cobrist/EditCtrl.h"

#include <cfloat>

#include "Cobrist/ibrushset.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/vecinl.h"
#include "editor/editorapp.h"
#include "quillon/critmsg.h"

namespace {

// How close the 3D camera may be to its target before it is not turned:
// the float with the bits 0x34000000.
constexpr float kAimTolerance = FLT_EPSILON;
// Rotate keeps its angles with these constants, not with pi.
constexpr double kFullTurn = 6.283;
constexpr double kHalfTurn = 3.1415;
constexpr double kHalfTurnDegrees = 180.0;

// Each component is tested by itself, not the length of the vector.
bool NearZero(const vec3f& v) {
    return AbsLessEqual(v.x, kAimTolerance) && AbsLessEqual(v.y, kAimTolerance) && AbsLessEqual(v.z, kAimTolerance);
}

}  // namespace

// --- camera records and tracking ---------------------------------------------

sCameraInfo& cGeomViewCamera::GetCameraInfo() {
    // While the sync lock is on, the 3D record answers for both cameras, so reads and changes made
    // with the 2D camera chosen go to the 3D one.
    return m_SyncLock == 0 && m_CameraType == kCT_2d ? m_CameraInfo[kCT_2d] : m_CameraInfo[kCT_3d];
}

const sCameraInfo& cGeomViewCamera::GetCameraInfo() const {
    return m_SyncLock == 0 && m_CameraType == kCT_2d ? m_CameraInfo[kCT_2d] : m_CameraInfo[kCT_3d];
}

IEditBrushCursor* cGeomViewCamera::GetActiveCursor() {
    cAutoIPtr<IEditorApp> app(AppGetObj<IEditorApp>(IID_IEditorApp));
    // Null without an application. The caller takes over the reference, as TrackTarget does with
    // its cAutoIPtr.
    return app != nullptr ? app->GetCurrentCursor() : nullptr;
}

void cGeomViewCamera::TellCameraSinks(int32_t cameraType) {
    tCTConnectIter iter;
    for (IGeomViewCameraSink* sink = m_CameraSinks.GetFirst(&iter); sink != nullptr;
         sink = m_CameraSinks.GetNext(&iter))
        sink->OnCameraChange(cameraType);
}

// Turns the 3D camera towards the tracked target, whichever camera is chosen. While tracking is
// active it tells the sinks itself, so a setter that tells them afterwards reaches them twice.
// With the lock on or tracking off it does nothing at all.
void cGeomViewCamera::TrackTarget() {
    if (m_SyncLock != 0 || m_TrackMode == kTM_Off)
        return;

    bool haveTarget = false;
    vec3f target;
    if (m_TrackMode == kTM_Camera2d) {
        target = m_CameraInfo[kCT_2d].loc;
        haveTarget = true;
    } else if (m_TrackMode == kTM_Selection) {
        cAutoIPtr<IEditBrushCursor> cursor(GetActiveCursor());
        cAutoIPtr<IBrushSet> selection(cursor != nullptr ? cursor->GetSelection() : nullptr);
        if (selection != nullptr) {
            // A set's answer stands over a brush's when the selection is both.
            cAutoIPtr<IEditBrush> brush(QueryInterfacePtr<IEditBrush>(selection, IID_IEditBrush));
            if (brush != nullptr) {
                target = brush->GetCenter();
                haveTarget = true;
            }
            cAutoIPtr<IBrushSet> set(QueryInterfacePtr<IBrushSet>(selection, IID_IBrushSet));
            if (set != nullptr) {
                target = set->GetCenter();
                haveTarget = true;
            }
        }
    }

    if (haveTarget) {
        sCameraInfo& camera3d = m_CameraInfo[kCT_3d];
        const vec3f toTarget = target - camera3d.loc;
        // A target at the camera's own place gives no direction to normalize, so the camera keeps
        // the one it has.
        if (!NearZero(toTarget)) {
            const vec3f forward = Norm(toTarget);
            // Builds the camera's axes around the world's z axis, which keeps it from rolling.
            // Looking along (1, 0, 0) gives side (0, 1, 0) and up (0, 0, 1).
            const vec3f side = Norm(Cross(vec3f(0, 0, 1), forward));
            const vec3f up = Norm(Cross(forward, side));
            camera3d.dir = ang3f(mat3f(forward, side, up));
        }
    }
    // Told even when nothing turned: Update, SetTrackMode and OnBrushEdit send no message of their
    // own.
    TellCameraSinks(m_CameraType);
}

// --- IGeomViewCamera -----------------------------------------------------------

HRESULT cGeomViewCamera::Init() {
    // The test allows repeated calls without connecting twice, and a call that found no world
    // representation can be followed by another. The reference is kept until Term.
    if (m_pConnectedWR == nullptr) {
        m_pConnectedWR = AppGetObj<IEditorWR>(IID_IEditorWR);
        if (m_pConnectedWR != nullptr)
            m_pConnectedWR->Connect(static_cast<IEditorWRSink*>(this));
    }
    return S_OK;
}

HRESULT cGeomViewCamera::Term() {
    if (m_pConnectedWR != nullptr) {
        // Disconnecting needs the object, so it comes before the release. Clearing the pointer
        // lets Term run twice and Init connect anew.
        m_pConnectedWR->Disconnect(static_cast<IEditorWRSink*>(this));
        m_pConnectedWR->Release();
        m_pConnectedWR = nullptr;
    }
    return S_OK;
}

HRESULT cGeomViewCamera::SetCamera(eCameraType type) {
    // Only chooses the record that later calls work on; the sinks are not told.
    m_CameraType = type;
    return S_OK;
}

HRESULT cGeomViewCamera::SyncLock(int32_t lock) {
    // The 2D camera takes the 3D position on unlocking as well as on locking, since moves made
    // under the lock went to the 3D record only. After unlocking with kTM_Camera2d, the target is
    // therefore the 3D camera's own place and TrackTarget leaves its direction alone.
    m_CameraInfo[kCT_2d].loc = m_CameraInfo[kCT_3d].loc;
    m_SyncLock = lock;
    TrackTarget();
    // The 2D camera is named whichever one is chosen, because its position was just written.
    TellCameraSinks(kCT_2d);
    return S_OK;
}

int32_t cGeomViewCamera::IsSyncLocked() const { return m_SyncLock; }

HRESULT cGeomViewCamera::SetTrackMode(eTrackMode mode) {
    m_TrackMode = mode;
    // Aims at once instead of waiting for the next move. Switching to kTM_Off returns early there,
    // so the sinks hear nothing.
    TrackTarget();
    return S_OK;
}

eTrackMode cGeomViewCamera::GetTrackMode() { return m_TrackMode; }

const vec3f& cGeomViewCamera::GetLoc() const { return GetCameraInfo().loc; }

const ang3f& cGeomViewCamera::GetDir() const { return GetCameraInfo().dir; }

HRESULT cGeomViewCamera::SetLoc(const vec3f& loc) {
    GetCameraInfo().loc = loc;
    TrackTarget();
    TellCameraSinks(m_CameraType);
    return S_OK;
}

HRESULT cGeomViewCamera::SetDir(const ang3f& dir) {
    GetCameraInfo().dir = dir;
    // With tracking active, a direction set on the 3D camera is replaced here by the one towards
    // the target.
    TrackTarget();
    TellCameraSinks(m_CameraType);
    return S_OK;
}

HRESULT cGeomViewCamera::Translate(const vec3f& offset) {
    sCameraInfo& camera = GetCameraInfo();
    // The offset is given in the camera's own axes, so it is turned by the camera's direction
    // before it is added.
    camera.loc += mat3f(camera.dir) * offset;
    TrackTarget();
    TellCameraSinks(m_CameraType);
    return S_OK;
}

HRESULT cGeomViewCamera::Rotate(eMatAxis axis, float degrees) {
    // Checked before the angle is picked, since the choice below would take any unknown axis for
    // z.
    if (axis < kMA_X || axis > kMA_Z) {
        CriticalMsg(cFmtStr("Camera rotation about unknown axis %d", static_cast<int>(axis)));
        return E_FAIL;
    }
    if (&GetCameraInfo() == &m_CameraInfo[kCT_2d])
        CriticalMsg("GetCameraInfo() != &m_CameraInfo[kCT_2d]");
    ang3f& dir = GetCameraInfo().dir;
    // The full turn added first keeps moderate negative turns positive: from 0, -90 degrees gives
    // 6.283 - 1.57075 = 4.71225. For +90 the sum is 7.85375, which the loop brings back to
    // 1.57075. From 0, -400 degrees ends at about -0.698.
    float* angle = axis == kMA_X ? &dir.tx : axis == kMA_Y ? &dir.ty : &dir.tz;
    *angle = static_cast<float>((*angle + kFullTurn) + degrees * kHalfTurn / kHalfTurnDegrees);
    // Only the upper end wraps: a negative result stays negative.
    while (*angle > kFullTurn)
        *angle = static_cast<float>(*angle - kFullTurn);
    TrackTarget();
    TellCameraSinks(m_CameraType);
    return S_OK;
}

HRESULT cGeomViewCamera::Reset() {
    // The position stays; only the direction is cleared, and active tracking may turn the 3D
    // camera again right away.
    GetCameraInfo().dir = ang3f();
    TrackTarget();
    TellCameraSinks(m_CameraType);
    return S_OK;
}

HRESULT cGeomViewCamera::Connect(IGeomViewCameraSink* sink) { return m_CameraSinks.Connect(sink); }

HRESULT cGeomViewCamera::Disconnect(IGeomViewCameraSink* sink) { return m_CameraSinks.Disconnect(sink); }

HRESULT cGeomViewCamera::Update() {
    TrackTarget();
    return S_OK;
}

// --- IEditorWRSink ---------------------------------------------------------------

HRESULT cGeomViewCamera::OnWREdit(int32_t) { return S_OK; }

HRESULT cGeomViewCamera::OnBrushEdit(IEditBrush*, int32_t bits) {
    // The bits must equal kBM_Geometry exactly; an edit that carries other bits as well does not
    // re-aim. Any brush counts, not just the selected one.
    if (bits == kBM_Geometry)
        TrackTarget();
    return S_OK;
}

HRESULT cGeomViewCamera::OnGroupEdit(IBrushGroup*, int32_t, IEditBrush**, int32_t) { return S_OK; }

// --- IGeomViewOptions ----------------------------------------------------------

void cGeomViewOptions::TellOptionSinks(HRESULT (IGeomViewOptionsSink::*change)()) {
    // The member pointer chooses which notification goes out, so one loop serves all the options.
    tCTConnectIter iter;
    for (IGeomViewOptionsSink* sink = m_OptionSinks.GetFirst(&iter); sink != nullptr;
         sink = m_OptionSinks.GetNext(&iter))
        (sink->*change)();
}

HRESULT cGeomViewOptions::SetZoom(float zoom) {
    // Stored before the sinks are told, so one that calls GetZoom in answer reads the new value.
    // They are told even if the value is unchanged.
    m_Zoom = zoom;
    TellOptionSinks(&IGeomViewOptionsSink::OnZoomChange);
    return S_OK;
}

float cGeomViewOptions::GetZoom() const { return m_Zoom; }

HRESULT cGeomViewOptions::SetGridSize(float size) {
    m_GridSize = size;
    TellOptionSinks(&IGeomViewOptionsSink::OnGridSizeChange);
    return S_OK;
}

float cGeomViewOptions::GetGridSize() const { return m_GridSize; }

HRESULT cGeomViewOptions::SetSnapSize(float size) {
    m_SnapSize = size;
    TellOptionSinks(&IGeomViewOptionsSink::OnSnapSizeChange);
    return S_OK;
}

float cGeomViewOptions::GetSnapSize() const { return m_SnapSize; }

HRESULT cGeomViewOptions::DisableSnap() {
    // A size of 0 stands for no snapping. The former size is not kept, so snapping comes back only
    // through SetSnapSize.
    m_SnapSize = 0.0f;
    TellOptionSinks(&IGeomViewOptionsSink::OnSnapSizeChange);
    return S_OK;
}

HRESULT cGeomViewOptions::SetDrawFlag(int32_t flags, int32_t on) {
    if (on != 0)
        m_DrawFlags |= flags;
    else
        m_DrawFlags &= ~flags;
    // The two low bits are complementary; when both are named, 0x1 decides.
    if ((flags & 0x1) != 0) {
        // Naming either low bit leaves exactly one of them set. Turning 0x1 on with 0x2 set passes
        // through 0x3 and ends at 0x1; turning 0x3 on also ends at 0x1, and turning 0x3 off ends
        // at 0x2.
        if (on != 0)
            m_DrawFlags &= ~0x2;
        else
            m_DrawFlags |= 0x2;
    } else if ((flags & 0x2) != 0) {
        if (on != 0)
            m_DrawFlags &= ~0x1;
        else
            m_DrawFlags |= 0x1;
    }
    TellOptionSinks(&IGeomViewOptionsSink::OnDrawFlagsChange);
    return S_OK;
}

int32_t cGeomViewOptions::GetDrawFlags() const { return m_DrawFlags; }

HRESULT cGeomViewOptions::Connect(IGeomViewOptionsSink* sink) { return m_OptionSinks.Connect(sink); }

HRESULT cGeomViewOptions::Disconnect(IGeomViewOptionsSink* sink) { return m_OptionSinks.Disconnect(sink); }
