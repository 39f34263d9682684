#include "Cobrist/BrushMaterial.h"

#include <algorithm>
#include <new>
#include <unordered_set>

#include "Cobrist/isolid.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/dynarray.h"
#include "editor/undo.h"

namespace {

constexpr int kTableSizeHint = 10;

sBrushMaterialAttribs* NewDefaultAttribs() { return new sBrushMaterialAttribs(kDefaultFaceAttribs); }

struct sIntPair {
    int key;
    int value;
};

struct sFaceAttribs {
    int face;
    sBrushMaterialAttribs attribs;
};

bool WriteAttribs(INxStream* stream, const sBrushMaterialAttribs& a) {
    return NxWriteFloat(stream, a.translation.x) && NxWriteFloat(stream, a.translation.y) &&
           NxWriteFloat(stream, a.rotation) && NxWriteFloat(stream, a.scale.x) && NxWriteFloat(stream, a.scale.y);
}

bool ReadAttribs(INxStream* stream, sBrushMaterialAttribs* a) {
    return NxReadFloat(stream, &a->translation.x) && NxReadFloat(stream, &a->translation.y) &&
           NxReadFloat(stream, &a->rotation) && NxReadFloat(stream, &a->scale.x) && NxReadFloat(stream, &a->scale.y);
}

template <class Table>
bool WriteIntSection(INxStream* stream, const Table& table) {
    bool ok = NxWriteInt32(stream, table.Count());
    for (const int key : SortedKeys(table)) {
        int value = 0;
        table.Lookup(key, &value);
        ok = NxWriteInt32(stream, key) && NxWriteInt32(stream, value) && ok;
    }
    return ok;
}

// Reads a count and that many entries; false when the stream ends first, so
// that a damaged count cannot make us read on for ever.
template <class Entry, class ReadEntry>
bool ReadSection(INxStream* stream, cDynArray<Entry>* entries, ReadEntry readEntry) {
    int32_t count = 0;
    if (!NxReadInt32(stream, &count))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        Entry entry;
        if (!readEntry(&entry))
            return false;
        entries->Append(entry);
    }
    return true;
}

bool ReadIntSection(INxStream* stream, cDynArray<sIntPair>* entries) {
    return ReadSection(stream, entries, [stream](sIntPair* e) {
        return NxReadInt32(stream, &e->key) && NxReadInt32(stream, &e->value);
    });
}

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

cBrushMaterialManager::cBrushMaterialManager()
    : m_FaceMaterialTable(kTableSizeHint),
      m_FaceAttribTable(kTableSizeHint),
      m_FacePoolTable(kTableSizeHint),
      m_PoolMaterialTable(kTableSizeHint),
      m_pPoolIDManager(CreateIDManager(kIDSpaceDefault, 0, 0x0FFFFFFF)) {}

cBrushMaterialManager::~cBrushMaterialManager() {
    // The tables go with the manager; only the attribute records they point
    // to are freed here.
    for (auto it = m_FaceAttribTable.Iter(); !it.Done(); it.Next())
        delete it.Value();
    if (m_pPoolIDManager != nullptr)
        m_pPoolIDManager->Release();
}

void cBrushMaterialManager::ClearAll() {
    for (auto it = m_FaceAttribTable.Iter(); !it.Done(); it.Next())
        delete it.Value();
    m_FaceMaterialTable.Clear(kTableSizeHint);
    m_FaceAttribTable.Clear(kTableSizeHint);
    m_FacePoolTable.Clear(kTableSizeHint);
    m_PoolMaterialTable.Clear(kTableSizeHint);
    if (m_pPoolIDManager != nullptr)
        m_pPoolIDManager->Reset();
}

int32_t cBrushMaterialManager::HeapBytes() const {
    return UndoHeapBytes(sizeof(cBrushMaterialManager)) + UndoHeapBytes(m_Sinks.BlockBytes()) +
           TableHeapBytes(m_FaceMaterialTable) + TableHeapBytes(m_FacePoolTable) + TableHeapBytes(m_PoolMaterialTable) +
           TableHeapBytes(m_FaceAttribTable) +
           m_FaceAttribTable.Count() * UndoHeapBytes(sizeof(sBrushMaterialAttribs)) +
           (m_pPoolIDManager != nullptr ? kPoolIDManagerBytes : 0);
}

template <class Call>
void cBrushMaterialManager::TellSinks(Call call) {
    tCTConnectIter iter;
    for (IBrushMaterialSink* sink = m_Sinks.GetFirst(&iter); sink != nullptr; sink = m_Sinks.GetNext(&iter))
        call(sink);
}

