/*
 * Stores the brushes of one edit space, in a tree ordered by ID and in a spatial index, and reads,
 * writes and iterates over them. AddBrush and RemoveBrush keep tree, index and one reference per
 * brush in step. Loading has two stages: brushes are first read and added silently, and the
 * kBM_Load notices follow once the reading has succeeded, so a damaged record can be undone
 * without a notice. Searches and iterators walk the tree in ID order through one filter. The
 * functions at the end log brush types and change bits by name.
 */
#include "Cobrist/EditSpace.h"

#include "Cobrist/BrushRecord.h"
#include "Cobrist/EditWR.h"
#include "Cobrist/ibrushobjmap.h"
#include "Cobrist/ieditwr.h"
#include "comtools/apis/ipointer.h"
#include "quillon/appobj.h"
#include "quillon/critmsg.h"
#include "quillon/log.h"
#include "renderer/rendworld.h"

namespace {

// Stored brush type that data older than minor version 7 used for object
// brushes.
constexpr int32_t kLegacyObjectBrushType = 0x800;

}  // namespace

// --- brush tree -------------------------------------------------------------

int cEditBrushTree::CompareNode(cAvlNodeBase& node, void* key) const {
    // The sign tells on which side of the wanted ID the node lies: node 9 against key 5 gives 1,
    // node 5 against key 9 gives -1. Comparing instead of subtracting cannot overflow.
    const int32_t id = cAvlNode<cEditBrush>::ToElement(&node)->GetID();
    const int32_t wanted = *static_cast<const int*>(key);
    if (id == wanted)
        return 0;
    return id > wanted ? 1 : -1;
}

// The key is the brush's own ID, read in place, so an ID must not change while its brush is in the
// tree.
void* cEditBrushTree::GetKey(cAvlNodeBase& node) const { return cAvlNode<cEditBrush>::ToElement(&node)->GetIDKey(); }

// --- filter -----------------------------------------------------------------

bool BrushMatchesFilter(IEditBrush* brush, int32_t typeMask, int32_t flagMask, int32_t excludeFlags) {
    // One shared bit is enough for the type and for the flags, while a single excluded flag rules
    // the brush out. A flagMask of -1 asks for nothing: a brush with no flags set would fail the
    // bit test but passes here.
    const int32_t flags = brush->GetFlags();
    return (brush->GetType() & typeMask) != 0 && ((flags & flagMask) != 0 || flagMask == -1) &&
           (flags & excludeFlags) == 0;
}

// --- edit space -------------------------------------------------------------

IRendWorld* cEditSpace::MakeRendererWorld() {
    cAutoIPtr<IRendWorldManager> manager(AppGetObj<IRendWorldManager>(IID_IRendWorldManager));
    // Without a manager the space has no renderer world, which is why m_pRendWorld is tested
    // before each release.
    if (manager == nullptr)
        return nullptr;
    return manager->CreateWorld();
}

cEditSpace::cEditSpace(int32_t id)
    : m_ID(id), m_pEditorWR(AppGetObj<IEditorWR>(IID_IEditorWR)), m_pRendWorld(MakeRendererWorld()) {
    // The reset count is remembered so that the destructor can tell whether the ID still belongs
    // to this space.
    if (m_pEditorWR != nullptr)
        m_WorldResets = static_cast<cEditorWR*>(m_pEditorWR)->ResetCount();
}

cEditSpace::~cEditSpace() {
    if (m_pEditorWR != nullptr) {
        // The ID is given back only if the world was not reset during this space's life. After a
        // reset the number may be another space's, and freeing it would let it be handed out
        // twice.
        if (static_cast<cEditorWR*>(m_pEditorWR)->ResetCount() == m_WorldResets) {
            cAutoIPtr<IIDManager> editSpaceIDs(m_pEditorWR->GetEditSpaceIDManager());
            editSpaceIDs->FreeID(m_ID);
        }
        m_pEditorWR->Release();
    }
    if (m_pRendWorld != nullptr)
        m_pRendWorld->Release();
}

HRESULT cEditSpace::Reset() {
    // The index is emptied before the brushes are released, so it never refers to one that is
    // gone. Each brush likewise leaves the tree before its release, since the tree node is part of
    // the brush.
    m_SpatialIndex.Clear();
    while (cEditBrush* brush = m_Tree.GetFirst()) {
        m_Tree.Remove(*brush);
        brush->Release();
    }
    m_Tree.Clear();
    cAutoIPtr<IBrushObjMap> objMap(AppGetObj<IBrushObjMap>(IID_IBrushObjMap));
    if (objMap != nullptr)
        objMap->Clear();
    if (m_pRendWorld != nullptr)
        m_pRendWorld->Release();
    // The space goes on with a fresh renderer world, so pointers got from AccessRendererWorld
    // before the reset are out of date.
    m_pRendWorld = MakeRendererWorld();
    return S_OK;
}

