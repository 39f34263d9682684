#include "Cobrist/BrushMaterial.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <unordered_set>

#include "Cobrist/BrushRecord.h"
#include "Cobrist/ReusedList.h"
#include "Cobrist/isolid.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/dynarray.h"
#include "editor/undo.h"

namespace {

constexpr int kTableSizeHint = 10;

struct sIntPair {
    int key;
    int value;
};

struct sFaceAttribs {
    int face;
    sBrushMaterialAttribs attribs;
};

// The table's keys in ascending order, in a list kept from call to call: the
// block lists its entries so, whatever order the keys came in.
template <class Table>
const cReusedList<int>& SortedKeysOf(const Table& table) {
    static cReusedList<int> keys;
    keys.Clear();
    for (auto it = table.Iter(); !it.Done(); it.Next())
        keys.Append(it.Key());
    std::sort(keys.Data(), keys.Data() + keys.Size());
    return keys;
}

template <class Table>
void WriteIntSection(cRecordWriter& out, const Table* table) {
    if (table == nullptr) {
        out.Int32(0);
        return;
    }
    out.Int32(table->Count());
    const cReusedList<int>& keys = SortedKeysOf(*table);
    for (unsigned i = 0; i < keys.Size(); ++i) {
        int value = 0;
        table->Lookup(keys[i], &value);
        out.Int32(keys[i]);
        out.Int32(value);
    }
}

// Reads a count and that many entries of `entryBytes` bytes, each decoded by
// `decode`; false when the stream ends first, so that a damaged count cannot
// make us read on for ever.
template <class Entry, class Decode>
bool ReadSection(INxStream* stream, cReusedList<Entry>* entries, int32_t entryBytes, Decode decode) {
    entries->Clear();
    int32_t count = 0;
    if (!NxReadInt32(stream, &count))
        return false;
    return ReadStoredValues(stream, count, entryBytes, [&](const uint8_t* bytes, int32_t n) {
        const unsigned first = entries->Size();
        entries->Resize(first + static_cast<unsigned>(n));
        for (int32_t i = 0; i < n; ++i)
            (*entries)[first + static_cast<unsigned>(i)] = decode(bytes + entryBytes * i);
        return true;
    });
}

bool ReadIntSection(INxStream* stream, cReusedList<sIntPair>* entries) {
    return ReadSection(stream, entries, 8, [](const uint8_t* bytes) {
        return sIntPair{LoadRecordInt32(bytes), LoadRecordInt32(bytes + 4)};
    });
}

bool ReadAttribSection(INxStream* stream, cReusedList<sFaceAttribs>* entries) {
    return ReadSection(stream, entries, 24, [](const uint8_t* bytes) {
        sFaceAttribs entry;
        entry.face = LoadRecordInt32(bytes);
        entry.attribs.translation.Set(LoadRecordFloat(bytes + 4), LoadRecordFloat(bytes + 8));
        entry.attribs.rotation = LoadRecordFloat(bytes + 12);
        entry.attribs.scale.Set(LoadRecordFloat(bytes + 16), LoadRecordFloat(bytes + 20));
        return entry;
    });
}

// The four sections of a block, read whole before anything is merged; kept
// from block to block.
struct sBlockSections {
    cReusedList<sIntPair> faceMaterials, facePools, poolMaterials;
    cReusedList<sFaceAttribs> faceAttribs;
};

// Moves a key's entry to another key, if the table has it.
template <class V, class F>
bool MoveEntry(cHashTable<int, V, F>& table, int from, int to) {
    V value{};
    if (!table.Lookup(from, &value))
        return false;
    table.Delete(from);
    table.Set(to, value);
    return true;
}

// A core library ID manager of pools: its object and its one range of free
// IDs, about.
constexpr int32_t kPoolIDManagerBytes = 256;

template <class Table>
int32_t TableHeapBytes(const Table& table) {
    return UndoHeapBytes(table.StateBlockBytes()) + UndoHeapBytes(table.SlotBlockBytes());
}

}  // namespace

IBrushMaterialManager* CreateBrushMaterialManager() { return new (std::nothrow) cBrushMaterialManager; }

cBrushMaterialManager::sPools::sPools()
    : facePools(kTableSizeHint), poolMaterials(kTableSizeHint), pIDs(CreateIDManager(kIDSpaceDefault, 0, 0x0FFFFFFF)) {}

