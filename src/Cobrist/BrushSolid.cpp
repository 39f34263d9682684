#include "Cobrist/BrushSolid.h"

#include <cstring>
#include <utility>

#include "Cobrist/BrushMaterial.h"
#include "Cobrist/BrushRecord.h"
#include "Cobrist/ibrushcsg.h"
#include "Cobrist/ieditwr.h"
#include "comtools/apis/ipointer.h"
#include "editor/editconfig.h"
#include "editor/undo.h"
#include "quillon/appobj.h"
#include "quillon/critmsg.h"

namespace {

// The first minor versions whose solid record carries the material block,
// the solid type and the redirect list.
constexpr int32_t kMaterialBlockVersion = 3;
constexpr int32_t kSolidTypeVersion = 4;
constexpr int32_t kRedirectVersion = 6;

// Redirect chains are followed from brush to brush; a chain that passes
// through one brush more often than this is taken to run in a circle and ends
// at the face where that is seen.
constexpr int kMaxRedirectDepth = 64;

// One step of a redirect chain through a brush, counted by the brush.
class cRedirectStep {
public:
    explicit cRedirectStep(int& depth) : m_Depth(depth) { ++m_Depth; }
    ~cRedirectStep() { --m_Depth; }
    cRedirectStep(const cRedirectStep&) = delete;
    cRedirectStep& operator=(const cRedirectStep&) = delete;

private:
    int& m_Depth;
};

bool IsValidSolidType(int32_t type) { return type == 0 || (type >= kST_Cut && type <= kST_HollowSubtraction); }

}  // namespace

eSolidType SolidTypeOfFlags(int32_t flags) {
    const bool subtraction = (flags & kBF_Subtraction) != 0;
    const bool hollow = (flags & kBF_Hollow) != 0;
    if (subtraction && hollow)
        return kST_HollowSubtraction;
    if (subtraction)
        return kST_Subtraction;
    if (hollow)
        return kST_Hollow;
    if ((flags & kBF_HasSubResults) != 0)
        return kST_Cut;
    return kST_Plain;
}

// --- life -------------------------------------------------------------------

cSolidBrush::cSolidBrush() { Init(); }

cSolidBrush::cSolidBrush(sNoStartPrimitive start) : cCTE2(start) { Init(); }

void cSolidBrush::Init() {
    SetType(kEBT_Solid);
    m_pMaterialManager = CreateBrushMaterialManager();
    m_pMaterialSinkRelay = new cBrushMaterialSinkRelay(this, m_pMaterialManager);
}

cSolidBrush::~cSolidBrush() {
    for (unsigned i = 0; i < m_FaceMappings.Size(); ++i) {
        if (m_FaceMappings[i] != nullptr) {
            m_FaceMappings[i]->Release();
            m_FaceMappings[i] = nullptr;
        }
    }
    ReleaseRedirects();
    // Destroyed directly: the manager's sink list holds the relay's other
    // reference, which the relay's destructor gives back by disconnecting.
    delete m_pMaterialSinkRelay;
    if (m_pMaterialManager != nullptr)
        m_pMaterialManager->Release();
}

// --- the change handler -------------------------------------------------------

