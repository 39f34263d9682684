// The brush mesh manager: hands the triangles of brush faces to the renderer,
// filed by material, then by the cube of space (8 units a side) that holds a
// face's first vertex, then into the first renderer mesh of that cube that
// has room. Cubes and mappings (one renderer surface and object with the
// triangle sets in its mesh) are its subordinate objects.
#pragma once

#include <cstdint>

#include "Cobrist/cobristapi.h"
#include "quillon/iids.h"
#include "quillon/types.h"
#include "renderer/rendworld.h"

struct IBrushMeshCube;

// One triangle set of a mapping: its brush (the brush's IEditBrush, one
// reference held) and its identifier in the mapping's mesh.
struct sTriangleSetInfo {
    IUnknown* pBrush;
    sTriangleSetIdentifier id;
};

struct IBrushMeshMapping : IUnknown {
    // Gives the renderer object and surface back and drops every reference.
    virtual HRESULT Clear() = 0;
    // The surface's mesh, borrowed.
    virtual IRendMesh* GetRendMesh() = 0;
    // Borrowed.
    virtual IRendWorld* GetRendWorld() = 0;
    virtual int32_t GetObj() = 0;
    virtual int32_t GetSurf() = 0;
    // With a reference added.
    virtual IBrushMeshCube* GetCube() = 0;
    // Borrowed.
    virtual IBrushMeshCube* AccessCube() = 0;
    // E_FAIL when the mesh refuses the polygon.
    virtual HRESULT AddTriangleSet(const sBrushFacePolygon* polygon, IUnknown* brush, sTriangleSetIdentifier* id) = 0;
    virtual HRESULT RemoveTriangleSet(const sTriangleSetIdentifier* id) = 0;
    virtual int32_t GetNumTriangleSets() = 0;
    // A copy whose pBrush has a reference added; E_FAIL out of range.
    virtual HRESULT GetTriangleSetInfo(int32_t index, sTriangleSetInfo* info) = 0;
    // Appends a copy, taking over its brush reference.
    virtual HRESULT AppendTriangleSetInfo(const sTriangleSetInfo* info) = 0;
};

struct IBrushMeshCube : IUnknown {
    virtual HRESULT Clear() = 0;
    virtual int32_t GetKey() = 0;
    virtual int32_t GetMaterial() = 0;
    // Files the polygon into the first mapping whose mesh takes it, or into a
    // new one; *mapping receives it with a reference for the caller.
    virtual HRESULT AddTriangleSet(const sBrushFacePolygon* polygon, IUnknown* brush, IBrushMeshMapping** mapping,
                                   sTriangleSetIdentifier* id) = 0;
    virtual HRESULT RemoveTriangleSet(IBrushMeshMapping* mapping, const sTriangleSetIdentifier* id) = 0;
    virtual int32_t GetNumMappings() = 0;
    // With a reference added.
    virtual IBrushMeshMapping* GetMapping(int32_t index) = 0;
    virtual HRESULT AddMapping(IBrushMeshMapping* mapping) = 0;
};

struct IBrushMeshManager : IUnknown {
    virtual HRESULT Reset() = 0;
    // Files the polygon into the cube of its material and place; *mapping
    // receives the mapping with a reference for the caller (NULL on failure).
    virtual HRESULT AddTriangleSet(int32_t material, const sBrushFacePolygon* polygon, IUnknown* brush,
                                   IBrushMeshMapping** mapping, sTriangleSetIdentifier* id) = 0;
    virtual HRESULT RemoveTriangleSet(IBrushMeshMapping* mapping, const sTriangleSetIdentifier* id) = 0;
    // The number of cubes waiting for a repack.
    virtual unsigned GetRepackCount() = 0;
    // Repacks at most `maxCubes` cubes, oldest first.
    virtual HRESULT Repack(int32_t maxCubes) = 0;
    // Prints every material, cube, mapping and triangle set and the totals;
    // S_FALSE when there is nothing to print.
    virtual HRESULT DumpStats() = 0;
};

// Creates the brush mesh manager as a member of the application object.
COBRIST_API HRESULT BrushMeshManagerCreate();