HRESULT cBrushMaterialManager::CreatePool(int* pool) {
    const int newPoolID = m_pPoolIDManager->NewID();
    if (m_PoolMaterialTable.HasKey(newPoolID))
        CriticalMsg("!m_PoolMaterialTable.HasKey(newPoolID)");
    m_PoolMaterialTable.Set(newPoolID, kDefaultFaceMaterial);
    *pool = newPoolID;
    return S_OK;
}

HRESULT cBrushMaterialManager::DeletePool(int pool) {
    int material = 0;
    if (!m_PoolMaterialTable.Lookup(pool, &material)) {
        CriticalMsg(cFmtStr("Brush material pool %d has no material", pool));
        return E_FAIL;
    }
    cDynArray<int> faces;
    for (auto it = m_FacePoolTable.Iter(); !it.Done(); it.Next()) {
        if (it.Value() != pool)
            continue;
        if (m_FaceMaterialTable.HasKey(it.Key()))
            CriticalMsg("!m_FaceMaterialTable.HasKey(iter.Key())");
        m_FaceMaterialTable.Set(it.Key(), material);
        faces.Append(it.Key());
    }
    for (unsigned i = 0; i < faces.Size(); ++i)
        m_FacePoolTable.Delete(faces[i]);
    m_PoolMaterialTable.Delete(pool);
    m_pPoolIDManager->FreeID(pool);
    return S_OK;
}

HRESULT cBrushMaterialManager::CreateFaceInPool(int face, int pool) {
    if (!m_PoolMaterialTable.HasKey(pool)) {
        CriticalMsg(cFmtStr("Attempt to create a brush material slot in a nonexistant pool %d", pool));
        return E_FAIL;
    }
    EnterFace(m_FacePoolTable, "!m_FacePoolTable.HasKey(faceID)", face, pool);
    return S_OK;
}

HRESULT cBrushMaterialManager::CreateFace(int face) {
    EnterFace(m_FaceMaterialTable, "!m_FaceMaterialTable.HasKey(faceID)", face, kDefaultFaceMaterial);
    return S_OK;
}

void cBrushMaterialManager::EnterFace(tIntTable& table, const char* enteredMsg, int face, int value) {
    if (table.HasKey(face))
        CriticalMsg(enteredMsg);
    sBrushMaterialAttribs* old = nullptr;
    if (m_FaceAttribTable.Lookup(face, &old)) {
        CriticalMsg("!m_FaceAttribTable.HasKey(faceID)");
        delete old;
    }
    table.Set(face, value);
    m_FaceAttribTable.Set(face, NewDefaultAttribs());
}

HRESULT cBrushMaterialManager::DeleteFace(int face, int renumber) {
    if (m_FaceMaterialTable.Delete(face) != 0)
        m_FacePoolTable.Delete(face);
    sBrushMaterialAttribs* attribs = nullptr;
    if (m_FaceAttribTable.Lookup(face, &attribs)) {
        delete attribs;
        m_FaceAttribTable.Delete(face);
    } else {
        CriticalMsg("m_FaceAttribTable.HasKey(faceID)");
    }
    if (renumber == 0)
        return S_OK;

    cDynArray<int> above;
    auto collect = [&above, face](const auto& table) {
        for (auto it = table.Iter(); !it.Done(); it.Next())
            if (it.Key() > face)
                above.Append(it.Key());
    };
    collect(m_FaceMaterialTable);
    collect(m_FacePoolTable);
    collect(m_FaceAttribTable);
    int* first = above.AsPointer();
    int* last = first + above.Size();
    std::sort(first, last);
    last = std::unique(first, last);
    for (int* f = first; f != last; ++f) {
        if (!MoveEntry(m_FaceMaterialTable, *f, *f - 1))
            MoveEntry(m_FacePoolTable, *f, *f - 1);
        MoveEntry(m_FaceAttribTable, *f, *f - 1);
    }
    return S_OK;
}

bool cBrushMaterialManager::IsFaceComplete(int face) const {
    return (m_FaceMaterialTable.HasKey(face) || m_FacePoolTable.HasKey(face)) && m_FaceAttribTable.HasKey(face);
}

int cBrushMaterialManager::FaceExists(int face) {
    return m_FaceMaterialTable.HasKey(face) || m_FacePoolTable.HasKey(face) ? 1 : 0;
}