void cSolidBrush::OnModify(int32_t bits) {
    // A flag that starts or stops snapping changes the drawn geometry (the
    // base class recalculates it): for the walls and the CSG run that is a
    // geometry change. Fragments and walls never snap.
    const bool snapChanged =
        (bits & kBM_Flag) != 0 && !HasFlag(this, kBF_SubResult | kBF_HollowResult) && SnapStateChanged();
    cEditFaceBrush::OnModify(bits);
    if (GetEditSpaceID() == kNoEditSpace)
        return;

    const eSolidType oldType = m_SolidType;
    bool changed = snapChanged;
    if ((bits & (kBM_Create | kBM_Flag)) != 0) {
        m_SolidType = SolidTypeOfFlags(GetFlags());
        changed = changed || m_SolidType != oldType;
    }
    // A subtraction that starts or stops being restricted cuts other brushes:
    // for the walls and the CSG run that is a change of type.
    const bool restricted = HasFlag(this, kBF_Restricted);
    if ((bits & kBM_Flag) != 0 && restricted != m_Restricted && HasFlag(this, kBF_Subtraction))
        changed = true;
    m_Restricted = restricted;
    // Joining or leaving a group changes which restricted subtractions (those
    // restricted to the group) cut the brush and its walls.
    const bool grouped = HasFlag(this, kBF_Grouped);
    if ((bits & kBM_Flag) != 0 && grouped != m_Grouped)
        changed = true;
    m_Grouped = grouped;
    // A record read over the brush (undo) may have changed the type under
    // meshes that are still there; they go in that case too.
    if (((bits & (kBM_PreDestroy | kBM_Geometry)) != 0 || changed) && (oldType == kST_Plain || HasFaceMeshes()))
        ReleaseFaceMeshes();
    if ((bits & (kBM_PreDestroy | kBM_Geometry | kBM_Create)) != 0 || changed) {
        UpdateHollowWalls(bits);
        // A brush about to go gives back what it cut, and loses its
        // fragments, at once: its relations still say what those are, and
        // they go with its destruction, which a held-back major-geometry
        // change would only follow.
        if ((bits & kBM_PreDestroy) != 0) {
            RunCSGUpdate(bits);
        } else if (!IsCSGUpdating()) {
            // The flag's own notification brings the major-geometry change
            // that starts the CSG run below, in a nested call. The mark and
            // the run are derived from this change and made again when it is
            // replayed.
            cAutoIPtr<IUndoManager> undo(AppGetObj<IUndoManager>(IID_IUndoManager));
            if (undo != nullptr)
                undo->BeginDerivedChange();
            SetFlag(kBF_CSGChanged, 1);
            if (undo != nullptr)
                undo->EndDerivedChange();
        }
    }
    if ((bits & kBM_MajorGeom) != 0 && (GetFlags() & kBF_CSGChanged) != 0)
        RunCSGUpdate(bits);
    if (((bits & (kBM_Load | kBM_Create | kBM_Geometry)) != 0 || changed) && m_SolidType == kST_Plain)
        RebuildFaceMeshes();
}

HRESULT cSolidBrush::Recalculate() {
    // Complete faces exist: a brush whose faces all are (a loaded one) has
    // none to create.
    const bool complete =
        static_cast<cBrushMaterialManager*>(m_pMaterialManager)->FirstIncompleteFace(GetNumFaces()) < 0;
    for (int face = 0; !complete && face < GetNumFaces(); ++face) {
        if (m_pMaterialManager->FaceExists(face))
            continue;
        m_pMaterialManager->CreateFace(face);
        cAutoIPtr<IEditConfig> config(AppGetObj<IEditConfig>(IID_IEditConfig));
        m_pMaterialManager->SetMaterial(face, config != nullptr ? config->GetDefaultMaterial() : kDefaultFaceMaterial);
    }
    return cEditFaceBrush::Recalculate();
}

void cSolidBrush::FetchForLoad(int step) const {
    cEditFaceBrush::FetchForLoad(step);
    // The object's fields are read only once step 0 has fetched them.
    if (step == 1)
        PrefetchBytes(m_pMaterialManager, sizeof(cBrushMaterialManager));
    else if (step == 2)
        static_cast<const cBrushMaterialManager*>(m_pMaterialManager)->FetchFaces();
}

// UpdateHollowWalls and RunCSGUpdate: BrushSolidCSG.cpp.

// A missing CSG component counts as not updating.
bool cSolidBrush::IsCSGUpdating() {
    cAutoIPtr<IBrushCSG> csg(AppGetObj<IBrushCSG>(IID_IBrushCSG));
    return csg != nullptr && csg->IsUpdating();
}

// --- materials and redirects ----------------------------------------------------

ISolidBrush* cSolidBrush::FollowRedirect(int face, int* sourceFace) {
    IEditBrush* source = nullptr;
    if (!GetFaceRedirect(face, &source, sourceFace))
        return nullptr;
    if (m_RedirectDepth >= kMaxRedirectDepth) {
        CriticalMsg(cFmtStr("Redirect chain of face %d runs in a circle", face));
        return nullptr;
    }
    return QueryInterfacePtr<ISolidBrush>(source, IID_ISolidBrush);
}

template <class... Args>
HRESULT cSolidBrush::ThroughRedirect(int face, HRESULT (ISolidBrush::*forward)(int, Args...),
                                     HRESULT (IBrushMaterialManager::*own)(int, Args...),
                                     std::type_identity_t<Args>... args) {
    int sourceFace = 0;
    cAutoIPtr<ISolidBrush> target(FollowRedirect(face, &sourceFace));
    if (target != nullptr) {
        cRedirectStep step(m_RedirectDepth);
        (target->*forward)(sourceFace, args...);
    } else {
        (m_pMaterialManager->*own)(face, args...);
    }
    return S_OK;
}

