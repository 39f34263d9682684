// Edit spaces: each holds an ID-ordered tree of its brushes, a vertex snap
// size and a renderer world. Brush iterators walk a space with a filter.
#pragma once

#include <cstdint>

#include "Cobrist/Brush.h"
#include "Cobrist/BrushSet.h"
#include "Cobrist/BrushSpatialIndex.h"
#include "Cobrist/iedspace.h"
#include "comtools/apis/objmodel.h"
#include "cpptools/apis/avltmpl.h"
#include "cpptools/apis/dynarray.h"

struct IEditorWR;
struct IRendWorld;

// The brushes of a space, ascending by brush ID.
class cEditBrushTree : public cAvlTree<cEditBrush, int> {
public:
    int CompareNode(cAvlNodeBase& node, void* key) const override;
    void* GetKey(cAvlNodeBase& node) const override;
};

class cEditSpace final : public cCTSAO1<IEditSpace, &IID_IEditSpace> {
public:
    explicit cEditSpace(int32_t id);
    // Frees the space's ID, unless the world was reset since the space was
    // made (the ID is the next world's then); the brushes still in the tree
    // are not touched (Reset has released them).
    ~cEditSpace() override;

    HRESULT Reset() override;
    HRESULT Write(INxStream* stream) override;
    // E_FAIL, after a message, when the data is damaged: then none of its
    // brushes stay. The brushes are announced (kBM_Load) once all are read.
    HRESULT MergeRead(INxStream* stream, int32_t version) override;
    int32_t GetID() override { return m_ID; }
    IEditBrush* LoadBrush(eEditBrushType type, INxStream* stream, int32_t version) override;
    float GetVertexSnapSize() override;
    HRESULT SetVertexSnapSize(float size) override;
    HRESULT DisableVertexSnap() override;
    IEditBrushIter* CreateIter(int32_t typeMask, int32_t flagMask, int32_t excludeFlags) override;
    IEditBrush* GetFirstBrush(int32_t typeMask, int32_t flagMask, int32_t excludeFlags) override;
    IEditBrush* GetNextBrush(IEditBrush* previous, int32_t typeMask, int32_t flagMask, int32_t excludeFlags) override;
    IEditBrush* GetBrush(int32_t id) override;
    // GetBrush's question alone, without a reference.
    bool HoldsBrush(int32_t id) const { return m_Tree.Search(id) != nullptr; }
    IRendWorld* AccessRendererWorld() override;
    // E_FAIL, after a message, when the space already holds a brush with
    // that ID (the brush then gets no reference from the tree).
    HRESULT AddBrush(IEditBrush* brush) override;
    HRESULT RemoveBrush(IEditBrush* brush) override;

    // Appends the space's brushes, borrowed, in ascending ID order: one walk
    // of the tree.
    void AppendBrushes(cDynArray<cEditBrush*>* brushes);
    // The space's record of these brushes (as AppendBrushes lists them):
    // their count, then each one's type and record.
    static HRESULT WriteBrushes(INxStream* stream, cEditBrush* const* brushes, unsigned count);

    // Loading without announcing: StageBrush reads a brush record and takes
    // the brush into the space (its ID must be no other brush's in the world;
    // a free ID is taken), returning it with a reference; NULL, after a
    // message, when it cannot. StageRead does so for the space's section,
    // appending each brush taken to `staged`, also when a later one fails.
    // The loader announces the brushes (kBM_Load) once its whole load stands,
    // or hands each back to UnstageBrush, which takes it out unannounced and
    // drops the reference.
    cEditBrush* StageBrush(eEditBrushType type, INxStream* stream, int32_t version);
    // The same from a reader that goes on over the records after it.
    cEditBrush* StageBrush(eEditBrushType type, cRecordReader& in, int32_t version);
    // `checked`, when given, counts the staged brushes that the world's load
    // checks look at (cEditorWR::StagedChecksLookAt).
    HRESULT StageRead(INxStream* stream, int32_t version, cDynArray<cEditBrush*>* staged, unsigned* checked = nullptr);
    void UnstageBrush(cEditBrush* brush);

    // The brushes of the space whose bounding spheres may meet the sphere,
    // each once, in ascending brush ID order: the candidates of an overlap
    // search.
    void FindBrushesNear(const vec3f& centre, float radius, cDynArray<IEditBrush*>& out) {
        m_SpatialIndex.FindNear(centre, radius, out);
    }
    // Keeps the spatial index current; the world representation calls it for
    // every change of a brush.
    void OnBrushChange(IEditBrush* brush) { m_SpatialIndex.Refresh(brush); }

private:
    // The first brush from `start` on (in ID order) that matches the filter.
    static cEditBrush* FirstMatch(cEditBrush* start, int32_t typeMask, int32_t flagMask, int32_t excludeFlags);
    // A new renderer world, or NULL when no renderer world manager exists.
    static IRendWorld* MakeRendererWorld();

    int32_t m_ID;
    float m_VertexSnapSize = 0.5f;
    cEditBrushTree m_Tree;  // one reference held per brush
    IEditorWR* m_pEditorWR;
    IRendWorld* m_pRendWorld;
    cBrushSpatialIndex m_SpatialIndex;  // the brushes of the tree
    uint32_t m_WorldResets = 0;         // the world's reset count when the space was made
};

// Walks the brushes of one space that match the masks. While it exists it
// listens to the world representation and reports brushes added to or removed
// from its space.
class cEditBrushIter : public cCTSAO1<IEditBrushIter, &IID_IEditBrushIter> {
public:
    cEditBrushIter(IEditSpace* space, int32_t typeMask, int32_t flagMask, int32_t excludeFlags);
    ~cEditBrushIter() override;

    IEditBrush* GetBrush() override;
    IEditBrush* AccessBrush() override;
    HRESULT Reset() override;
    HRESULT Next() override;
    BOOL Done() override;

private:
    // The sink side; its count is its own, so the connection does not keep
    // the iterator alive.
    class cSink : public cDefaultEditorWRSink {
    public:
        explicit cSink(cEditBrushIter* owner) : m_pOwner(owner) {}
        HRESULT OnBrushEdit(IEditBrush* brush, int32_t bits) override;

    private:
        cEditBrushIter* m_pOwner;
    };

    cSink m_Sink;
    IEditBrush* m_pCurrent;  // reference held; NULL when done
    IEditSpace* m_pSpace;    // reference held
    int32_t m_TypeMask;
    int32_t m_FlagMask;
    int32_t m_ExcludeFlags;
    // Held for the iterator's whole life, so that the sink is disconnected
    // from the very world representation it was connected to.
    IEditorWR* m_pEditorWR;
};

// True when the brush passes the type, flag and exclusion masks.
bool BrushMatchesFilter(IEditBrush* brush, int32_t typeMask, int32_t flagMask, int32_t excludeFlags);

// Diagnostics: log the name of the lowest set bit from a name table.
void SpewBitFromTable(int32_t bits, const char** table);
void SpewBrushType(int32_t type);
void SpewBrushModifyType(int32_t bits);

extern const char* g_BrushTypeNames[];
extern const char* g_BrushModifyNames[];
