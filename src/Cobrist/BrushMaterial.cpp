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
    int key;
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

void WriteAttribs(cRecordWriter& out, const sBrushMaterialAttribs& a) {
    out.Float(a.translation.x);
    out.Float(a.translation.y);
    out.Float(a.rotation);
    out.Float(a.scale.x);
    out.Float(a.scale.y);
}

void WritePoolSection(cRecordWriter& out, const cHashTable<int, int, cHashTableFunctions<int>>* table) {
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

// Takes `*count` entries of `entryBytes` bytes, each decoded by `decode`, and
// with them the count of the next section into `*count` when `more`; false
// when the stream ends first, so that a damaged count cannot make us read on
// for ever. A count below 0 reads no entries.
template <class Entry, class Decode>
bool ReadSection(cRecordReader& in, int32_t* count, bool more, cReusedList<Entry>* entries, int32_t entryBytes,
                 Decode decode) {
    entries->Clear();
    const uint8_t* next = in.Entries(*count, entryBytes, more ? 4 : 0, [&](const uint8_t* bytes, int32_t n) {
        const unsigned first = entries->Size();
        entries->Resize(first + static_cast<unsigned>(n));
        for (int32_t i = 0; i < n; ++i)
            (*entries)[first + static_cast<unsigned>(i)] = decode(bytes + entryBytes * i);
        return true;
    });
    if (next != nullptr && more)
        *count = LoadRecordInt32(next);
    return next != nullptr;
}

// Decoded inline where a block is taken in place, so that a look at an
// entry's key loads the key alone.
[[gnu::always_inline]] inline sIntPair DecodeIntPair(const uint8_t* bytes) {
    return sIntPair{LoadRecordInt32(bytes), LoadRecordInt32(bytes + 4)};
}

[[gnu::always_inline]] inline sFaceAttribs DecodeAttribs(const uint8_t* bytes) {
    sFaceAttribs entry;
    entry.key = LoadRecordInt32(bytes);
    entry.attribs.translation.Set(LoadRecordFloat(bytes + 4), LoadRecordFloat(bytes + 8));
    entry.attribs.rotation = LoadRecordFloat(bytes + 12);
    entry.attribs.scale.Set(LoadRecordFloat(bytes + 16), LoadRecordFloat(bytes + 20));
    return entry;
}

bool ReadIntSection(cRecordReader& in, int32_t* count, bool more, cReusedList<sIntPair>* entries) {
    return ReadSection(in, count, more, entries, 8, DecodeIntPair);
}

bool ReadAttribSection(cRecordReader& in, int32_t* count, cReusedList<sFaceAttribs>* entries) {
    return ReadSection(in, count, true, entries, 24, DecodeAttribs);
}

// Orders a section by key, of a key named more than once keeping what came
// last (as setting the entries one after the other would), so that it can
// be merged into the face list in one pass. A block as a save writes it is
// in order already.
template <class Entry>
void SortByKeyLastWins(cReusedList<Entry>& entries) {
    Entry* first = entries.Data();
    Entry* last = first + entries.Size();
    const auto before = [](const Entry& a, const Entry& b) { return a.key < b.key; };
    if (std::adjacent_find(first, last, [](const Entry& a, const Entry& b) { return a.key >= b.key; }) == last)
        return;
    std::stable_sort(first, last, before);
    unsigned kept = 0;
    for (unsigned i = 0; i < entries.Size(); ++i) {
        if (kept > 0 && entries[kept - 1].key == entries[i].key)
            --kept;
        entries[kept++] = entries[i];
    }
    entries.Resize(kept);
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
    // The value has been copied out by now. For the attribute table it is a pointer, so the record
    // changes its key without being copied or freed. An entry already at the target key would be
    // replaced, so the caller must have vacated that key.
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

// Gives null when the manager's own memory cannot be allocated, so the caller has to check the
// result.
IBrushMaterialManager* CreateBrushMaterialManager() { return new (std::nothrow) cBrushMaterialManager; }

cBrushMaterialManager::sPools::sPools()
    : facePools(kTableSizeHint), poolMaterials(kTableSizeHint), pIDs(CreateIDManager(kIDSpaceDefault, 0, 0x0FFFFFFF)) {}

cBrushMaterialManager::sPools::~sPools() {
    if (pIDs != nullptr)
        pIDs->Release();
}

cBrushMaterialManager::cBrushMaterialManager() = default;

cBrushMaterialManager::~cBrushMaterialManager() { delete m_pPools; }

cBrushMaterialManager::sPools& cBrushMaterialManager::Pools() {
    if (m_pPools == nullptr)
        m_pPools = new sPools;
    return *m_pPools;
}

// --- the face list ------------------------------------------------------------

const cBrushMaterialManager::sFaceEntry* cBrushMaterialManager::Find(int face) const {
    const sFaceEntry* first = m_Faces.AsPointer();
    const sFaceEntry* last = first + m_Faces.Size();
    // Most lists hold every face from 0 on, each face at its own index.
    if (face >= 0 && static_cast<unsigned>(face) < m_Faces.Size() && first[face].face == face)
        return &first[face];
    const sFaceEntry* found =
        std::lower_bound(first, last, face, [](const sFaceEntry& e, int key) { return e.face < key; });
    return found != last && found->face == face ? found : nullptr;
}

cBrushMaterialManager::sFaceEntry* cBrushMaterialManager::Find(int face) {
    return const_cast<sFaceEntry*>(static_cast<const cBrushMaterialManager*>(this)->Find(face));
}

cBrushMaterialManager::sFaceEntry& cBrushMaterialManager::Entry(int face) {
    sFaceEntry* first = m_Faces.AsPointer();
    const unsigned at =
        static_cast<unsigned>(std::lower_bound(first, first + m_Faces.Size(), face,
                                               [](const sFaceEntry& e, int key) { return e.face < key; }) -
                              first);
    if (at < m_Faces.Size() && m_Faces[at].face == face)
        return m_Faces[at];
    const sFaceEntry empty = {face, kDefaultFaceMaterial, false, false, kDefaultFaceAttribs};
    m_Faces.Append(empty);
    sFaceEntry* entries = m_Faces.AsPointer();
    std::move_backward(entries + at, entries + m_Faces.Size() - 1, entries + m_Faces.Size());
    entries[at] = empty;
    return entries[at];
}

void cBrushMaterialManager::DropIfEmpty(int face) {
    const sFaceEntry* entry = Find(face);
    if (entry != nullptr && !entry->ownMaterial && !entry->hasAttribs)
        m_Faces.DeleteItem(static_cast<unsigned>(entry - m_Faces.AsPointer()));
}

// A manager without pools is as a new one whose pool ID manager issues from
// the first ID again.
void cBrushMaterialManager::ClearAll() {
    m_Faces.SetSize(0);
    delete m_pPools;
    m_pPools = nullptr;
}

int32_t cBrushMaterialManager::HeapBytes() const {
    int32_t bytes = UndoHeapBytes(sizeof(cBrushMaterialManager)) + UndoHeapBytes(m_Sinks.BlockBytes()) +
                    UndoHeapBytes(m_Faces.BlockBytes());
    if (m_pPools != nullptr)
        bytes += UndoHeapBytes(sizeof(sPools)) + TableHeapBytes(m_pPools->facePools) +
                 TableHeapBytes(m_pPools->poolMaterials) + (m_pPools->pIDs != nullptr ? kPoolIDManagerBytes : 0);
    return bytes;
}

// What a sink returns is ignored, so a sink hears of a change beforehand but cannot refuse it.
template <class Call>
void cBrushMaterialManager::TellSinks(Call call) {
    tCTConnectIter iter;
    for (IBrushMaterialSink* sink = m_Sinks.GetFirst(&iter); sink != nullptr; sink = m_Sinks.GetNext(&iter))
        call(sink);
}

// --- pools and faces --------------------------------------------------------------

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
        sFaceEntry& entry = Entry(it.Key());
        if (entry.ownMaterial)
            CriticalMsg("!m_FaceMaterialTable.HasKey(iter.Key())");
        entry.ownMaterial = true;
        entry.material = material;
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
    if (m_pPools->facePools.HasKey(face))
        CriticalMsg("!m_FacePoolTable.HasKey(faceID)");
    EnterFace(face, false, 0);
    m_pPools->facePools.Set(face, pool);
    return S_OK;
}

HRESULT cBrushMaterialManager::CreateFace(int face) {
    const sFaceEntry* entry = Find(face);
    if (entry != nullptr && entry->ownMaterial)
        CriticalMsg("!m_FaceMaterialTable.HasKey(faceID)");
    EnterFace(face, true, kDefaultFaceMaterial);
    return S_OK;
}

void cBrushMaterialManager::EnterFace(int face, bool own, int material) {
    sFaceEntry& entry = Entry(face);
    if (entry.hasAttribs)
        CriticalMsg("!m_FaceAttribTable.HasKey(faceID)");
    if (own) {
        entry.ownMaterial = true;
        entry.material = material;
    }
    entry.hasAttribs = true;
    entry.attribs = kDefaultFaceAttribs;
}

HRESULT cBrushMaterialManager::DeleteFace(int face, int renumber) {
    sFaceEntry* entry = Find(face);
    const bool own = entry != nullptr && entry->ownMaterial;
    if (own)
        entry->ownMaterial = false;
    else if (m_pPools != nullptr)
        m_pPools->facePools.Delete(face);
    if (entry != nullptr && entry->hasAttribs)
        entry->hasAttribs = false;
    else
        CriticalMsg("m_FaceAttribTable.HasKey(faceID)");
    DropIfEmpty(face);
    if (renumber == 0)
        return S_OK;

    // Every face above moves down by one, in ascending order: its own
    // material or else its pool, and its attributes. The faces of the list
    // keep their order; a pool face moves unless that face also has a
    // material of its own, which moves instead.
    if (m_pPools != nullptr) {
        const cReusedList<int>& poolFaces = SortedKeysOf(m_pPools->facePools);
        cDynArray<int> above;
        for (unsigned i = 0; i < poolFaces.Size(); ++i)
            if (poolFaces[i] > face)
                above.Append(poolFaces[i]);
        for (unsigned i = 0; i < above.Size(); ++i) {
            const sFaceEntry* moving = Find(above[i]);
            if (moving == nullptr || !moving->ownMaterial)
                MoveEntry(m_pPools->facePools, above[i], above[i] - 1);
        }
    }
    for (unsigned i = 0; i < m_Faces.Size(); ++i)
        if (m_Faces[i].face > face)
            --m_Faces[i].face;
    return S_OK;
}

bool cBrushMaterialManager::IsFaceComplete(int face) const {
    const sFaceEntry* entry = Find(face);
    return entry != nullptr && entry->hasAttribs && (entry->ownMaterial || InPool(face));
}

int cBrushMaterialManager::FirstIncompleteFace(int count) const {
    // The faces from 0 on that are entries at their own index, each with a
    // material and attributes of its own (every face of a brush as a save
    // writes it), are complete at a glance.
    const sFaceEntry* entries = m_Faces.AsPointer();
    const int held = std::min(count, static_cast<int>(m_Faces.Size()));
    int first = 0;
    while (first < held && entries[first].face == first && entries[first].hasAttribs && entries[first].ownMaterial)
        ++first;
    for (int face = first; face < count; ++face) {
        // Face n is entry n while every face below has an entry.
        const bool inPlace = static_cast<unsigned>(face) < m_Faces.Size() && m_Faces[face].face == face;
        const sFaceEntry* entry = inPlace ? &m_Faces[face] : Find(face);
        if (entry == nullptr || !entry->hasAttribs || !(entry->ownMaterial || InPool(face)))
            return face;
    }
    return -1;
}

int cBrushMaterialManager::FaceExists(int face) {
    const sFaceEntry* entry = Find(face);
    return (entry != nullptr && entry->ownMaterial) || InPool(face) ? 1 : 0;
}

HRESULT cBrushMaterialManager::SetMaterial(int face, int material) {
    // A face that does not exist is refused before the sinks hear of a change.
    if (!FaceExists(face)) {
        CriticalMsg(cFmtStr("Attempt to set material on nonexistant face %d", face));
        return E_FAIL;
    }
    TellSinks([=](IBrushMaterialSink* sink) { sink->PreSetMaterial(face, material); });
    // A sink may have changed the faces.
    if (sFaceEntry* entry = Find(face); entry != nullptr && entry->ownMaterial) {
        entry->material = material;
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
    if (const sFaceEntry* entry = Find(face); entry != nullptr && entry->ownMaterial) {
        *material = entry->material;
        return S_OK;
    }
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

void cBrushMaterialManager::GetLookElsewhere(int face, int* material, sBrushMaterialAttribs* attribs) {
    if (const sFaceEntry* entry = Find(face); entry != nullptr && entry->ownMaterial && entry->hasAttribs) {
        *material = entry->material;
        *attribs = entry->attribs;
        return;
    }
    GetMaterial(face, material);
    GetAttribs(face, attribs);
}

HRESULT cBrushMaterialManager::SetAttribs(int face, const sBrushMaterialAttribs* attribs) {
    if (const sFaceEntry* entry = Find(face); entry == nullptr || !entry->hasAttribs) {
        CriticalMsg(cFmtStr("Attempt to set brush material attributes on nonexistant face %d", face));
        return E_FAIL;
    }
    TellSinks([=](IBrushMaterialSink* sink) { sink->PreSetAttribs(face, attribs); });
    // A sink may have changed the faces.
    sFaceEntry* entry = Find(face);
    if (entry == nullptr || !entry->hasAttribs)
        return E_FAIL;
    entry->attribs = *attribs;
    TellSinks([=](IBrushMaterialSink* sink) { sink->AttribsChanged(face); });
    return S_OK;
}

HRESULT cBrushMaterialManager::GetAttribs(int face, sBrushMaterialAttribs* attribs) {
    const sFaceEntry* entry = Find(face);
    if (entry == nullptr || !entry->hasAttribs) {
        CriticalMsg(cFmtStr("Attempt to get brush material attributes on nonexistant face %d", face));
        return E_FAIL;
    }
    *attribs = entry->attribs;
    return S_OK;
}

// --- the block ----------------------------------------------------------------------

// The material block: four sections, each an int32 count and its entries in
// ascending key order, so that the same manager always gives the same
// bytes: face materials (face, material), face attributes (face, five
// floats), pool faces (face, pool), pool materials (pool, material).
HRESULT cBrushMaterialManager::Write(INxStream* stream) {
    cRecordWriter out(stream);
    int32_t own = 0, attributed = 0;
    for (unsigned i = 0; i < m_Faces.Size(); ++i) {
        own += m_Faces[i].ownMaterial ? 1 : 0;
        attributed += m_Faces[i].hasAttribs ? 1 : 0;
    }
    out.Int32(own);
    for (unsigned i = 0; i < m_Faces.Size(); ++i)
        if (m_Faces[i].ownMaterial) {
            out.Int32(m_Faces[i].face);
            out.Int32(m_Faces[i].material);
        }
    out.Int32(attributed);
    for (unsigned i = 0; i < m_Faces.Size(); ++i)
        if (m_Faces[i].hasAttribs) {
            out.Int32(m_Faces[i].face);
            WriteAttribs(out, m_Faces[i].attribs);
        }
    WritePoolSection(out, m_pPools != nullptr ? &m_pPools->facePools : nullptr);
    WritePoolSection(out, m_pPools != nullptr ? &m_pPools->poolMaterials : nullptr);
    return out.Finish() ? S_OK : E_FAIL;
}

HRESULT cBrushMaterialManager::Read(INxStream* stream, int /*version*/) {
    cRecordReader in(stream);
    return ReadBlock(in, false);
}

HRESULT cBrushMaterialManager::ReadWhole(cRecordReader& in) {
    return TakeOwnFacesInPlace(in) ? S_OK : ReadBlock(in, true);
}

template <class Item>
bool cBrushMaterialManager::SameFaces(const cReusedList<Item>& entries) const {
    if (entries.Size() != m_Faces.Size())
        return false;
    const Item* entry = entries.Data();
    const sFaceEntry* faces = m_Faces.AsPointer();
    for (unsigned i = 0; i < entries.Size(); ++i)
        if (entry[i].key != faces[i].face)
            return false;
    return true;
}

template <class Item, class Update>
void cBrushMaterialManager::MergeFaces(const cReusedList<Item>& entries, Update update) {
    if (entries.Size() == 0)
        return;
    // The faces the list lacks get empty entries: the list grows once, and
    // is merged from its end, both in face order.
    const Item* entry = entries.Data();
    const unsigned n = entries.Size();
    const unsigned held = m_Faces.Size();
    if (held == 0 || SameFaces(entries)) {
        // Into an empty list (a brush's first block), or over exactly the
        // faces held (the sections of a block as a save writes it): entry
        // by entry, with nothing to merge.
        m_Faces.SetSize(n);
        sFaceEntry* faces = m_Faces.AsPointer();
        unsigned kept = 0;
        for (unsigned i = 0; i < n; ++i) {
            sFaceEntry face = held == 0
                                  ? sFaceEntry{entry[i].key, kDefaultFaceMaterial, false, false, kDefaultFaceAttribs}
                                  : faces[i];
            update(face, entry[i]);
            if (face.ownMaterial || face.hasAttribs)
                faces[kept++] = face;
        }
        m_Faces.SetSize(kept);
        return;
    }
    unsigned absent = 0;
    {
        const sFaceEntry* faces = m_Faces.AsPointer();
        for (unsigned i = 0, at = 0; i < n; ++i) {
            while (at < held && faces[at].face < entry[i].key)
                ++at;
            absent += at < held && faces[at].face == entry[i].key ? 0 : 1;
        }
    }
    unsigned from = held;
    unsigned to = from + absent;
    m_Faces.SetSize(to);
    sFaceEntry* faces = m_Faces.AsPointer();
    for (unsigned i = n; i-- > 0;) {
        const int face = entry[i].key;
        while (from > 0 && faces[from - 1].face > face)
            faces[--to] = faces[--from];
        if (from > 0 && faces[from - 1].face == face)
            faces[--to] = faces[--from];
        else
            faces[--to] = {face, kDefaultFaceMaterial, false, false, kDefaultFaceAttribs};
        update(faces[to], entry[i]);
    }
    // Entries left with neither a material nor attributes go.
    unsigned kept = 0;
    for (unsigned i = 0; i < m_Faces.Size(); ++i)
        if (faces[i].ownMaterial || faces[i].hasAttribs)
            faces[kept++] = faces[i];
    m_Faces.SetSize(kept);
}

// A block as a save writes it of faces that each have a material and
// attributes of their own, and no pools: the faces in ascending order, each
// named once in both sections. Such a block replaces what the manager holds
// with its faces as they stand, which is what merging its sections into an
// empty list gives; false, and nothing changed, for any other block. Entry i
// of each section is materialAt(i) and attribsAt(i).
template <class MaterialAt, class AttribsAt>
bool cBrushMaterialManager::TakeOwnFaces(unsigned n, MaterialAt materialAt, AttribsAt attribsAt) {
    int last = -1;
    for (unsigned i = 0; i < n; ++i) {
        const int key = materialAt(i).key;
        if (key != attribsAt(i).key || key <= last)
            return false;
        last = key;
    }
    ClearAll();
    m_Faces.SetSize(n);
    sFaceEntry* faces = m_Faces.AsPointer();
    for (unsigned i = 0; i < n; ++i) {
        const sIntPair material = materialAt(i);
        faces[i] = {material.key, material.value, true, true, attribsAt(i).attribs};
    }
    return true;
}

// TakeOwnFaces for a block of such faces that lies whole in the reader's
// buffer: its entries are decoded where they lie, and the block is taken
// only when it is one; false, and nothing taken, for any other block.
bool cBrushMaterialManager::TakeOwnFacesInPlace(cRecordReader& in) {
    constexpr int32_t kCount = 4, kPair = 8, kAttribs = 24;
    const uint8_t* head = in.Peek(kCount);
    const int32_t n = head != nullptr ? LoadRecordInt32(head) : 0;
    if (n <= 0 || n > (cRecordReader::kSliceBytes - 4 * kCount) / (kPair + kAttribs))
        return false;
    const int32_t attribsAt = kCount + n * kPair + kCount;
    const int32_t poolsAt = attribsAt + n * kAttribs;
    const int32_t bytes = poolsAt + 2 * kCount;
    const uint8_t* block = in.Peek(bytes);
    if (block == nullptr || LoadRecordInt32(block + attribsAt - kCount) != n || LoadRecordInt32(block + poolsAt) != 0 ||
        LoadRecordInt32(block + poolsAt + kCount) != 0)
        return false;
    const auto materialAt = [block](unsigned i) { return DecodeIntPair(block + kCount + kPair * i); };
    const auto attribsAtFace = [block, attribsAt](unsigned i) {
        return DecodeAttribs(block + attribsAt + kAttribs * i);
    };
    if (!TakeOwnFaces(static_cast<unsigned>(n), materialAt, attribsAtFace))
        return false;
    in.Take(bytes);
    return true;
}

// The whole block is read before anything is merged, so that a damaged block
// (a count that runs past the end of the data) changes nothing.
HRESULT cBrushMaterialManager::ReadBlock(cRecordReader& in, bool replace) {
    static sBlockSections block;
    // Each section is read with the count of the one after it.
    int32_t count = 0;
    const bool complete = in.Int32(&count) && ReadIntSection(in, &count, true, &block.faceMaterials) &&
                          ReadAttribSection(in, &count, &block.faceAttribs) &&
                          ReadIntSection(in, &count, true, &block.facePools) &&
                          ReadIntSection(in, &count, false, &block.poolMaterials);
    if (!complete) {
        CriticalMsg("Brush material block is damaged: its data ends early; nothing was read");
        return E_FAIL;
    }
    const cReusedList<sIntPair>& faceMaterials = block.faceMaterials;
    const cReusedList<sIntPair>& facePools = block.facePools;
    const cReusedList<sIntPair>& poolMaterials = block.poolMaterials;
    const cReusedList<sFaceAttribs>& faceAttribs = block.faceAttribs;
    if (replace && facePools.Size() + poolMaterials.Size() == 0 && faceAttribs.Size() == faceMaterials.Size() &&
        TakeOwnFaces(
            faceMaterials.Size(), [&](unsigned i) { return faceMaterials[i]; },
            [&](unsigned i) { return faceAttribs[i]; }))
        return S_OK;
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
        sound = faceAttribs[i].key >= 0;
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
    // What the block says of a face replaces what the manager held for it,
    // its pool or material of its own included; a face the block names twice
    // is what it says last.
    for (unsigned i = 0; m_pPools != nullptr && i < faceMaterials.Size(); ++i)
        m_pPools->facePools.Delete(faceMaterials[i].key);
    SortByKeyLastWins(block.faceMaterials);
    MergeFaces(block.faceMaterials, [](sFaceEntry& entry, const sIntPair& e) {
        entry.ownMaterial = true;
        entry.material = e.value;
    });
    SortByKeyLastWins(block.faceAttribs);
    MergeFaces(block.faceAttribs, [](sFaceEntry& entry, const sFaceAttribs& e) {
        entry.hasAttribs = true;
        entry.attribs = e.attribs;
    });
    for (unsigned i = 0; i < facePools.Size(); ++i) {
        Pools().facePools.Set(facePools[i].key, facePools[i].value);
        Pools().pIDs->MarkUsed(facePools[i].value);
    }
    SortByKeyLastWins(block.facePools);
    MergeFaces(block.facePools, [](sFaceEntry& entry, const sIntPair&) { entry.ownMaterial = false; });
    // A pool without faces keeps its ID as well, so that CreatePool cannot
    // hand it out again.
    for (unsigned i = 0; i < poolMaterials.Size(); ++i) {
        Pools().poolMaterials.Set(poolMaterials[i].key, poolMaterials[i].value);
        Pools().pIDs->MarkUsed(poolMaterials[i].key);
    }
    return S_OK;
}

cBrushMaterialSinkRelay::cBrushMaterialSinkRelay(IEditBrush* owner, IBrushMaterialManager* manager)
    : m_pManager(manager), m_pOwner(owner) {
    if (m_pManager != nullptr) {
        m_pManager->AddRef();
        m_pManager->Connect(this);
    }
}

cBrushMaterialSinkRelay::~cBrushMaterialSinkRelay() {
    if (m_pManager != nullptr) {
        // Disconnecting comes first, while the reference still keeps the manager alive, so that it
        // cannot call a relay that is gone.
        m_pManager->Disconnect(this);
        m_pManager->Release();
    }
}

HRESULT cBrushMaterialSinkRelay::PreSetMaterial(int, int) {
    // The owner hears this before the tables change, so it can still read the old material. The
    // face number is not passed on.
    m_pOwner->NotifyChange(kBM_PreMaterial);
    return S_OK;
}

HRESULT cBrushMaterialSinkRelay::PreSetAttribs(int, const sBrushMaterialAttribs*) {
    m_pOwner->NotifyChange(kBM_PreMaterial);
    return S_OK;
}

HRESULT cBrushMaterialSinkRelay::MaterialChanged(int face) {
    // The owner is told of the particular face first, if it offers the sink interface, and then
    // gets the general notification. A change to a pool of three faces therefore notifies the
    // owner three times.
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