HRESULT cSolidBrush::SetFaceMaterial(int face, int material) {
    return ThroughRedirect(face, &ISolidBrush::SetFaceMaterial, &IBrushMaterialManager::SetMaterial, material);
}

HRESULT cSolidBrush::GetFaceMaterial(int face, int* material) {
    return ThroughRedirect(face, &ISolidBrush::GetFaceMaterial, &IBrushMaterialManager::GetMaterial, material);
}

HRESULT cSolidBrush::SetFaceAttribs(int face, const sBrushMaterialAttribs* attribs) {
    return ThroughRedirect(face, &ISolidBrush::SetFaceAttribs, &IBrushMaterialManager::SetAttribs, attribs);
}

HRESULT cSolidBrush::GetFaceAttribs(int face, sBrushMaterialAttribs* attribs) {
    return ThroughRedirect(face, &ISolidBrush::GetFaceAttribs, &IBrushMaterialManager::GetAttribs, attribs);
}

IBrushMaterialManager* cSolidBrush::GetMaterialManager() {
    if (m_pMaterialManager != nullptr)
        m_pMaterialManager->AddRef();
    return m_pMaterialManager;
}

HRESULT cSolidBrush::SetFaceRedirect(int face, IEditBrush* source, int sourceFace) {
    if (face < 0) {
        CriticalMsg(cFmtStr("Attempt to redirect nonexistant face %d", face));
        return E_FAIL;
    }
    if (m_Redirects.Size() < static_cast<unsigned>(face) + 1)
        m_Redirects.SetSize(static_cast<unsigned>(face) + 1);
    sRedirectMat& entry = m_Redirects[face];
    if (source != nullptr)
        source->AddRef();
    if (entry.pBrush != nullptr)
        entry.pBrush->Release();
    entry.pBrush = source;
    entry.face = sourceFace;
    return S_OK;
}

HRESULT cSolidBrush::ClearFaceRedirect(int face) {
    if (face < 0 || static_cast<unsigned>(face) >= m_Redirects.Size())
        return S_FALSE;
    int material = kDefaultFaceMaterial;
    sBrushMaterialAttribs attribs = kDefaultFaceAttribs;
    GetFaceMaterial(face, &material);
    GetFaceAttribs(face, &attribs);
    m_pMaterialManager->SetMaterial(face, material);
    m_pMaterialManager->SetAttribs(face, &attribs);
    // The sink calls above may have changed the list.
    if (static_cast<unsigned>(face) < m_Redirects.Size()) {
        sRedirectMat& entry = m_Redirects[face];
        if (entry.pBrush != nullptr)
            entry.pBrush->Release();
        entry.pBrush = nullptr;
    }
    while (m_Redirects.Size() > 0 && m_Redirects[m_Redirects.Size() - 1].pBrush == nullptr)
        m_Redirects.SetSize(m_Redirects.Size() - 1);
    return S_OK;
}

int cSolidBrush::GetFaceRedirect(int face, IEditBrush** source, int* sourceFace) {
    if (face < 0 || static_cast<unsigned>(face) >= m_Redirects.Size() || m_Redirects[face].pBrush == nullptr)
        return 0;
    *source = m_Redirects[face].pBrush;
    *sourceFace = m_Redirects[face].face;
    return 1;
}

// Every face that shows the source's face is refreshed (several may: the
// pieces of one face of a cut brush), the highest first.
HRESULT cSolidBrush::OnRedirectSourceChange(IEditBrush* source, int sourceFace) {
    HRESULT hr = S_FALSE;
    for (unsigned i = m_Redirects.Size(); i-- > 0;) {
        // The refresh may change the list: each entry is looked at anew.
        if (i >= m_Redirects.Size() || m_Redirects[i].pBrush != source || m_Redirects[i].face != sourceFace)
            continue;
        const int face = static_cast<int>(i);
        if (!HasFlag(this, kBF_SubResult) || !StoreVisibleAsOwn(face))
            RefreshFace(face);
        hr = S_OK;
    }
    return hr;
}