HRESULT cEditSpace::Write(INxStream* stream) {
    cDynArray<cEditBrush*> brushes;
    AppendBrushes(&brushes);
    return WriteBrushes(stream, brushes.AsPointer(), brushes.Size());
}

// No references are added: the list is good only while the brushes stay in the space.
void cEditSpace::AppendBrushes(cDynArray<cEditBrush*>* brushes) {
    for (cEditBrush* brush = m_Tree.GetFirst(); brush != nullptr; brush = brush->m_TreeNode.GetNext())
        brushes->Append(brush);
}

HRESULT cEditSpace::WriteBrushes(INxStream* stream, cEditBrush* const* brushes, unsigned count) {
    // The record is the count, then each brush's type followed by its own data. StageRead takes
    // them in the same order and needs the type first, to know what to construct.
    NxWriteInt32(stream, static_cast<int32_t>(count));
    // A large space's brushes have long left the cache.
    for (unsigned i = 0; i < count; ++i) {
        // This affects speed only, not what is written.
        FetchAheadOf(brushes, count, i);
        NxWriteInt32(stream, brushes[i]->GetType());
        brushes[i]->Write(stream);
    }
    return S_OK;
}

HRESULT cEditSpace::MergeRead(INxStream* stream, int32_t version) {
    cDynArray<cEditBrush*> staged;
    const HRESULT result = StageRead(stream, version, &staged);
    // Each staged brush has two references, one from its making and one held by the space. Success
    // drops the first and leaves the brush to the space; failure undoes both, last brush first.
    // The test before the decrement lets the unsigned index run 2, 1, 0 for three brushes and
    // stop.
    for (unsigned i = staged.Size(); i-- > 0;) {
        if (FAILED(result))
            UnstageBrush(staged[i]);
        else
            staged[i]->Release();
    }
    if (FAILED(result)) {
        if (m_pEditorWR != nullptr)
            static_cast<cEditorWR*>(m_pEditorWR)->CancelIDLists();
        return result;
    }
    // The notices wait until all brushes are in, so a sink told of the first already finds the
    // last. The pointers now rest on the space's references.
    for (unsigned i = 0; i < staged.Size(); ++i)
        staged[i]->NotifyChange(kBM_Load);
    return S_OK;
}

// Appends each brush as soon as it is staged. On failure the list therefore holds those read so
// far, and the caller must unstage them, as MergeRead does.
HRESULT cEditSpace::StageRead(INxStream* stream, int32_t version, cDynArray<cEditBrush*>* staged, unsigned* checked) {
    // One reader goes over all the space's brush records.
    cRecordReader in(stream);
    int32_t count = 0;
    if (!in.Int32(&count) || count < 0) {
        CriticalMsg("Edit space record is damaged: bad brush count");
        return E_FAIL;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t type = 0;
        if (!in.Int32(&type)) {
            CriticalMsg("Edit space record is cut short");
            return E_FAIL;
        }
        // The old value is replaced before StageBrush, which picks what to construct by type.
        if (version < 7 && type == kLegacyObjectBrushType)
            type = kEBT_Object;
        cEditBrush* brush = StageBrush(static_cast<eEditBrushType>(type), in, version);
        // The records after one that could not be read cannot be found.
        if (brush == nullptr)
            return E_FAIL;
        staged->Append(brush);
        if (checked != nullptr && cEditorWR::StagedChecksLookAt(brush))
            ++*checked;
    }
    return S_OK;
}

IEditBrush* cEditSpace::LoadBrush(eEditBrushType type, INxStream* stream, int32_t version) {
    // A single brush needs no waiting for others, so its notice follows at once. The caller
    // receives the making reference beside the space's own; on failure it gets NULL and no notice
    // goes out.
    cEditBrush* brush = StageBrush(type, stream, version);
    if (brush != nullptr)
        brush->NotifyChange(kBM_Load);
    return brush;
}

cEditBrush* cEditSpace::StageBrush(eEditBrushType type, INxStream* stream, int32_t version) {
    cRecordReader in(stream);
    return StageBrush(type, in, version);
}