cBrushMaterialManager::sPools::~sPools() {
    if (pIDs != nullptr)
        pIDs->Release();
}

cBrushMaterialManager::cBrushMaterialManager()
    : m_FaceMaterialTable(kTableSizeHint), m_FaceAttribTable(kTableSizeHint) {}

cBrushMaterialManager::~cBrushMaterialManager() { delete m_pPools; }

cBrushMaterialManager::sPools& cBrushMaterialManager::Pools() {
    if (m_pPools == nullptr)
        m_pPools = new sPools;
    return *m_pPools;
}

// A manager without pools is as a new one whose pool ID manager issues from
// the first ID again.
void cBrushMaterialManager::ClearAll() {
    m_FaceMaterialTable.Clear(kTableSizeHint);
    m_FaceAttribTable.Clear(kTableSizeHint);
    delete m_pPools;
    m_pPools = nullptr;
}

int32_t cBrushMaterialManager::HeapBytes() const {
    int32_t bytes = UndoHeapBytes(sizeof(cBrushMaterialManager)) + UndoHeapBytes(m_Sinks.BlockBytes()) +
                    TableHeapBytes(m_FaceMaterialTable) + TableHeapBytes(m_FaceAttribTable);
    if (m_pPools != nullptr)
        bytes += UndoHeapBytes(sizeof(sPools)) + TableHeapBytes(m_pPools->facePools) +
                 TableHeapBytes(m_pPools->poolMaterials) + (m_pPools->pIDs != nullptr ? kPoolIDManagerBytes : 0);
    return bytes;
}

template <class Call>
void cBrushMaterialManager::TellSinks(Call call) {
    tCTConnectIter iter;
    for (IBrushMaterialSink* sink = m_Sinks.GetFirst(&iter); sink != nullptr; sink = m_Sinks.GetNext(&iter))
        call(sink);
}

HRESULT cBrushMaterialManager::CreatePool(int* pool) {
    sPools& pools = Pools();
    const int newPoolID = pools.pIDs->NewID();
    if (pools.poolMaterials.HasKey(newPoolID))
        CriticalMsg("!m_PoolMaterialTable.HasKey(newPoolID)");
    pools.poolMaterials.Set(newPoolID, kDefaultFaceMaterial);
    *pool = newPoolID;
    return S_OK;
}

HRESULT cBrushMaterialManager::DeletePool(int pool) {
    int material = 0;
    if (m_pPools == nullptr || !m_pPools->poolMaterials.Lookup(pool, &material)) {
        CriticalMsg(cFmtStr("Brush material pool %d has no material", pool));
        return E_FAIL;
    }
    cDynArray<int> faces;
    for (auto it = m_pPools->facePools.Iter(); !it.Done(); it.Next()) {
        if (it.Value() != pool)
            continue;
        if (m_FaceMaterialTable.HasKey(it.Key()))
            CriticalMsg("!m_FaceMaterialTable.HasKey(iter.Key())");
        m_FaceMaterialTable.Set(it.Key(), material);
        faces.Append(it.Key());
    }
    for (unsigned i = 0; i < faces.Size(); ++i)
        m_pPools->facePools.Delete(faces[i]);
    m_pPools->poolMaterials.Delete(pool);
    m_pPools->pIDs->FreeID(pool);
    return S_OK;
}

HRESULT cBrushMaterialManager::CreateFaceInPool(int face, int pool) {
    if (m_pPools == nullptr || !m_pPools->poolMaterials.HasKey(pool)) {
        CriticalMsg(cFmtStr("Attempt to create a brush material slot in a nonexistant pool %d", pool));
        return E_FAIL;
    }
    EnterFace(m_pPools->facePools, "!m_FacePoolTable.HasKey(faceID)", face, pool);
    return S_OK;
}

HRESULT cBrushMaterialManager::CreateFace(int face) {
    EnterFace(m_FaceMaterialTable, "!m_FaceMaterialTable.HasKey(faceID)", face, kDefaultFaceMaterial);
    return S_OK;
}