// A fragment keeps the copy of its source's faces that it was cut with: it
// follows the source, so that the fragment is the same as one cut now (the
// copy shows again if the redirect is ever cleared). The manager's sink calls
// refresh the face; false when the copy was up to date.
bool cSolidBrush::StoreVisibleAsOwn(int face) {
    if (m_pMaterialManager->FaceExists(face) == 0)
        return false;
    int visible = kDefaultFaceMaterial, own = kDefaultFaceMaterial;
    sBrushMaterialAttribs visibleAttribs = kDefaultFaceAttribs, ownAttribs = kDefaultFaceAttribs;
    GetFaceMaterial(face, &visible);
    GetFaceAttribs(face, &visibleAttribs);
    m_pMaterialManager->GetMaterial(face, &own);
    m_pMaterialManager->GetAttribs(face, &ownAttribs);
    bool stored = false;
    if (own != visible) {
        m_pMaterialManager->SetMaterial(face, visible);
        stored = true;
    }
    if (std::memcmp(&ownAttribs, &visibleAttribs, sizeof visibleAttribs) != 0) {
        m_pMaterialManager->SetAttribs(face, &visibleAttribs);
        stored = true;
    }
    return stored;
}

void cSolidBrush::ReleaseRedirects() {
    for (unsigned i = 0; i < m_Redirects.Size(); ++i) {
        if (m_Redirects[i].pBrush != nullptr) {
            m_Redirects[i].pBrush->Release();
            m_Redirects[i].pBrush = nullptr;
        }
    }
}

void cSolidBrush::DropUnloaded() {
    ReleaseRedirects();
    m_Redirects.SetSize(0);
}

void cSolidBrush::ForgetFaceMaterials() {
    ReleaseRedirects();
    m_Redirects.SetSize(0);
    static_cast<cBrushMaterialManager*>(m_pMaterialManager)->ClearAll();
}

HRESULT cSolidBrush::MaterialChanged(int face) {
    RefreshFace(face);
    return S_OK;
}

HRESULT cSolidBrush::AttribsChanged(int face) {
    RefreshFace(face);
    return S_OK;
}

// --- copying ------------------------------------------------------------------

HRESULT cSolidBrush::CopyFrom(IEditBrush* source) {
    const HRESULT hr = cEditFaceBrush::CopyFrom(source);
    if (FAILED(hr))
        return hr;
    m_pEditorWR->LockBrushNotifications();
    cAutoIPtr<ISolidBrush> solid(QueryInterfacePtr<ISolidBrush>(source, IID_ISolidBrush));
    if (solid != nullptr) {
        // The copy's faces are the source's alone: none of the primitive it
        // started as (or of an earlier copy) stays behind.
        ForgetFaceMaterials();
        CopyFaceLooks(solid, GetNumFaces());
    }
    m_pEditorWR->UnlockBrushNotifications();
    return S_OK;
}

void cSolidBrush::CopyFaceLooks(ISolidBrush* source, int count) {
    for (int face = 0; face < count; ++face) {
        if (!m_pMaterialManager->FaceExists(face))
            m_pMaterialManager->CreateFace(face);
        int material = kDefaultFaceMaterial;
        sBrushMaterialAttribs attribs = kDefaultFaceAttribs;
        source->GetFaceMaterial(face, &material);
        source->GetFaceAttribs(face, &attribs);
        m_pMaterialManager->SetMaterial(face, material);
        m_pMaterialManager->SetAttribs(face, &attribs);
        IEditBrush* redirectSource = nullptr;
        int redirectFace = 0;
        if (source->GetFaceRedirect(face, &redirectSource, &redirectFace))
            SetFaceRedirect(face, redirectSource, redirectFace);
    }
}

// --- the record -------------------------------------------------------------------

int32_t cSolidBrush::OwnedHeapBytes() const {
    const auto* materials = static_cast<const cBrushMaterialManager*>(m_pMaterialManager);
    return cEditFaceBrush::OwnedHeapBytes() + UndoHeapBytes(m_FaceMappings.BlockBytes()) +
           UndoHeapBytes(m_FaceTriangleSets.BlockBytes()) + UndoHeapBytes(m_Redirects.BlockBytes()) +
           (materials != nullptr ? materials->HeapBytes() : 0) +
           (m_pMaterialSinkRelay != nullptr ? UndoHeapBytes(sizeof(cBrushMaterialSinkRelay)) : 0);
}

