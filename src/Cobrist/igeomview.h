// The geometry-view controller's interfaces: the view camera and the view
// options with their sinks; the one object answers the brush cursor's
// interface (icursor.h) too.
#pragma once

#include <cstdint>

#include "Cobrist/ibrush.h"
#include "Cobrist/icursor.h"
#include "quillon/iids.h"
#include "quillon/types.h"
#include "quillon/vecmath.h"

// The camera a view works with.
enum eCameraType : int32_t {
    kCT_3d = 0,
    kCT_2d = 1,
};

// What the 3D camera keeps aimed at.
enum eTrackMode : int32_t {
    kTM_Off = 0,
    kTM_Camera2d = 1,   // the 2D camera's location
    kTM_Selection = 2,  // the centre of the active cursor's selection
};

// An axis of a frame, and the index of its angle in an ang3f.
enum eMatAxis : int32_t {
    kMA_X = 0,
    kMA_Y = 1,
    kMA_Z = 2,
};

// One camera: its location and its orientation as three angles.
struct sCameraInfo {
    vec3f loc;
    ang3f dir;
};

struct IGeomViewCameraSink : IUnknown {
    virtual HRESULT OnCameraChange(int32_t cameraType) = 0;
};

struct IGeomViewCamera : IUnknown {
    // Connects the camera to the world representation, to follow geometry
    // changes; Term disconnects it and must come before the last Release.
    virtual HRESULT Init() = 0;
    virtual HRESULT Term() = 0;
    virtual HRESULT SetCamera(eCameraType type) = 0;
    // While locked, both cameras are the 3D one.
    virtual HRESULT SyncLock(int32_t lock) = 0;
    virtual int32_t IsSyncLocked() const = 0;
    virtual HRESULT SetTrackMode(eTrackMode mode) = 0;
    virtual eTrackMode GetTrackMode() = 0;
    // The current camera's location and orientation.
    virtual const vec3f& GetLoc() const = 0;
    virtual const ang3f& GetDir() const = 0;
    virtual HRESULT SetLoc(const vec3f& loc) = 0;
    virtual HRESULT SetDir(const ang3f& dir) = 0;
    // Moves by an offset given in the camera's own frame.
    virtual HRESULT Translate(const vec3f& offset) = 0;
    virtual HRESULT Rotate(eMatAxis axis, float degrees) = 0;
    // Zeroes the orientation; the location stays.
    virtual HRESULT Reset() = 0;
    virtual HRESULT Connect(IGeomViewCameraSink* sink) = 0;
    virtual HRESULT Disconnect(IGeomViewCameraSink* sink) = 0;
    // Re-aims the 3D camera at its target.
    virtual HRESULT Update() = 0;
};

struct IGeomViewOptionsSink : IUnknown {
    virtual HRESULT OnZoomChange() = 0;
    virtual HRESULT OnGridSizeChange() = 0;
    virtual HRESULT OnSnapSizeChange() = 0;
    virtual HRESULT OnDrawFlagsChange() = 0;
};

struct IGeomViewOptions : IUnknown {
    virtual HRESULT SetZoom(float zoom) = 0;
    virtual float GetZoom() const = 0;
    virtual HRESULT SetGridSize(float size) = 0;
    virtual float GetGridSize() const = 0;
    virtual HRESULT SetSnapSize(float size) = 0;
    virtual float GetSnapSize() const = 0;
    // The snap size becomes 0.
    virtual HRESULT DisableSnap() = 0;
    // Sets (on) or clears the flags; the two low bits stay complementary
    // whenever either is named.
    virtual HRESULT SetDrawFlag(int32_t flags, int32_t on) = 0;
    virtual int32_t GetDrawFlags() const = 0;
    virtual HRESULT Connect(IGeomViewOptionsSink* sink) = 0;
    virtual HRESULT Disconnect(IGeomViewOptionsSink* sink) = 0;
};