cEditBrush* cEditSpace::StageBrush(eEditBrushType type, cRecordReader& in, int32_t version) {
    // The record gives the brush all its geometry: no start primitive first.
    cEditBrush* brush = ConstructBrushOfType(type, false);
    if (brush == nullptr)
        return nullptr;
    bool loaded = SUCCEEDED(brush->ReadRecord(in, version));
    if (loaded && m_pEditorWR != nullptr) {
        // The ID must be no other brush's in any space; a free one is taken.
        const int32_t id = brush->GetID();
        auto* world = static_cast<cEditorWR*>(m_pEditorWR);
        // HoldsBrush is asked before MarkUsed, so an ID in use is refused without touching the ID
        // manager.
        loaded = !world->HoldsBrush(id) && SUCCEEDED(world->BrushIDs()->MarkUsed(id));
        if (!loaded)
            CriticalMsg(cFmtStr("Brush record is damaged: brush ID %d is out of range or another brush's", id));
    }
    if (loaded) {
        brush->SetEditSpaceID(m_ID);
        loaded = SUCCEEDED(AddBrush(brush));
    }
    if (!loaded) {
        // The brush owns no ID of its own: its ID must not be freed for
        // whichever brush really holds it.
        brush->DropUnloaded();
        brush->SetID(-1);
        brush->Release();
        return nullptr;
    }
    // Reached only by a brush already in the space. No notice has been sent yet; that is left to
    // the caller.
    brush->DeriveStaged();
    return brush;
}

// Takes back a brush that StageBrush accepted: RemoveBrush drops the space's reference, the last
// line the making one. Its ID is not set to -1 as in a failed staging, because this brush did
// claim it.
void cEditSpace::UnstageBrush(cEditBrush* brush) {
    RemoveBrush(brush);
    brush->DropUnloaded();
    brush->Release();
}

float cEditSpace::GetVertexSnapSize() { return m_VertexSnapSize; }

HRESULT cEditSpace::SetVertexSnapSize(float size) {
    m_VertexSnapSize = size;
    return S_OK;
}

HRESULT cEditSpace::DisableVertexSnap() {
    // Zero stands for no snapping, so a caller of GetVertexSnapSize must be ready for it.
    m_VertexSnapSize = 0.0f;
    return S_OK;
}

IEditBrushIter* cEditSpace::CreateIter(int32_t typeMask, int32_t flagMask, int32_t excludeFlags) {
    return new cEditBrushIter(this, typeMask, flagMask, excludeFlags);
}

cEditBrush* cEditSpace::FirstMatch(cEditBrush* start, int32_t typeMask, int32_t flagMask, int32_t excludeFlags) {
    // The start brush itself is tested too, so a search for the next one must begin at its
    // successor. The result carries no added reference.
    cEditBrush* brush = start;
    while (brush != nullptr && !BrushMatchesFilter(brush, typeMask, flagMask, excludeFlags))
        brush = brush->m_TreeNode.GetNext();
    return brush;
}

IEditBrush* cEditSpace::GetFirstBrush(int32_t typeMask, int32_t flagMask, int32_t excludeFlags) {
    cEditBrush* found = FirstMatch(m_Tree.GetFirst(), typeMask, flagMask, excludeFlags);
    if (found != nullptr)
        found->AddRef();
    return found;
}

// Uses up the caller's reference to the previous brush, so a loop from GetFirstBrush to NULL
// balances by itself, while one left early must release the brush it holds. The previous brush
// must still be in the tree, because the walk follows its node; hence it is released last.
IEditBrush* cEditSpace::GetNextBrush(IEditBrush* previous, int32_t typeMask, int32_t flagMask, int32_t excludeFlags) {
    if (previous == nullptr)
        return nullptr;
    cEditBrush* found = FirstMatch(AsEditBrush(previous)->m_TreeNode.GetNext(), typeMask, flagMask, excludeFlags);
    if (found != nullptr)
        found->AddRef();
    previous->Release();
    return found;
}

IEditBrush* cEditSpace::GetBrush(int32_t id) {
    cEditBrush* found = m_Tree.Search(id);
    if (found != nullptr)
        found->AddRef();
    return found;
}

IRendWorld* cEditSpace::AccessRendererWorld() { return m_pRendWorld; }

HRESULT cEditSpace::AddBrush(IEditBrush* brush) {
    cEditBrush* editBrush = AsEditBrush(brush);
    // The insertion doubles as the test for a duplicate ID. Index and reference count are touched
    // only after it succeeds, so a refused brush leaves the space unchanged.
    if (!m_Tree.Insert(*editBrush)) {
        CriticalMsg(cFmtStr("Edit space %d already holds a brush with ID %d", m_ID, editBrush->GetID()));
        return E_FAIL;
    }
    m_SpatialIndex.Insert(brush);
    brush->AddRef();
    return S_OK;
}

HRESULT cEditSpace::RemoveBrush(IEditBrush* brush) {
    // A brush that is not in the tree is passed over and still gives S_OK. The release comes last,
    // as it may destroy the brush.
    if (m_Tree.Remove(*AsEditBrush(brush)) != nullptr) {
        m_SpatialIndex.Remove(brush);
        brush->Release();
    }
    return S_OK;
}

// --- iterator ---------------------------------------------------------------

