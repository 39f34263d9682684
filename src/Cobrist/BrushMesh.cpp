// The brush mesh manager: files face triangle sets by material and cube and
// repacks cubes whose meshes have lost triangle sets.
#include "Cobrist/BrushMesh.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "Cobrist/ibrush.h"
#include "Cobrist/isolid.h"
#include "comtools/apis/ipointer.h"
#include "quillon/appobj.h"
#include "quillon/critmsg.h"
#include "quillon/log.h"

namespace {

// Triangle sets are filed by material, then by the grid cube of the polygon's first vertex, and
// the chosen cube puts them into one of its mappings. Removing a set drops a cube that became
// empty and queues one that still holds mappings in the repack list. Repack later takes queued
// cubes oldest first, moves their triangles into new mappings under a new cube with the same key,
// and tells the brushes where their sets went. The material tables and the repack list hold
// separate references to a cube, and a cube and its mappings refer to each other, so cubes are
// cleared as well as released.
constexpr int kCubeTableSizeHint = 10;

// The three coordinates of a point and a fourth lane, taken lane by lane.
typedef float tFourFloats __attribute__((vector_size(16)));
typedef int32_t tFourInts __attribute__((vector_size(16)));

// The cube coordinates trunc(value) / cubeSize (toward zero) of x, y and z,
// held within +-limitXY, +-limitXY and +-limitZ. Each value is held first to
// the widest span whose truncation gives a coordinate within its limit, so
// that the truncation always fits an int; a value that is not a number takes
// the upper end.
template <int cubeSize>
tFourInts CubeCoordinates(const vec3f& point, int limitXY, int limitZ) {
    const auto boundXY = static_cast<float>((limitXY + 1) * cubeSize - 1);
    const auto boundZ = static_cast<float>((limitZ + 1) * cubeSize - 1);
    const tFourFloats bound = {boundXY, boundXY, boundZ, 0.0f};
    tFourFloats value = {point.x, point.y, point.z, 0.0f};
    value = value < bound ? value : bound;
    value = value > -bound ? value : -bound;
    return __builtin_convertvector(value, tFourInts) / cubeSize;
}

// The signed value of a two's complement field of `bits` bits.
int DecodeField(uint32_t key, int shift, int bits) {
    // The mask keeps the low `bits` bits, and the upper half of their range stands for negatives:
    // with 11 bits, 2047 is at least 1024 and becomes 2047 - 2048 = -1, while 5 stays 5.
    const int value = static_cast<int>((key >> shift) & ((1u << bits) - 1));
    return value >= (1 << (bits - 1)) ? value - (1 << bits) : value;
}

double Average(int total, int count) { return count != 0 ? static_cast<double>(total) / count : 0.0; }

}  // namespace

sBrushMeshMaterialEntry::sBrushMeshMaterialEntry() : materialID(0), cubes(kCubeTableSizeHint) {}

sBrushMeshMaterialEntry::sBrushMeshMaterialEntry(int32_t material) : materialID(material), cubes(kCubeTableSizeHint) {}

// The reference fetched on the application object is needed only for the constructor call, so it
// is given back even when the allocation failed.
HRESULT BrushMeshManagerCreate() {
    IUnknown* app = _AppGetObj(IID_IUnknown);
    auto* manager = new (std::nothrow) cBrushMeshManager(app);
    if (app != nullptr)
        app->Release();
    if (manager == nullptr)
        return E_FAIL;
    // The application object holds its own reference from the registration.
    manager->Release();
    return S_OK;
}

cBrushMeshManager::cBrushMeshManager(IUnknown*)
    : cAOM1<IBrushMeshManager, &IID_IBrushMeshManager, 1>("Brush Mesh Manager", 0x8000, nullptr),
      m_RepackSlots(kCubeTableSizeHint) {}

int32_t cBrushMeshManager::CalcCubeKey(const sBrushFacePolygon* polygon) {
    // The world keeps its brushes within the cubes' range (WorldExtent.h).
    // A face that starts past its edge, as a vertex snapped to a coarse grid
    // can, goes into the border cube, not into one at the far end of the
    // world that its masked coordinates would name.
    const tFourInts cube = CubeCoordinates<kCubeSize>(polygon->positions[0], 1023, 511);
    const uint32_t key = (static_cast<uint32_t>(cube[0]) & 0x7FFu) +
                         ((static_cast<uint32_t>(cube[1]) << 11) & 0x3FF800u) +
                         ((static_cast<uint32_t>(cube[2]) << 22) & 0xFFC00000u);
    return static_cast<int32_t>(key);
}

