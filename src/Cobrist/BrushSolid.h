// cSolidBrush, the brush of type kEBT_Solid: a face brush whose faces carry
// materials and texture attributes (through the brush's own material
// manager), optional redirects to a face of another solid brush, and, while
// the brush is plain, the renderer meshes of its faces.
#pragma once

#include <cstdint>
#include <type_traits>

#include "Cobrist/BrushMaterial.h"
#include "Cobrist/FBrushConv.h"
#include "Cobrist/isolid.h"
#include "quillon/smallobject.h"

struct IBrushMeshManager;
struct IRendWorldManager;

// A face that shows the material and attributes of a face of another solid
// brush; an entry without a brush redirects nothing.
struct sRedirectMat {
    IEditBrush* pBrush;  // reference held
    int32_t face;
};

// The solid type of a brush with these flags.
eSolidType SolidTypeOfFlags(int32_t flags);

// The texture coordinates of a face polygon of n vertices with the given
// attributes: the positions projected onto the plane of the normal's two
// minor axes, translated, rotated and measured in texture repeats, shifted by
// whole repeats so that the first vertex lies in [0, 1).
void ComputeFaceTexCoords(const sBrushMaterialAttribs& attribs, int n, const vec3f* positions, const vec3f& normal,
                          vec2f* texCoords);