HRESULT cSolidBrush::WriteWithFlags(INxStream* stream, int32_t flags) {
    const eSolidType now = std::exchange(m_SolidType, SolidTypeOfFlags(flags));
    const HRESULT hr = cEditFaceBrush::WriteWithFlags(stream, flags);
    m_SolidType = now;
    return hr;
}

HRESULT cSolidBrush::Write(INxStream* stream) {
    HRESULT hr = cEditFaceBrush::Write(stream);
    if (FAILED(hr))
        return hr;
    hr = m_pMaterialManager->Write(stream);
    bool ok = SUCCEEDED(hr) && NxWriteInt32(stream, m_SolidType) &&
              NxWriteInt32(stream, static_cast<int32_t>(m_Redirects.Size()));
    for (unsigned i = 0; ok && i < m_Redirects.Size(); ++i)
        ok = SUCCEEDED(m_pEditorWR->WriteBrushPtr(stream, m_Redirects[i].pBrush)) &&
             NxWriteInt32(stream, m_Redirects[i].face);
    return ok ? S_OK : E_FAIL;
}

// Each part is checked before it is taken, so that a damaged record leaves
// the parts that follow the damage as they were.
HRESULT cSolidBrush::Read(INxStream* stream, int32_t version) {
    cRecordReader in(stream);
    return ReadRecord(in, version);
}

HRESULT cSolidBrush::ReadRecord(cRecordReader& in, int32_t version) {
    HRESULT hr = ReadVertexRecord(in, version);
    if (FAILED(hr))
        return hr;
    if (version >= kMaterialBlockVersion) {
        // The brush's faces look as the record says, and nothing else of what
        // the brush had before (its start primitive's faces, or an earlier
        // state's) stays.
        auto* materials = static_cast<cBrushMaterialManager*>(m_pMaterialManager);
        hr = materials->ReadWhole(in);
        if (FAILED(hr))
            return hr;
        // Every face the record holds is dressed.
        if (const int face = materials->FirstIncompleteFace(GetNumFaces()); face >= 0) {
            CriticalMsg(cFmtStr("Solid brush record is damaged: face %d has no material or attributes", face));
            return E_FAIL;
        }
    }
    // The stored type is only what the flags made it: the brush takes the
    // type its flags make, whatever the record says (or, before it stored
    // one, leaves out), so that it is drawn by what it is.
    if (version >= kSolidTypeVersion) {
        int32_t type = 0;
        if (!in.Int32(&type) || !IsValidSolidType(type)) {
            CriticalMsg("Solid brush record is damaged: bad solid type");
            return E_FAIL;
        }
    }
    if (version >= kRedirectVersion) {
        int32_t count = 0;
        if (!in.Int32(&count) || count < 0) {
            CriticalMsg("Solid brush record is damaged: bad redirect count");
            return E_FAIL;
        }
        // Each entry names a brush, which the world looks up as it reads.
        INxStream* stream = count > 0 ? in.Stream() : nullptr;
        cDynZeroArray<sRedirectMat> redirects;
        bool ok = true;
        for (int32_t i = 0; ok && i < count; ++i) {
            sRedirectMat entry = {nullptr, 0};
            ok = SUCCEEDED(m_pEditorWR->ReadBrushPtr(stream, &entry.pBrush)) && NxReadInt32(stream, &entry.face);
            if (ok)
                redirects.Append(entry);
            else if (entry.pBrush != nullptr)
                entry.pBrush->Release();
        }
        if (!ok) {
            for (unsigned i = 0; i < redirects.Size(); ++i)
                if (redirects[i].pBrush != nullptr)
                    redirects[i].pBrush->Release();
            CriticalMsg("Solid brush record is damaged: the redirect list is cut short");
            return E_FAIL;
        }
        ReleaseRedirects();
        m_Redirects.SetSize(0);
        for (unsigned i = 0; i < redirects.Size(); ++i)
            m_Redirects.Append(redirects[i]);
    }
    // Nothing is left for the CSG to do for a brush read: its saved
    // fragments are its results, and its next change marks it again. A
    // subtraction or hollow brush is never cut (a hollow brush's walls are).
    m_Flags &= ~kBF_CSGChanged;
    if ((m_Flags & (kBF_Subtraction | kBF_Hollow)) != 0)
        m_Flags &= ~kBF_HasSubResults;
    m_SolidType = SolidTypeOfFlags(m_Flags);
    return S_OK;
}
