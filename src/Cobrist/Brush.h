// cEditBrush, the abstract base of every brush: identity, flags, name, the
// change notification entry point and the head of every saved brush record.
// The concrete classes fill in the geometric operations.
#pragma once

#include <cstdint>

#include "Cobrist/ibrush.h"
#include "comtools/apis/objmodel.h"
#include "cpptools/apis/avltmpl.h"
#include "cpptools/apis/prefetch.h"
#include "quillon/str.h"

struct IEditorWR;
class cRecordReader;

// Reads a record over a live brush all or nothing (the undo path): the record
// is first read, from the stream's start, into a new brush of the same type,
// which is then dropped; only when that read succeeds is the record read
// over the brush, again from the start. E_FAIL, the brush untouched, when the
// record is damaged.
HRESULT ReadRecordOver(IEditBrush* brush, INxStream* stream, int32_t version);

struct sBrushIndexEntry;

// A brush's entry in a spatial index, good while the index's epoch is
// `epoch` (an index takes a new epoch when it is emptied, and no two indexes
// share one). A copy of a brush is filed nowhere.
struct sBrushIndexPlace {
    sBrushIndexPlace() = default;
    sBrushIndexPlace(const sBrushIndexPlace&) {}
    sBrushIndexPlace& operator=(const sBrushIndexPlace&) { return *this; }

    sBrushIndexEntry* entry = nullptr;
    uint64_t epoch = 0;
    // The sphere the entry was filed with, as the entry holds it: a refresh
    // that finds it unchanged reads nothing but the brush.
    vec3f centre;
    float radius = 0.0f;
};

class cEditBrush : public cCTSAO1<IEditBrush, &IID_IEditBrush> {
public:
    cEditBrush();
    ~cEditBrush() override;

    int32_t GetID() override;
    int32_t GetEditSpaceID() override;
    int32_t GetGroupID() override;
    eEditBrushType GetType() override;
    int32_t GetFlags() override;
    HRESULT SetFlag(int32_t mask, int32_t on) override;
    HRESULT SetFlags(int32_t flags) override;
    const char* GetDefaultName(cAnsiStr& out) override;
    HRESULT SetName(const char* name) override;
    const char* GetName() override;
    // Copies the flags only.
    HRESULT CopyFrom(IEditBrush* source) override;
    HRESULT NotifyChange(int32_t bits) override;
    // The base record; every concrete record begins with it.
    HRESULT Write(INxStream* stream) override;
    // Reads the base record, mapping the stored IDs to live ones; E_FAIL, and
    // the brush unchanged, when the record is cut short or damaged.
    HRESULT Read(INxStream* stream, int32_t version) override;
    // Reads the brush's whole record as Read does, from a reader that may
    // hold the records after it too (a load's brushes). A class that reads
    // only from the stream is handed the stream where the record starts.
    virtual HRESULT ReadRecord(cRecordReader& in, int32_t version);
    // Writes the record the brush had under the flag word `flags`: the flags,
    // and what follows from them alone, as they were then, the rest as it is
    // now (the undo recorder's record from before a flag change).
    virtual HRESULT WriteWithFlags(INxStream* stream, int32_t flags);

    // The brush's own change handler, run by NotifyChange between the undo
    // recorder and the world sinks. The base does nothing.
    virtual void OnModify(int32_t bits);
    // The heap the brush takes on its own: its object, the blocks it owns and
    // the objects only it holds; what the undo history keeps alive while it
    // alone holds a destroyed brush.
    int32_t HeapBytes() const;

    // Lets go of what reading the record took in beyond the brush itself
    // (references to other brushes, entries in other components), for a
    // brush whose load is taken back before anyone heard of it. The base
    // holds nothing of the kind.
    virtual void DropUnloaded() {}
    // Derives, from the record just read, what the brush's load notification
    // (kBM_Load) would derive from it alone, while the record is still in
    // the cache; it touches nothing outside the brush and sends nothing, so
    // that a load refused later leaves no trace of it. The base derives
    // nothing.
    virtual void DeriveStaged() {}
    // Asks the processor ahead of time for the blocks that the brush's load
    // notification reads, which a large load's announcement finds long out
    // of the cache (its record, which a large save writes, lies in the same
    // blocks): step 0 the brush's object, step 1 the blocks it points to,
    // step 2 the blocks those point to. Each step reads what the one before
    // fetched, so the steps are taken some work apart (FetchAheadOf).
    // Changes nothing.
    virtual void FetchForLoad(int step) const {
        if (step == 0)
            PrefetchBytes(this, ObjectBytes());
    }
    // False when no face of the brush can show a face of another brush
    // (ISolidBrush::GetFaceRedirect answers 0 for each); a class that cannot
    // tell answers true. A load checks the redirects of the others only.
    virtual bool MayRedirectFaces() const { return true; }

