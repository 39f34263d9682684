// The brush mesh manager and its cubes and mappings.
#pragma once

#include <cstdint>

#include "Cobrist/ibrushmesh.h"
#include "comtools/apis/aggmember.h"
#include "comtools/apis/objmodel.h"
#include "cpptools/apis/dynarray.h"
#include "cpptools/apis/hashpp.h"
#include "quillon/smallobject.h"

typedef cHashTable<int, IBrushMeshCube*, cHashTableFunctions<int>> tBrushMeshCubeTable;

// The cubes of one material by cube key; the table holds one reference per
// cube.
struct sBrushMeshMaterialEntry {
    sBrushMeshMaterialEntry();
    explicit sBrushMeshMaterialEntry(int32_t material);

    int32_t materialID;
    tBrushMeshCubeTable cubes;
};

// The triangle sets of one material filed under one cube key, in mappings
// (each one renderer surface and object) in the order they were made. Cubes
// and mappings are made by the thousand in a load and each is looked at for
// every face filed into it: they lie in the core library's small blocks,
// close to the ones made just before.
class cBrushMeshCube final : public cCTSAO1<IBrushMeshCube, &IID_IBrushMeshCube>, public cSmallBlockObject {
public:
    cBrushMeshCube(int32_t key, int32_t material) : m_Key(key), m_Material(material) {}
    ~cBrushMeshCube() override { Clear(); }

    HRESULT Clear() override;
    int32_t GetKey() override { return m_Key; }
    int32_t GetMaterial() override { return m_Material; }
    HRESULT AddTriangleSet(const sBrushFacePolygon* polygon, IUnknown* brush, IBrushMeshMapping** mapping,
                           sTriangleSetIdentifier* id) override;
    HRESULT RemoveTriangleSet(IBrushMeshMapping* mapping, const sTriangleSetIdentifier* id) override;
    int32_t GetNumMappings() override { return static_cast<int32_t>(m_Mappings.Size()); }
    IBrushMeshMapping* GetMapping(int32_t index) override;
    HRESULT AddMapping(IBrushMeshMapping* mapping) override;

private:
    int32_t m_Key;
    int32_t m_Material;
    cDynArray<IBrushMeshMapping*> m_Mappings;  // one reference each
    // The first of the list, kept beside it: most cubes have one mapping,
    // and a face that goes into it needs not look at the list.
    IBrushMeshMapping* m_pFirst = nullptr;
};

// One renderer surface and object of a renderer world, with the triangle sets
// that its mesh holds.
class cBrushMeshMapping final : public cCTSAO1<IBrushMeshMapping, &IID_IBrushMeshMapping>, public cSmallBlockObject {
public:
    // Holds the cube and the world and puts the object into the world.
    cBrushMeshMapping(IBrushMeshCube* cube, int32_t surface, int32_t object, IRendWorld* world);
    ~cBrushMeshMapping() override { Clear(); }

    HRESULT Clear() override;
    IRendMesh* GetRendMesh() override;
    IRendWorld* GetRendWorld() override { return m_pRendWorld; }
    int32_t GetObj() override { return m_RendObj; }
    int32_t GetSurf() override { return m_RendSurf; }
    IBrushMeshCube* GetCube() override;
    IBrushMeshCube* AccessCube() override { return m_pCube; }
    HRESULT AddTriangleSet(const sBrushFacePolygon* polygon, IUnknown* brush, sTriangleSetIdentifier* id) override;
    HRESULT RemoveTriangleSet(const sTriangleSetIdentifier* id) override;
    int32_t GetNumTriangleSets() override { return static_cast<int32_t>(m_TriangleSets.Size()); }
    HRESULT GetTriangleSetInfo(int32_t index, sTriangleSetInfo* info) override;
    HRESULT AppendTriangleSetInfo(const sTriangleSetInfo* info) override;

private:
    cDynArray<sTriangleSetInfo> m_TriangleSets;
    IBrushMeshCube* m_pCube;  // reference held
    int32_t m_RendSurf;
    int32_t m_RendObj;
    IRendWorld* m_pRendWorld;  // reference held
};

class cBrushMeshManager : public cAOM1<IBrushMeshManager, &IID_IBrushMeshManager, 1> {
public:
    // Registers itself with the application object; `outer` is not used.
    explicit cBrushMeshManager(IUnknown* outer);
    ~cBrushMeshManager() override { Reset(); }

    HRESULT Reset() override;
    HRESULT AddTriangleSet(int32_t material, const sBrushFacePolygon* polygon, IUnknown* brush,
                           IBrushMeshMapping** mapping, sTriangleSetIdentifier* id) override;
    HRESULT RemoveTriangleSet(IBrushMeshMapping* mapping, const sTriangleSetIdentifier* id) override;
    unsigned GetRepackCount() override { return static_cast<unsigned>(m_RepackSlots.Count()); }
    HRESULT Repack(int32_t maxCubes) override;
    HRESULT DumpStats() override;

    // The key of the cube that holds the polygon's first vertex.
    int32_t CalcCubeKey(const sBrushFacePolygon* polygon);
    // The cube table of the material; a new entry is appended when needed.
    tBrushMeshCubeTable& FindOrAddMaterial(int32_t material);

private:
    // Rebuilds the first cube of the repack list into fresh meshes.
    void RepackFirstCube();
    // The repack list: cubes join at the end and leave from anywhere, found
    // through their slots; the list keeps a hole where one left and is packed
    // when half of it is holes.
    void AddToRepackList(IBrushMeshCube* cube);
    void RemoveFromRepackList(IBrushMeshCube* cube);
    // The oldest cube of the list; the list must not be empty.
    IBrushMeshCube* FirstInRepackList();

    // The width of a cube, in world units.
    static constexpr int32_t kCubeSize = 8;
    // The cubes of the polygons added lately, by material and key, in a
    // small table indexed by a hash of the two: neighbouring brushes mostly
    // share their cubes. A cube is forgotten when it leaves its table.
    struct sRecentCube {
        IBrushMeshCube* cube = nullptr;
        int32_t material = 0;
        int32_t key = 0;
    };
    static constexpr int kRecentBits = 8;
    static unsigned RecentSlot(int32_t material, int32_t key);
    sRecentCube m_Recent[1u << kRecentBits];
    // The cube of the material and key, found or made.
    IBrushMeshCube* CubeFor(int32_t material, int32_t key);
    // CubeFor's way past the recent cubes: the cube from its table, or a new
    // one there, noted in `recent`.
    [[gnu::noinline]] IBrushMeshCube* FileCube(sRecentCube& recent, int32_t material, int32_t key);
    void ForgetRecent(IBrushMeshCube* cube);
    cDynArray<IBrushMeshCube*> m_RepackList;  // one reference each, oldest first, NULL where one left
    cHashTable<IBrushMeshCube*, unsigned, cHashTableFunctions<IBrushMeshCube*>> m_RepackSlots;  // place in the list
    unsigned m_RepackHead = 0;  // no cube listed before it
    cDynClassArray<sBrushMeshMaterialEntry> m_MaterialEntries;
};