// The search is linear over the materials seen since the last Reset, and an entry stays even when
// its last cube is gone. The result refers into the growable array, so use it before another
// material can be appended.
tBrushMeshCubeTable& cBrushMeshManager::FindOrAddMaterial(int32_t material) {
    for (unsigned i = 0; i < m_MaterialEntries.Size(); ++i)
        if (m_MaterialEntries[i].materialID == material)
            return m_MaterialEntries[i].cubes;
    const unsigned index = m_MaterialEntries.Append(sBrushMeshMaterialEntry(material));
    return m_MaterialEntries[index].cubes;
}

// A cube is listed once however many sets it loses, and it keeps its original place in the queue.
void cBrushMeshManager::AddToRepackList(IBrushMeshCube* cube) {
    if (m_RepackSlots.HasKey(cube))
        return;
    cube->AddRef();
    // The size before the append is the index that the cube is about to get.
    m_RepackSlots.Insert(cube, m_RepackList.Size());
    m_RepackList.Append(cube);
}

// A cube that is not listed is ignored, so callers need not check first.
void cBrushMeshManager::RemoveFromRepackList(IBrushMeshCube* cube) {
    unsigned slot = 0;
    if (!m_RepackSlots.Lookup(cube, &slot))
        return;
    // The slot and the list entry go before the release, because the list's reference may be the
    // last one and the pointer must not be found afterwards.
    m_RepackSlots.Delete(cube);
    m_RepackList[slot] = nullptr;
    cube->Release();
    if (m_RepackSlots.Count() == 0) {
        m_RepackList.SetSize(0);
        m_RepackHead = 0;
        return;
    }
    // Packing waits until at least half of the entries are holes, which spreads its cost over many
    // removals. With 10 entries, 6 remaining cubes leave the list alone (12 > 10), and 5 trigger
    // the packing (10 > 10 fails).
    if (2u * static_cast<unsigned>(m_RepackSlots.Count()) > m_RepackList.Size())
        return;
    unsigned kept = 0;
    for (unsigned i = 0; i < m_RepackList.Size(); ++i) {
        IBrushMeshCube* listed = m_RepackList[i];
        if (listed == nullptr)
            continue;
        // Entries only move toward the front, so order is kept and no unread entry is overwritten.
        // Each slot must follow its cube, or a later removal would clear the wrong entry.
        m_RepackList[kept] = listed;
        m_RepackSlots.Set(listed, kept);
        ++kept;
    }
    m_RepackList.SetSize(kept);
    m_RepackHead = 0;
}

IBrushMeshCube* cBrushMeshManager::FirstInRepackList() {
    // The head can stay where it stops because cubes join only at the end. With an empty list this
    // loop would run past the array.
    while (m_RepackList[m_RepackHead] == nullptr)
        ++m_RepackHead;
    return m_RepackList[m_RepackHead];
}

HRESULT cBrushMeshManager::Reset() {
    std::fill(std::begin(m_Recent), std::end(m_Recent), sRecentCube());
    for (unsigned i = 0; i < m_MaterialEntries.Size(); ++i) {
        tBrushMeshCubeTable& cubes = m_MaterialEntries[i].cubes;
        for (auto it = cubes.Iter(); !it.Done(); it.Next()) {
            it.Value()->Clear();
            it.Value()->Release();
        }
        cubes.Clear(kCubeTableSizeHint);
    }
    m_MaterialEntries.SetSize(0);
    for (unsigned i = 0; i < m_RepackList.Size(); ++i)
        if (m_RepackList[i] != nullptr)
            m_RepackList[i]->Release();
    m_RepackList.SetSize(0);
    m_RepackSlots.Clear(kCubeTableSizeHint);
    m_RepackHead = 0;
    return S_OK;
}

unsigned cBrushMeshManager::RecentSlot(int32_t material, int32_t key) {
    const uint32_t mixed = (static_cast<uint32_t>(key) ^ (static_cast<uint32_t>(material) * 0x85EBCA6Bu)) * 0x9E3779B1u;
    return mixed >> (32 - kRecentBits);
}