void cBrushMaterialManager::EnterFace(tIntTable& table, const char* enteredMsg, int face, int value) {
    if (table.HasKey(face))
        CriticalMsg(enteredMsg);
    if (m_FaceAttribTable.HasKey(face))
        CriticalMsg("!m_FaceAttribTable.HasKey(faceID)");
    table.Set(face, value);
    m_FaceAttribTable.Set(face, kDefaultFaceAttribs);
}

HRESULT cBrushMaterialManager::DeleteFace(int face, int renumber) {
    if (m_FaceMaterialTable.Delete(face) != 0 && m_pPools != nullptr)
        m_pPools->facePools.Delete(face);
    if (m_FaceAttribTable.Delete(face) != 0)
        CriticalMsg("m_FaceAttribTable.HasKey(faceID)");
    if (renumber == 0)
        return S_OK;

    cDynArray<int> above;
    auto collect = [&above, face](const auto& table) {
        for (auto it = table.Iter(); !it.Done(); it.Next())
            if (it.Key() > face)
                above.Append(it.Key());
    };
    collect(m_FaceMaterialTable);
    if (m_pPools != nullptr)
        collect(m_pPools->facePools);
    collect(m_FaceAttribTable);
    int* first = above.AsPointer();
    int* last = first + above.Size();
    std::sort(first, last);
    last = std::unique(first, last);
    for (int* f = first; f != last; ++f) {
        if (!MoveEntry(m_FaceMaterialTable, *f, *f - 1) && m_pPools != nullptr)
            MoveEntry(m_pPools->facePools, *f, *f - 1);
        MoveEntry(m_FaceAttribTable, *f, *f - 1);
    }
    return S_OK;
}

bool cBrushMaterialManager::IsFaceComplete(int face) const {
    return (m_FaceMaterialTable.HasKey(face) || (m_pPools != nullptr && m_pPools->facePools.HasKey(face))) &&
           m_FaceAttribTable.HasKey(face);
}

int cBrushMaterialManager::FaceExists(int face) {
    return m_FaceMaterialTable.HasKey(face) || (m_pPools != nullptr && m_pPools->facePools.HasKey(face)) ? 1 : 0;
}

HRESULT cBrushMaterialManager::SetMaterial(int face, int material) {
    // A face that does not exist is refused before the sinks hear of a change.
    if (!FaceExists(face)) {
        CriticalMsg(cFmtStr("Attempt to set material on nonexistant face %d", face));
        return E_FAIL;
    }
    TellSinks([=](IBrushMaterialSink* sink) { sink->PreSetMaterial(face, material); });
    if (m_FaceMaterialTable.HasKey(face)) {
        m_FaceMaterialTable.Set(face, material);
        TellSinks([=](IBrushMaterialSink* sink) { sink->MaterialChanged(face); });
        return S_OK;
    }
    int pool = 0;
    if (m_pPools != nullptr && m_pPools->facePools.Lookup(face, &pool)) {
        m_pPools->poolMaterials.Set(pool, material);
        // The pool's faces are taken first, so that a sink that touches the
        // tables cannot disturb the walk.
        cDynArray<int> poolFaces;
        for (auto it = m_pPools->facePools.Iter(); !it.Done(); it.Next())
            if (it.Value() == pool)
                poolFaces.Append(it.Key());
        for (unsigned i = 0; i < poolFaces.Size(); ++i) {
            const int poolFace = poolFaces[i];
            TellSinks([=](IBrushMaterialSink* sink) { sink->MaterialChanged(poolFace); });
        }
        return S_OK;
    }
    CriticalMsg(cFmtStr("Attempt to set material on nonexistant face %d", face));
    return E_FAIL;
}

HRESULT cBrushMaterialManager::GetMaterial(int face, int* material) {
    if (m_FaceMaterialTable.Lookup(face, material))
        return S_OK;
    int pool = 0;
    if (m_pPools != nullptr && m_pPools->facePools.Lookup(face, &pool)) {
        if (m_pPools->poolMaterials.Lookup(pool, material))
            return S_OK;
        *material = kDefaultFaceMaterial;
        CriticalMsg(cFmtStr("Attempt to get material on nonexistant pool %d", pool));
        return E_FAIL;
    }
    *material = kDefaultFaceMaterial;
    CriticalMsg(cFmtStr("Attempt to get material on nonexistant face %d", face));
    return E_FAIL;
}