cEditBrushIter::cEditBrushIter(IEditSpace* space, int32_t typeMask, int32_t flagMask, int32_t excludeFlags)
    : m_Sink(this),
      m_pCurrent(nullptr),
      m_pSpace(space),
      m_TypeMask(typeMask),
      m_FlagMask(flagMask),
      m_ExcludeFlags(excludeFlags),
      m_pEditorWR(AppGetObj<IEditorWR>(IID_IEditorWR)) {
    // The sink is connected before the first brush is fetched and stays so until the destructor,
    // which means the ban on adding and removing holds even after Done returns TRUE.
    if (m_pEditorWR != nullptr)
        m_pEditorWR->Connect(&m_Sink);
    m_pSpace->AddRef();
    m_pCurrent = m_pSpace->GetFirstBrush(m_TypeMask, m_FlagMask, m_ExcludeFlags);
}

cEditBrushIter::~cEditBrushIter() {
    if (m_pCurrent != nullptr)
        m_pCurrent->Release();
    if (m_pEditorWR != nullptr) {
        m_pEditorWR->Disconnect(&m_Sink);
        m_pEditorWR->Release();
    }
    m_pSpace->Release();
}

IEditBrush* cEditBrushIter::GetBrush() {
    if (m_pCurrent != nullptr)
        m_pCurrent->AddRef();
    return m_pCurrent;
}

IEditBrush* cEditBrushIter::AccessBrush() { return m_pCurrent; }

HRESULT cEditBrushIter::Reset() {
    if (m_pCurrent != nullptr)
        m_pCurrent->Release();
    m_pCurrent = m_pSpace->GetFirstBrush(m_TypeMask, m_FlagMask, m_ExcludeFlags);
    return S_OK;
}

HRESULT cEditBrushIter::Next() {
    if (m_pCurrent == nullptr)
        return E_FAIL;
    // GetNextBrush releases the old current brush and returns the new one with a reference, so a
    // Release here would be one too many. Stepping off the last brush is still S_OK; only a
    // further call fails.
    m_pCurrent = m_pSpace->GetNextBrush(m_pCurrent, m_TypeMask, m_FlagMask, m_ExcludeFlags);
    return S_OK;
}

BOOL cEditBrushIter::Done() { return m_pCurrent == nullptr ? TRUE : FALSE; }

HRESULT cEditBrushIter::cSink::OnBrushEdit(IEditBrush* brush, int32_t bits) {
    // Only creation and destruction in the iterated space are refused; other changes, and brushes
    // of other spaces, pass.
    if ((bits & (kBM_Create | kBM_Destroy)) != 0 && brush->GetEditSpaceID() == m_pOwner->m_pSpace->GetID()) {
        CriticalMsg("Attempt to add or remove a brush while iterating!");
        return E_FAIL;
    }
    return S_OK;
}

// --- diagnostics ------------------------------------------------------------

// Index = number of the lowest set bit; each table ends with NULL.
const char* g_BrushTypeNames[] = {"Solid", "Hollow", "Subtract", "Qmx",     "Fog",    "Area", "SimpleCurve",
                                  "Curve", "Ground", "Prefab",   "TriMesh", "Object", nullptr};
// An entry's position is its bit number: PreRemove is entry 16 and MajorGeom entry 28. Inserting
// or dropping an entry would rename every later bit.
const char* g_BrushModifyNames[] = {
    "Load", "Create", "Add", "Remove", "Destroy", "Geometry",  "Material",    "Flag",        "",        "", "",
    "",     "",       "",    "",       "",        "PreRemove", "PreGeometry", "PreMaterial", "PreFlag", "", "",
    "",     "",       "",    "",       "",        "",          "MajorGeom",   nullptr};

void SpewBitFromTable(int32_t bits, const char** table) {
    if (bits == 0) {
        LogInfo("None");
        return;
    }
    int index = 0;
    // Only the lowest set bit is named: 0x30 is shifted four times and logs Destroy, without a
    // word of Geometry.
    while (bits != 0 && (bits & 1) == 0) {
        bits >>= 1;
        ++index;
    }
    // A bit beyond the table's last entry has no name.
    for (int i = 0; i <= index; ++i) {
        // Walking up from 0 meets the closing NULL before anything beyond it is read. Type 0x1000
        // gives index 12, where the type table ends, and logs "Unnamed bit 12".
        if (table[i] == nullptr) {
            LogInfo("Unnamed bit %d", index);
            return;
        }
    }
    LogInfo("%s", table[index]);
}

void SpewBrushType(int32_t type) { SpewBitFromTable(type, g_BrushTypeNames); }

void SpewBrushModifyType(int32_t bits) { SpewBitFromTable(bits, g_BrushModifyNames); }