// Inline: every polygon asks, and nearly every one finds its cube among the
// recent ones.
inline IBrushMeshCube* cBrushMeshManager::CubeFor(int32_t material, int32_t key) {
    sRecentCube& recent = m_Recent[RecentSlot(material, key)];
    if (recent.cube != nullptr && recent.material == material && recent.key == key)
        return recent.cube;
    return FileCube(recent, material, key);
}

IBrushMeshCube* cBrushMeshManager::FileCube(sRecentCube& recent, int32_t material, int32_t key) {
    tBrushMeshCubeTable& cubes = FindOrAddMaterial(material);
    IBrushMeshCube* cube = nullptr;
    if (!cubes.Lookup(key, &cube)) {
        cube = new cBrushMeshCube(key, material);
        cubes.Set(key, cube);
    }
    recent = {cube, material, key};
    return cube;
}

HRESULT cBrushMeshManager::AddTriangleSet(int32_t material, const sBrushFacePolygon* polygon, IUnknown* brush,
                                          IBrushMeshMapping** mapping, sTriangleSetIdentifier* id) {
    // A polygon without vertices has no cube and nothing to show.
    if (polygon == nullptr || polygon->count <= 0) {
        *mapping = nullptr;
        return S_OK;
    }
    // The cube tables hold only the cubes the manager makes, so the call
    // needs no dispatch.
    static_cast<cBrushMeshCube*>(CubeFor(material, CalcCubeKey(polygon)))->AddTriangleSet(polygon, brush, mapping, id);
    return S_OK;
}

void cBrushMeshManager::ForgetRecent(IBrushMeshCube* cube) {
    sRecentCube& recent = m_Recent[RecentSlot(cube->GetMaterial(), cube->GetKey())];
    if (recent.cube == cube)
        recent = sRecentCube();
}

HRESULT cBrushMeshManager::RemoveTriangleSet(IBrushMeshMapping* mapping, const sTriangleSetIdentifier* id) {
    cAutoIPtr<IBrushMeshCube> cube(mapping->GetCube());
    // A mapping cleared by a repack or a reset holds nothing any more.
    if (cube == nullptr)
        return S_OK;
    tBrushMeshCubeTable& cubes = FindOrAddMaterial(cube->GetMaterial());
    cube->RemoveTriangleSet(mapping, id);
    if (cube->GetNumMappings() == 0) {
        RemoveFromRepackList(cube);
        IBrushMeshCube* filed = nullptr;
        if (cubes.Lookup(cube->GetKey(), &filed) && filed == cube) {
            ForgetRecent(filed);
            cubes.Delete(cube->GetKey());
            filed->Release();
        }
    } else {
        AddToRepackList(cube);
    }
    return S_OK;
}

HRESULT cBrushMeshManager::Repack(int32_t maxCubes) {
    // Each pass takes one cube off the list, so the work is bounded by maxCubes, and a value of
    // zero or less does nothing.
    for (int32_t done = 0; done < maxCubes && m_RepackSlots.Count() > 0; ++done)
        RepackFirstCube();
    return S_OK;
}

namespace {

// Puts the mapping's object back into its world so that the renderer picks up
// the changed mesh.
void RefreshObject(IBrushMeshMapping* mapping) {
    IRendWorld* world = mapping->GetRendWorld();
    world->RemoveObject(mapping->GetObj());
    world->AddObject(mapping->GetObj());
}

}  // namespace

