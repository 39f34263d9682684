// The geometry-view controller, one reference-counted object built in
// layers: the view camera (two camera records, a lock that makes them one,
// and tracking that keeps the 3D camera aimed at a target), then the view
// options (zoom, grid, snap, draw flags), then the brush cursor on top.
// Nothing of it is saved.
#pragma once

#include <cstdint>

#include "Cobrist/ieditwr.h"
#include "Cobrist/igeomview.h"
#include "comtools/apis/cnpntimp.h"
#include "comtools/apis/objmodel.h"

class cGeomViewCamera : public cCTSAO2<IGeomViewCamera, &IID_IGeomViewCamera, IEditorWRSink, &IID_IEditorWRSink> {
public:
    cGeomViewCamera() = default;

    // IGeomViewCamera
    HRESULT Init() override;
    HRESULT Term() override;
    HRESULT SetCamera(eCameraType type) override;
    HRESULT SyncLock(int32_t lock) override;
    int32_t IsSyncLocked() const override;
    HRESULT SetTrackMode(eTrackMode mode) override;
    eTrackMode GetTrackMode() override;
    const vec3f& GetLoc() const override;
    const ang3f& GetDir() const override;
    HRESULT SetLoc(const vec3f& loc) override;
    HRESULT SetDir(const ang3f& dir) override;
    HRESULT Translate(const vec3f& offset) override;
    // Adds the angle to one of the current orientation's angles, kept at
    // most 6.283; meant for the 3D camera.
    HRESULT Rotate(eMatAxis axis, float degrees) override;
    HRESULT Reset() override;
    HRESULT Connect(IGeomViewCameraSink* sink) override;
    HRESULT Disconnect(IGeomViewCameraSink* sink) override;
    HRESULT Update() override;

    // IEditorWRSink: a change of exactly kBM_Geometry re-aims the camera.
    HRESULT OnWREdit(int32_t event) override;
    HRESULT OnBrushEdit(IEditBrush* brush, int32_t bits) override;
    HRESULT OnGroupEdit(IBrushGroup* group, int32_t count, IEditBrush** brushes, int32_t kind) override;

protected:
    // Aims the 3D camera at its target, unless locked or not tracking, and
    // then tells the camera sinks.
    void TrackTarget();
    // The 3D record while locked, else the record of the camera type.
    sCameraInfo& GetCameraInfo();
    const sCameraInfo& GetCameraInfo() const;
    // The editor's active brush cursor, AddRef'd, or NULL.
    static IEditBrushCursor* GetActiveCursor();
    void TellCameraSinks(int32_t cameraType);

    cCTConnections<IGeomViewCameraSink> m_CameraSinks;
    eCameraType m_CameraType = kCT_3d;
    int32_t m_SyncLock = 0;
    eTrackMode m_TrackMode = kTM_Off;
    sCameraInfo m_CameraInfo[2];          // indexed by kCT_3d and kCT_2d
    IEditorWR* m_pConnectedWR = nullptr;  // reference held between Init and Term
};

class cGeomViewOptions : public cCTE1<cGeomViewCamera, IGeomViewOptions, &IID_IGeomViewOptions> {
public:
    cGeomViewOptions() = default;

    // The values are stored as given.
    HRESULT SetZoom(float zoom) override;
    float GetZoom() const override;
    HRESULT SetGridSize(float size) override;
    float GetGridSize() const override;
    HRESULT SetSnapSize(float size) override;
    float GetSnapSize() const override;
    HRESULT DisableSnap() override;
    HRESULT SetDrawFlag(int32_t flags, int32_t on) override;
    int32_t GetDrawFlags() const override;
    using cGeomViewCamera::Connect;
    using cGeomViewCamera::Disconnect;
    HRESULT Connect(IGeomViewOptionsSink* sink) override;
    HRESULT Disconnect(IGeomViewOptionsSink* sink) override;

protected:
    // Calls one operation on every options sink, in connection order.
    void TellOptionSinks(HRESULT (IGeomViewOptionsSink::*change)());

    cCTConnections<IGeomViewOptionsSink> m_OptionSinks;
    float m_Zoom = 63.0f;
    float m_GridSize = 0.5f;
    float m_SnapSize = 0.5f;
    int32_t m_DrawFlags = 1;
};
