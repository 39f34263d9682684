// Solid brushes: convex solids whose faces carry materials, texture
// attributes, optional redirects to a face of another solid brush and the
// renderer meshes of plain brushes.
#pragma once

#include <cstdint>

#include "Cobrist/ibrush.h"
#include "Cobrist/ibrushmat.h"
#include "Cobrist/ibrushmesh.h"

// What a solid brush is, derived from its flags. Only plain brushes own face
// meshes.
enum eSolidType : int32_t {
    kST_Cut = 1,
    kST_Plain = 2,
    kST_Subtraction = 3,
    kST_Hollow = 4,
    kST_HollowSubtraction = 5,
};

struct ISolidBrush : IUnknown {
    // With a reference added; NULL when the face has no mesh.
    virtual IBrushMeshMapping* GetFaceMeshMapping(int face) = 0;
    // Into the brush's own list.
    virtual sTriangleSetIdentifier* GetFaceTriangleSet(int face) = 0;
    // The material and attribute operations follow redirects.
    virtual HRESULT SetFaceMaterial(int face, int material) = 0;
    virtual HRESULT GetFaceMaterial(int face, int* material) = 0;
    virtual HRESULT SetFaceAttribs(int face, const sBrushMaterialAttribs* attribs) = 0;
    virtual HRESULT GetFaceAttribs(int face, sBrushMaterialAttribs* attribs) = 0;
    // The face shows the material and attributes of a face of `source`.
    virtual HRESULT SetFaceRedirect(int face, IEditBrush* source, int sourceFace) = 0;
    // Bakes what the face shows into the face itself; S_FALSE beyond the list.
    virtual HRESULT ClearFaceRedirect(int face) = 0;
    // 1 with the source (borrowed) and its face when redirected, else 0.
    virtual int GetFaceRedirect(int face, IEditBrush** source, int* sourceFace) = 0;
    // Told by the brush mesh manager when a face's triangle set has moved.
    virtual HRESULT ReplaceMeshMapping(IBrushMeshMapping* oldMapping, sTriangleSetIdentifier oldID,
                                       IBrushMeshMapping* newMapping, sTriangleSetIdentifier newID) = 0;
    // With a reference added.
    virtual IBrushMaterialManager* GetMaterialManager() = 0;
    // A face of `source` changed its appearance: the face redirected to it is
    // refreshed. S_FALSE when no face is.
    virtual HRESULT OnRedirectSourceChange(IEditBrush* source, int sourceFace) = 0;
};