class cSolidBrush final
    : public cCTE2<cEditFaceBrush, ISolidBrush, &IID_ISolidBrush, IBrushMaterialSink, &IID_IBrushMaterialSink>,
      public cSmallBlockObject {
public:
    cSolidBrush();
    explicit cSolidBrush(sNoStartPrimitive);
    ~cSolidBrush() override;

    // IEditBrush
    // The vertex brush's copy, then the source's visible face materials,
    // attributes and redirects, under one notify lock.
    HRESULT CopyFrom(IEditBrush* source) override;
    // The vertex-brush record, the material block, the solid type and the
    // redirect list; older minor versions lack the later parts.
    HRESULT Write(INxStream* stream) override;
    HRESULT Read(INxStream* stream, int32_t version) override;
    HRESULT ReadRecord(cRecordReader& in, int32_t version) override;
    // The solid type follows from the flags.
    HRESULT WriteWithFlags(INxStream* stream, int32_t flags) override;
    // Nothing to convert.
    HRESULT Convert(int32_t) override { return S_OK; }
    void OnModify(int32_t bits) override;
    bool MayRedirectFaces() const override { return m_Redirects.Size() > 0; }

    // IEditVertexBrush
    // Gives every face the material manager does not know yet the default
    // material, then recalculates the geometry.
    HRESULT Recalculate() override;

    // ISolidBrush
    IBrushMeshMapping* GetFaceMeshMapping(int face) override;
    sTriangleSetIdentifier* GetFaceTriangleSet(int face) override;
    HRESULT SetFaceMaterial(int face, int material) override;
    HRESULT GetFaceMaterial(int face, int* material) override;
    HRESULT SetFaceAttribs(int face, const sBrushMaterialAttribs* attribs) override;
    HRESULT GetFaceAttribs(int face, sBrushMaterialAttribs* attribs) override;
    HRESULT SetFaceRedirect(int face, IEditBrush* source, int sourceFace) override;
    HRESULT ClearFaceRedirect(int face) override;
    int GetFaceRedirect(int face, IEditBrush** source, int* sourceFace) override;
    HRESULT ReplaceMeshMapping(IBrushMeshMapping* oldMapping, sTriangleSetIdentifier oldID,
                               IBrushMeshMapping* newMapping, sTriangleSetIdentifier newID) override;
    IBrushMaterialManager* GetMaterialManager() override;
    HRESULT OnRedirectSourceChange(IEditBrush* source, int sourceFace) override;

    // IBrushMaterialSink: a changed face is refreshed.
    HRESULT PreSetMaterial(int, int) override { return S_OK; }
    HRESULT PreSetAttribs(int, const sBrushMaterialAttribs*) override { return S_OK; }
    HRESULT MaterialChanged(int face) override;
    HRESULT AttribsChanged(int face) override;

    eSolidType GetSolidType() const { return m_SolidType; }
    // Drops every face's material, attributes and redirect, as in a brush
    // made anew: its next recalculation gives each face the default material.
    void ForgetFaceMaterials();

    // Gives faces 0 to count - 1 what those faces of `source` show (material
    // and attributes, through its redirects) and their redirects; sends no
    // brush notification (CopyFrom holds them back around it). For a brush
    // not yet created, built without a start primitive, these are all the
    // face looks it has.
    void CopyFaceLooks(ISolidBrush* source, int count);

    // Face meshes.
    void RebuildFaceMeshes();
    void ReleaseFaceMeshes();
    bool HasFaceMeshes();
    void RebuildFaceMesh(int face);
    // The same with the renderer world manager and the brush mesh manager
    // (either may be NULL) already taken from the application object.
    void RebuildFaceMesh(int face, IRendWorldManager* renderer, IBrushMeshManager* meshes);
    // The same for a brush known to have valid geometry, with its vertex list.
    void BuildFaceMesh(int face, const cDynClassArray<vec3f>& vertices, IRendWorldManager* renderer,
                       IBrushMeshManager* meshes);
    // A plain brush rebuilds the face's mesh; a subtraction, cut or hollow
    // brush passes the change on to the brushes made from it.
    void RefreshFace(int face);
    // The face's texture coordinates from its visible attributes.
    void ComputeTexCoords(int face, int n, const vec3f* positions, const vec3f& normal, vec2f* texCoords);
    // The material and attributes the face shows: those of its redirect's
    // source, or its own.
    void GetFaceLook(int face, int* material, sBrushMaterialAttribs* attribs);

    size_t ObjectBytes() const override { return sizeof(cSolidBrush); }
    // The face lists, the material manager and its relay.
    int32_t OwnedHeapBytes() const override;

private:
    // What both constructors do after the vertex brush's.
    void Init();
    // The hollow walls, the CSG run and the passing on of face changes to
    // fragments and walls reach other components; see the definitions.
    void UpdateHollowWalls(int32_t bits);
    void RunCSGUpdate(int32_t bits);
    bool IsCSGUpdating();
    void PassFaceChangeOn(int face);

    // The solid brush (with a reference) and face that the face shows, or
    // NULL when it shows its own.
    ISolidBrush* FollowRedirect(int face, int* sourceFace);
    // Calls `forward` on the brush that the face shows, with the face there,
    // or `own` on this brush's material manager with the face itself. S_OK.
    template <class... Args>
    HRESULT ThroughRedirect(int face, HRESULT (ISolidBrush::*forward)(int, Args...),
                            HRESULT (IBrushMaterialManager::*own)(int, Args...), std::type_identity_t<Args>... args);
    // A fragment's own copy of a face that shows its source's: made the same
    // as what shows; false when it was already.
    bool StoreVisibleAsOwn(int face);
    void ReleaseRedirects();
    void DropUnloaded() override;
    // The vertex brush's blocks and the material manager with its faces.
    void FetchForLoad(int step) const override;
    // Takes the face's triangle set out of the brush mesh manager (when there
    // is one) and lets go of the face's mapping.
    void ReleaseFaceMesh(IBrushMeshManager* meshes, unsigned face);

    cDynZeroArray<IBrushMeshMapping*> m_FaceMappings;  // one reference each
    cDynArray<sTriangleSetIdentifier> m_FaceTriangleSets;
    cDynZeroArray<sRedirectMat> m_Redirects;
    // The redirect chains passing through this brush at the moment.
    int m_RedirectDepth = 0;
    eSolidType m_SolidType = static_cast<eSolidType>(0);
    // kBF_Restricted as the last change notification found it.
    bool m_Restricted = false;
    bool m_Grouped = false;                                   // kBF_Grouped at the last flag change
    IBrushMaterialManager* m_pMaterialManager = nullptr;      // reference held
    cBrushMaterialSinkRelay* m_pMaterialSinkRelay = nullptr;  // owned
};