HRESULT cBrushMaterialManager::SetAttribs(int face, const sBrushMaterialAttribs* attribs) {
    if (!m_FaceAttribTable.HasKey(face)) {
        CriticalMsg(cFmtStr("Attempt to set brush material attributes on nonexistant face %d", face));
        return E_FAIL;
    }
    TellSinks([=](IBrushMaterialSink* sink) { sink->PreSetAttribs(face, attribs); });
    // A sink may have changed the tables.
    if (!m_FaceAttribTable.HasKey(face))
        return E_FAIL;
    m_FaceAttribTable.Set(face, *attribs);
    TellSinks([=](IBrushMaterialSink* sink) { sink->AttribsChanged(face); });
    return S_OK;
}

HRESULT cBrushMaterialManager::GetAttribs(int face, sBrushMaterialAttribs* attribs) {
    if (!m_FaceAttribTable.Lookup(face, attribs)) {
        CriticalMsg(cFmtStr("Attempt to get brush material attributes on nonexistant face %d", face));
        return E_FAIL;
    }
    return S_OK;
}

// The material block: four sections, each an int32 count and its entries in
// ascending key order, so that the same tables always give the same bytes:
// face materials (face, material), face attributes (face, five floats), pool
// faces (face, pool), pool materials (pool, material).
HRESULT cBrushMaterialManager::Write(INxStream* stream) {
    cRecordWriter out(stream);
    WriteIntSection(out, &m_FaceMaterialTable);
    out.Int32(m_FaceAttribTable.Count());
    const cReusedList<int>& faces = SortedKeysOf(m_FaceAttribTable);
    for (unsigned i = 0; i < faces.Size(); ++i) {
        sBrushMaterialAttribs a = kDefaultFaceAttribs;
        m_FaceAttribTable.Lookup(faces[i], &a);
        out.Int32(faces[i]);
        out.Float(a.translation.x);
        out.Float(a.translation.y);
        out.Float(a.rotation);
        out.Float(a.scale.x);
        out.Float(a.scale.y);
    }
    WriteIntSection(out, m_pPools != nullptr ? &m_pPools->facePools : nullptr);
    WriteIntSection(out, m_pPools != nullptr ? &m_pPools->poolMaterials : nullptr);
    return out.Finish() ? S_OK : E_FAIL;
}

HRESULT cBrushMaterialManager::Read(INxStream* stream, int /*version*/) { return ReadBlock(stream, false); }

HRESULT cBrushMaterialManager::ReadWhole(INxStream* stream) { return ReadBlock(stream, true); }

