// Renderer worlds: the worlds into which the editor puts what it shows. A
// world holds surfaces (one per material, each with one mesh), objects on
// those surfaces, which are in the world or not, and shown brushes. A mesh
// keeps the triangles of each triangle set it was given and holds at most a
// fixed number of triangles (its capacity, the configuration key
// "rend_mesh_capacity" when the manager is made, or more for a surface made
// for a larger polygon); a polygon that does not fit is refused. The renderer world manager makes worlds and
// preprocesses face polygons.
#pragma once

#include <cstdint>

#include "quillon/iids.h"
#include "quillon/nxstream.h"
#include "quillon/types.h"
#include "quillon/vecmath.h"

struct IEditBrush;

// One face polygon: `count` vertices in loop order with their positions,
// texture coordinates and normals. Valid only during the call that gets it.
struct sBrushFacePolygon {
    int32_t count;
    vec3f* positions;
    vec2f* texCoords;
    vec3f* normals;
};

// Names a triangle set inside a mesh; filled in by the mesh that takes the
// set. Here: the mesh's surface handle, the set's serial number in that mesh
// and its number of triangles.
struct sTriangleSetIdentifier {
    int32_t mesh;
    int32_t set;
    int32_t triangles;

    bool operator==(const sTriangleSetIdentifier& other) const {
        return mesh == other.mesh && set == other.set && triangles == other.triangles;
    }
};

// One corner of a stored triangle.
struct sRendVertex {
    vec3f position;
    vec2f texCoord;
    vec3f normal;
};

// The mesh of a surface; owned by its surface, so every pointer to it is
// borrowed. A polygon of n vertices is stored as the fan of its n - 2
// triangles around the first vertex.
struct IRendMesh {
    // 0 when the triangles were taken (the identifier filled), E_FAIL when they
    // do not fit (the identifier becomes -1, -1, -1) or the polygon is bad.
    virtual HRESULT AddTriangles(const sBrushFacePolygon* polygon, sTriangleSetIdentifier* id) = 0;
    // 0, or E_FAIL for a set that the mesh does not hold.
    virtual HRESULT RemoveTriangles(const sTriangleSetIdentifier* id) = 0;
    // Moves a set into `destination` (a mesh of any world) and fills its new
    // identifier there: 0, or E_FAIL when the set is unknown or does not fit,
    // with both meshes unchanged.
    virtual HRESULT MoveTriangles(IRendMesh* destination, const sTriangleSetIdentifier* id,
                                  sTriangleSetIdentifier* newID) = 0;
    virtual int32_t GetCapacity() = 0;
    virtual int32_t GetNumTriangles() = 0;
    virtual int32_t GetNumTriangleSets() = 0;
    // The 3 x (triangles) corners of a set, or NULL for an unknown set.
    virtual const sRendVertex* GetTriangleSetVertices(const sTriangleSetIdentifier* id, int32_t* numVertices) = 0;

protected:
    ~IRendMesh() = default;
};

// A renderer world. Handles are int32, -1 for none; a world never reuses one.
struct IRendWorld : IUnknown {
    // Shows a brush; the handle names the entry (-1 for a NULL brush).
    virtual int32_t ShowBrush(IEditBrush* brush) = 0;
    // 0, or E_FAIL for an unknown handle.
    virtual HRESULT HideBrush(int32_t handle) = 0;
    // A new surface with an empty mesh, for the material.
    virtual int32_t CreateSurface(int32_t material) = 0;
    // A new surface whose empty mesh holds at least `triangles` triangles:
    // the usual capacity, or exactly `triangles` when that is more.
    virtual int32_t CreateSurfaceFor(int32_t material, int32_t triangles) = 0;
    // A new object on the surface, not yet in the world; -1 for an unknown
    // surface.
    virtual int32_t CreateObject(int32_t surface) = 0;
    // Puts the object into the world: 0, S_FALSE when it is already there,
    // E_FAIL for an unknown object.
    virtual HRESULT AddObject(int32_t object) = 0;
    // Takes the object out of the world: 0, S_FALSE when it is not there,
    // E_FAIL for an unknown object.
    virtual HRESULT RemoveObject(int32_t object) = 0;
    // 0, or E_FAIL for an unknown object.
    virtual HRESULT DestroyObject(int32_t object) = 0;
    // Destroys the surface and its mesh: 0, or E_FAIL for an unknown surface.
    virtual HRESULT DestroySurface(int32_t surface) = 0;
    // The surface's mesh (borrowed), NULL for an unknown surface.
    virtual IRendMesh* GetSurfaceMesh(int32_t surface) = 0;
    // Writes everything the world holds (the world file's contents): 0, or
    // E_FAIL when the stream is NULL or took less than was written.
    virtual HRESULT Save(INxStream* stream) = 0;

    virtual int32_t GetNumSurfaces() = 0;
    virtual int32_t GetNumObjects() = 0;
    virtual int32_t GetNumShownBrushes() = 0;
    // The surface's material, or -1 for an unknown surface.
    virtual int32_t GetSurfaceMaterial(int32_t surface) = 0;
    // The object's surface, or -1 for an unknown object.
    virtual int32_t GetObjectSurface(int32_t object) = 0;
    // 1 while the object is in the world, else 0.
    virtual BOOL IsObjectInWorld(int32_t object) = 0;
};

// The world file's format version, written first by Save.
inline constexpr int32_t kRendWorldFileVersion = 1;
// The mesh capacity, in triangles, when "rend_mesh_capacity" is not set.
inline constexpr int32_t kDefaultRendMeshCapacity = 4096;

struct IRendWorldManager : IUnknown {
    // A new, empty world; the caller owns the reference.
    virtual IRendWorld* CreateWorld() = 0;
    // Preprocesses a face polygon before its triangles go to a mesh: 0, or
    // E_FAIL for a missing polygon or arrays.
    virtual HRESULT ProcessFacePolygon(const sBrushFacePolygon* polygon) = 0;
    // The capacity of meshes made from now on, in every world of the manager
    // (a negative value counts as 0).
    virtual HRESULT SetMeshCapacity(int32_t triangles) = 0;
    virtual int32_t GetMeshCapacity() = 0;
    // How many polygons ProcessFacePolygon has been given.
    virtual int32_t GetNumProcessedPolygons() = 0;
};

// Creates the renderer world manager and makes it a member of the application
// object ("Rend World Manager"), which then answers IID_IRendWorldManager.
HRESULT RendWorldManagerCreate();