    // Whether SetPosition, SetOrientation and SetScale with these values, in
    // that order, would leave the brush inside the world; when not, the
    // refusal's message is raised. A brush of no shape of its own fits
    // anywhere.
    virtual bool FitsWorldAt(const vec3f& position, const mat3f& orientation, const vec3f& scale) {
        (void)position, (void)orientation, (void)scale;
        return true;
    }
    // The editor world the brush was made in (NULL without one); it lives
    // as long as the brush.
    IEditorWR* AccessEditorWR() const { return m_pEditorWR; }
    // While held (holds are counted), the brush's edits skip the world
    // check: the holder has checked where they end.
    void HoldWorldCheck() { ++m_WorldCheckHolds; }
    void ReleaseWorldCheck() { --m_WorldCheckHolds; }
    bool WorldCheckHeld() const { return m_WorldCheckHolds > 0; }
    // While a trial runs (cEditTrial), the brush's edits check where they
    // would end, and raise a refusal's message, as ever, but stop there:
    // nothing changes. The trial notes whether a check refused.
    void BeginTrial() {
        m_Trying = true;
        m_TrialRefused = false;
    }
    bool EndTrial() {
        m_Trying = false;
        return !m_TrialRefused;
    }

    // Whether the world the brush was made in is the world now: after a
    // reset, the IDs the brush carries are the next world's.
    bool OfCurrentWorld() const;

    // Set by the world representation and edit-space loading; no notification.
    void SetID(int32_t id) { m_ID = id; }
    void SetEditSpaceID(int32_t editSpaceID) { m_EditSpace = editSpaceID; }
    // The flags of a brush not yet created, given before anyone hears of it;
    // no notification.
    void SetFirstFlags(int32_t flags) { m_Flags = flags; }
    // A group brush always carries a group ID (asserted; stored in every case).
    void SetGroupID(int32_t groupID);
    // Called once by each concrete constructor.
    void SetType(eEditBrushType type) { m_Type = type; }
    // The key by which the edit space's brush tree orders and searches.
    int32_t* GetIDKey() { return &m_ID; }

    // The node by which the brush sits in its edit space's brush tree.
    cAvlNode<cEditBrush> m_TreeNode;
    // Where the brush is filed in its edit space's spatial index.
    sBrushIndexPlace m_IndexPlace;

protected:
    // The size of the brush's object: every class that is made says its own.
    virtual size_t ObjectBytes() const { return sizeof(cEditBrush); }
    // The heap of what the brush owns: each class adds its own to its base's.
    virtual int32_t OwnedHeapBytes() const;
    // The base record, as Read reads it.
    HRESULT ReadBaseRecord(cRecordReader& in, int32_t version);

    // The gate of every edit that may take the brush beyond the world:
    // whether the edit may go ahead, given whether it ends within the world
    // (`fits`, asked only when the check is not held). During a trial the
    // answer is noted and the edit goes no further.
    template <class Fits>
    bool EditMayGo(Fits fits) {
        const bool goes = WorldCheckHeld() || fits();
        if (!m_Trying)
            return goes;
        m_TrialRefused = m_TrialRefused || !goes;
        return false;
    }

    // Makes a geometric change between the pre- and post-geometry
    // notifications. A change that stores a caller's value takes a copy of it
    // first: the value may live in this brush.
    template <class Change>
    HRESULT ChangeGeometry(Change change) {
        NotifyChange(kBM_PreGeometry);
        change();
        NotifyChange(kBM_Geometry);
        return S_OK;
    }

    int32_t m_ID = 0;
    int32_t m_EditSpace = kNoEditSpace;
    int32_t m_GroupID = kNoGroup;
    eEditBrushType m_Type = static_cast<eEditBrushType>(0);
    int32_t m_Flags = 0;
    cAnsiStr m_Name;
    IEditorWR* m_pEditorWR;  // reference held

private:
    int m_WorldCheckHolds = 0;
    bool m_Trying = false;
    bool m_TrialRefused = false;
    uint32_t m_WorldResets = 0;  // the world's reset count when the brush was made
};

// Holds a brush's world check for as long as it lives.
class cWorldCheckHold {
public:
    explicit cWorldCheckHold(IEditBrush* brush) : m_pBrush(static_cast<cEditBrush*>(brush)) {
        m_pBrush->HoldWorldCheck();
    }
    ~cWorldCheckHold() { m_pBrush->ReleaseWorldCheck(); }
    cWorldCheckHold(const cWorldCheckHold&) = delete;
    cWorldCheckHold& operator=(const cWorldCheckHold&) = delete;

private:
    cEditBrush* m_pBrush;
};

// Tries an edit on a brush: the edits made while the trial lives check where
// they would end (a refusal raises its message) and change nothing. Taken()
// ends the trial and tells whether every check passed.
class cEditTrial {
public:
    explicit cEditTrial(IEditBrush* brush) : m_pBrush(static_cast<cEditBrush*>(brush)) { m_pBrush->BeginTrial(); }
    ~cEditTrial() { m_pBrush->EndTrial(); }
    cEditTrial(const cEditTrial&) = delete;
    cEditTrial& operator=(const cEditTrial&) = delete;
    bool Taken() { return m_pBrush->EndTrial(); }

private:
    cEditBrush* m_pBrush;
};

// Every brush of the system is a cEditBrush.
inline cEditBrush* AsEditBrush(IEditBrush* brush) { return static_cast<cEditBrush*>(brush); }

// In a pass over many brushes, before brush i's turn: fetches the first line
// of brush i + 4's object (it names the brush's class) and takes step s of
// FetchForLoad for brush i + 3 - s, so that each brush's blocks have arrived
// by its turn.
void FetchAheadOf(cEditBrush* const* brushes, unsigned count, unsigned i);

// True when the brush has any of the flags.
inline bool HasFlag(IEditBrush* brush, int32_t flags) { return (brush->GetFlags() & flags) != 0; }
