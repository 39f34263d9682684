// The face brush interface: rebuilds a brush's geometry wholesale and cuts it
// by planes.
#pragma once

#include "Cobrist/ivbrush.h"

struct IEditFaceBrush : IUnknown {
    // Cuts the brush by the plane (unit normal, d) and keeps the part with
    // Dot(normal, v) - d < 0, closed by a cap face.
    virtual HRESULT Clip(const vec3f& normal, float d) = 0;
    virtual int GetNumVertices() = 0;
    virtual const vec3f& GetVertex(int i) = 0;
    virtual int GetNumFaces() = 0;
    virtual const sBrushFace& GetFace(int i) = 0;
    // Resizes the raw vertex list; sends no notification.
    virtual HRESULT SetNumVertices(int n) = 0;
    virtual HRESULT SetVertex(int i, const vec3f& v) = 0;
    // Resizes the face list (new faces have an empty loop); sends no
    // notification.
    virtual HRESULT SetNumFaces(int n) = 0;
    virtual HRESULT SetFace(int i, const sBrushFace& face) = 0;
};