HRESULT cBrushMaterialManager::SetMaterial(int face, int material) {
    // A face that does not exist is refused before the sinks hear of a change.
    if (!m_FaceMaterialTable.HasKey(face) && !m_FacePoolTable.HasKey(face)) {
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
    if (m_FacePoolTable.Lookup(face, &pool)) {
        m_PoolMaterialTable.Set(pool, material);
        // The pool's faces are taken first, so that a sink that touches the
        // tables cannot disturb the walk.
        cDynArray<int> poolFaces;
        for (auto it = m_FacePoolTable.Iter(); !it.Done(); it.Next())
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
    if (m_FacePoolTable.Lookup(face, &pool)) {
        if (m_PoolMaterialTable.Lookup(pool, material))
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
    sBrushMaterialAttribs* record = nullptr;
    // A sink may have changed the tables.
    if (!m_FaceAttribTable.Lookup(face, &record))
        return E_FAIL;
    *record = *attribs;
    TellSinks([=](IBrushMaterialSink* sink) { sink->AttribsChanged(face); });
    return S_OK;
}

HRESULT cBrushMaterialManager::GetAttribs(int face, sBrushMaterialAttribs* attribs) {
    sBrushMaterialAttribs* record = nullptr;
    if (!m_FaceAttribTable.Lookup(face, &record)) {
        CriticalMsg(cFmtStr("Attempt to get brush material attributes on nonexistant face %d", face));
        return E_FAIL;
    }
    *attribs = *record;
    return S_OK;
}

// The material block: four sections, each an int32 count and its entries in
// ascending key order, so that the same tables always give the same bytes:
// face materials (face, material), face attributes (face, five floats), pool
// faces (face, pool), pool materials (pool, material).
HRESULT cBrushMaterialManager::Write(INxStream* stream) {
    bool ok = WriteIntSection(stream, m_FaceMaterialTable);
    ok = NxWriteInt32(stream, m_FaceAttribTable.Count()) && ok;
    for (const int face : SortedKeys(m_FaceAttribTable)) {
        sBrushMaterialAttribs* record = nullptr;
        m_FaceAttribTable.Lookup(face, &record);
        ok = NxWriteInt32(stream, face) && WriteAttribs(stream, *record) && ok;
    }
    ok = WriteIntSection(stream, m_FacePoolTable) && ok;
    ok = WriteIntSection(stream, m_PoolMaterialTable) && ok;
    return ok ? S_OK : E_FAIL;
}

HRESULT cBrushMaterialManager::Read(INxStream* stream, int /*version*/) { return ReadBlock(stream, false); }

HRESULT cBrushMaterialManager::ReadWhole(INxStream* stream) { return ReadBlock(stream, true); }

// The whole block is read before anything is merged, so that a damaged block
// (a count that runs past the end of the data) changes nothing.
HRESULT cBrushMaterialManager::ReadBlock(INxStream* stream, bool replace) {
    cDynArray<sIntPair> faceMaterials, facePools, poolMaterials;
    cDynArray<sFaceAttribs> faceAttribs;
    const bool complete = ReadIntSection(stream, &faceMaterials) &&
                          ReadSection(stream, &faceAttribs,
                                      [stream](sFaceAttribs* e) {
                                          return NxReadInt32(stream, &e->face) && ReadAttribs(stream, &e->attribs);
                                      }) &&
                          ReadIntSection(stream, &facePools) && ReadIntSection(stream, &poolMaterials);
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
    for (unsigned i = 0; sound && i < facePools.Size(); ++i)
        sound = facePools[i].key >= 0 &&
                (pools.count(facePools[i].value) != 0 || (!replace && m_PoolMaterialTable.HasKey(facePools[i].value)));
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
        m_FacePoolTable.Delete(faceMaterials[i].key);
        m_FaceMaterialTable.Set(faceMaterials[i].key, faceMaterials[i].value);
    }
    for (unsigned i = 0; i < faceAttribs.Size(); ++i) {
        sBrushMaterialAttribs* record = nullptr;
        if (!m_FaceAttribTable.Lookup(faceAttribs[i].face, &record)) {
            record = NewDefaultAttribs();
            m_FaceAttribTable.Set(faceAttribs[i].face, record);
        }
        *record = faceAttribs[i].attribs;
    }
    for (unsigned i = 0; i < facePools.Size(); ++i) {
        m_FaceMaterialTable.Delete(facePools[i].key);
        m_FacePoolTable.Set(facePools[i].key, facePools[i].value);
        m_pPoolIDManager->MarkUsed(facePools[i].value);
    }
    // A pool without faces keeps its ID as well, so that CreatePool cannot
    // hand it out again.
    for (unsigned i = 0; i < poolMaterials.Size(); ++i) {
        m_PoolMaterialTable.Set(poolMaterials[i].key, poolMaterials[i].value);
        m_pPoolIDManager->MarkUsed(poolMaterials[i].key);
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