// The whole block is read before anything is merged, so that a damaged block
// (a count that runs past the end of the data) changes nothing.
HRESULT cBrushMaterialManager::ReadBlock(INxStream* stream, bool replace) {
    static sBlockSections block;
    const cReusedList<sIntPair>& faceMaterials = block.faceMaterials;
    const cReusedList<sIntPair>& facePools = block.facePools;
    const cReusedList<sIntPair>& poolMaterials = block.poolMaterials;
    const cReusedList<sFaceAttribs>& faceAttribs = block.faceAttribs;
    const bool complete = ReadIntSection(stream, &block.faceMaterials) &&
                          ReadAttribSection(stream, &block.faceAttribs) && ReadIntSection(stream, &block.facePools) &&
                          ReadIntSection(stream, &block.poolMaterials);
    if (!complete) {
        CriticalMsg("Brush material block is damaged: its data ends early; nothing was read");
        return E_FAIL;
    }
    // Every pool a face names exists, in the block or already; pool IDs and
    // faces are never negative. (Most brushes have no pools: the sets of
    // pools and faces are made only for faces in pools.)
    bool sound = true;
    for (unsigned i = 0; sound && i < poolMaterials.Size(); ++i)
        sound = poolMaterials[i].key >= 0;
    std::unordered_set<int> pools;
    for (unsigned i = 0; facePools.Size() > 0 && i < poolMaterials.Size(); ++i)
        pools.insert(poolMaterials[i].key);
    const auto poolExists = [&](int pool) {
        return pools.count(pool) != 0 || (!replace && m_pPools != nullptr && m_pPools->poolMaterials.HasKey(pool));
    };
    for (unsigned i = 0; sound && i < facePools.Size(); ++i)
        sound = facePools[i].key >= 0 && poolExists(facePools[i].value);
    for (unsigned i = 0; sound && i < faceMaterials.Size(); ++i)
        sound = faceMaterials[i].key >= 0;
    for (unsigned i = 0; sound && i < faceAttribs.Size(); ++i)
        sound = faceAttribs[i].face >= 0;
    if (!sound) {
        CriticalMsg(
            "Brush material block is damaged: a negative face or pool, or a face in a pool that does not "
            "exist; nothing was read");
        return E_FAIL;
    }
    // A face shows either a material of its own or its pool's, never both.
    std::unordered_set<int> ownFaces;
    for (unsigned i = 0; facePools.Size() > 0 && i < faceMaterials.Size(); ++i)
        ownFaces.insert(faceMaterials[i].key);
    for (unsigned i = 0; i < facePools.Size(); ++i)
        if (ownFaces.count(facePools[i].key) != 0) {
            CriticalMsg(
                cFmtStr("Brush material block is damaged: face %d has a material of its own and is in pool "
                        "%d; nothing was read",
                        facePools[i].key, facePools[i].value));
            return E_FAIL;
        }
    if (replace)
        ClearAll();
    // What the block says of a face replaces what the tables held for it,
    // its pool or material of its own included.
    for (unsigned i = 0; i < faceMaterials.Size(); ++i) {
        if (m_pPools != nullptr)
            m_pPools->facePools.Delete(faceMaterials[i].key);
        m_FaceMaterialTable.Set(faceMaterials[i].key, faceMaterials[i].value);
    }
    for (unsigned i = 0; i < faceAttribs.Size(); ++i)
        m_FaceAttribTable.Set(faceAttribs[i].face, faceAttribs[i].attribs);
    for (unsigned i = 0; i < facePools.Size(); ++i) {
        m_FaceMaterialTable.Delete(facePools[i].key);
        Pools().facePools.Set(facePools[i].key, facePools[i].value);
        Pools().pIDs->MarkUsed(facePools[i].value);
    }
    // A pool without faces keeps its ID as well, so that CreatePool cannot
    // hand it out again.
    for (unsigned i = 0; i < poolMaterials.Size(); ++i) {
        Pools().poolMaterials.Set(poolMaterials[i].key, poolMaterials[i].value);
        Pools().pIDs->MarkUsed(poolMaterials[i].key);
    }
    return S_OK;
}

cBrushMaterialSinkRelay::cBrushMaterialSinkRelay(IEditBrush* owner) : m_pManager(nullptr), m_pOwner(owner) {
    cAutoIPtr<ISolidBrush> solid(QueryInterfacePtr<ISolidBrush>(owner, IID_ISolidBrush));
    if (solid != nullptr)
        m_pManager = solid->GetMaterialManager();
    if (m_pManager != nullptr)
        m_pManager->Connect(this);
}

cBrushMaterialSinkRelay::~cBrushMaterialSinkRelay() {
    if (m_pManager != nullptr) {
        m_pManager->Disconnect(this);
        m_pManager->Release();
    }
}

HRESULT cBrushMaterialSinkRelay::PreSetMaterial(int, int) {
    m_pOwner->NotifyChange(kBM_PreMaterial);
    return S_OK;
}

HRESULT cBrushMaterialSinkRelay::PreSetAttribs(int, const sBrushMaterialAttribs*) {
    m_pOwner->NotifyChange(kBM_PreMaterial);
    return S_OK;
}

HRESULT cBrushMaterialSinkRelay::MaterialChanged(int face) {
    cAutoIPtr<IBrushMaterialSink> sink(QueryInterfacePtr<IBrushMaterialSink>(m_pOwner, IID_IBrushMaterialSink));
    if (sink != nullptr)
        sink->MaterialChanged(face);
    m_pOwner->NotifyChange(kBM_Material);
    return S_OK;
}

HRESULT cBrushMaterialSinkRelay::AttribsChanged(int face) {
    cAutoIPtr<IBrushMaterialSink> sink(QueryInterfacePtr<IBrushMaterialSink>(m_pOwner, IID_IBrushMaterialSink));
    if (sink != nullptr)
        sink->AttribsChanged(face);
    m_pOwner->NotifyChange(kBM_Material);
    return S_OK;
}