void cBrushMeshManager::RepackFirstCube() {
    IBrushMeshCube* old = FirstInRepackList();
    const int32_t material = old->GetMaterial();
    const int32_t key = old->GetKey();
    tBrushMeshCubeTable& cubes = FindOrAddMaterial(material);
    IBrushMeshCube* filed = nullptr;
    if (cubes.Lookup(key, &filed)) {
        ForgetRecent(filed);
        cubes.Delete(key);
        filed->Release();
    }
    IBrushMeshCube* fresh = new cBrushMeshCube(key, material);
    cubes.Set(key, fresh);

    IBrushMeshMapping* current = nullptr;  // its construction reference is ours
    for (int32_t m = 0; m < old->GetNumMappings(); ++m) {
        cAutoIPtr<IBrushMeshMapping> mapping(old->GetMapping(m));
        IRendMesh* source = mapping->GetRendMesh();
        for (int32_t t = 0; t < mapping->GetNumTriangleSets(); ++t) {
            sTriangleSetInfo set;
            mapping->GetTriangleSetInfo(t, &set);
            sTriangleSetIdentifier newID{};
            // A set stays in the renderer world it was in.
            bool moved = current != nullptr && current->GetRendWorld() == mapping->GetRendWorld() &&
                         source->MoveTriangles(current->GetRendMesh(), &set.id, &newID) == 0;
            if (!moved) {
                if (current != nullptr) {
                    RefreshObject(current);
                    current->Release();
                }
                IRendWorld* world = mapping->GetRendWorld();
                const int32_t surface = world->CreateSurfaceFor(material, set.id.triangles);
                current = new cBrushMeshMapping(fresh, surface, world->CreateObject(surface), world);
                fresh->AddMapping(current);
                moved = source->MoveTriangles(current->GetRendMesh(), &set.id, &newID) == 0;
            }
            if (!moved) {
                CriticalMsg("Unable to add to new mesh during repack");
                if (set.pBrush != nullptr)
                    set.pBrush->Release();
                break;
            }
            if (set.pBrush != nullptr) {
                cAutoIPtr<ISolidBrush> solid(QueryInterfacePtr<ISolidBrush>(set.pBrush, IID_ISolidBrush));
                if (solid != nullptr)
                    solid->ReplaceMeshMapping(mapping, set.id, current, newID);
            }
            const sTriangleSetInfo record = {set.pBrush, newID};
            current->AppendTriangleSetInfo(&record);
        }
    }
    if (current != nullptr) {
        RefreshObject(current);
        current->Release();
    }
    old->Clear();
    RemoveFromRepackList(old);
}

HRESULT cBrushMeshManager::DumpStats() {
    mprintf("\n");
    if (m_MaterialEntries.Size() == 0)
        return S_FALSE;
    int numCubes = 0, numMappings = 0, numSets = 0, maxMappings = 0, maxSets = 0;
    for (unsigned e = 0; e < m_MaterialEntries.Size(); ++e) {
        mprintf("MATERIAL %d\n", m_MaterialEntries[e].materialID);
        for (auto it = m_MaterialEntries[e].cubes.Iter(); !it.Done(); it.Next()) {
            IBrushMeshCube* cube = it.Value();
            // Unsigned, so that shifting a key with a negative z brings in no sign bits.
            const uint32_t key = static_cast<uint32_t>(cube->GetKey());
            mprintf("  Cube (%d %d %d)\n", DecodeField(key, 0, 11), DecodeField(key, 11, 11), DecodeField(key, 22, 10));
            ++numCubes;
            const int mappings = cube->GetNumMappings();
            numMappings += mappings;
            if (mappings > maxMappings)
                maxMappings = mappings;
            for (int j = 0; j < mappings; ++j) {
                cAutoIPtr<IBrushMeshMapping> mapping(cube->GetMapping(j));
                mprintf("    Mapping %d (surf %d, obj %d)\n", j, mapping->GetSurf(), mapping->GetObj());
                const int sets = mapping->GetNumTriangleSets();
                numSets += sets;
                if (sets > maxSets)
                    maxSets = sets;
                for (int i = 0; i < sets; ++i) {
                    sTriangleSetInfo info;
                    mapping->GetTriangleSetInfo(i, &info);
                    // The cast is valid only if the pointer filed as IUnknown came from the
                    // brush's IEditBrush interface.
                    const int brushID = info.pBrush != nullptr ? static_cast<IEditBrush*>(info.pBrush)->GetID() : -1;
                    mprintf("      [%d - brush %d] %d %d %d\n", i, brushID, info.id.mesh, info.id.set,
                            info.id.triangles);
                    if (info.pBrush != nullptr)
                        info.pBrush->Release();
                }
            }
        }
    }
    const int numMaterials = static_cast<int>(m_MaterialEntries.Size());
    mprintf("\n");
    mprintf("Total materials: %d\n", numMaterials);
    mprintf("Total cubes: %d (avg %g per material)\n", numCubes, Average(numCubes, numMaterials));
    mprintf("Total mappings: %d (avg %g per cube)\n", numMappings, Average(numMappings, numCubes));
    mprintf("Total trisets: %d (avg %g per mapping)\n", numSets, Average(numSets, numMappings));
    mprintf("Max mappings in a single cube: %d\n", maxMappings);
    mprintf("Max trisets in a single mapping: %d\n", maxSets);
    mprintf("\n");
    return S_OK;
}
