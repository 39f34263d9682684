#include "Cobrist/BrushQmx.h"

#include <algorithm>
#include <cmath>

#include "Cobrist/EditSpace.h"
#include "Cobrist/ibrushcsg.h"
#include "Cobrist/ieditwr.h"
#include "Cobrist/iedspace.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/vecinl.h"
#include "qmx/conwr.h"
#include "quillon/critmsg.h"
#include "renderer/rendworld.h"

namespace {

constexpr int32_t kRemoveBits = kBM_Destroy | kBM_Geometry;
constexpr int32_t kConvertBits = kBM_PreCreate | kBM_Geometry;
constexpr int32_t kShowBits = kBM_PreCreate | kBM_Geometry | kBM_Load;
// Convert's argument has no effect; the change handler passes this.
constexpr int32_t kConvertKind = 4;

// The cell service, AddRef'd; raises a message when it is missing.
IConWR* GetCellService() {
    IConWR* service = AppGetObj<IConWR>(IID_IConWR);
    if (service == nullptr)
        CriticalMsg("Qmx brush without a cell service");
    return service;
}

// Cells and portals take only planes whose normal is a unit vector.
constexpr float kUnitNormalTolerance = 1e-3f;

// The plane of a face through the first vertex of its loop, read from
// `vertices`; false for a face without a usable first vertex, and for one
// without a direction (fewer than 3 points or all in a line: its normal is
// zero).
template <class VertexAt>
bool FacePlane(const sBrushFace& face, int numVertices, VertexAt vertexAt, sCellPlane* plane) {
    if (face.loop.Size() == 0 || face.loop[0] < 0 || face.loop[0] >= numVertices)
        return false;
    if (std::fabs(MagSq(face.normal) - 1.0f) > kUnitNormalTolerance)
        return false;
    plane->normal = face.normal;
    plane->d = Dot(face.normal, vertexAt(face.loop[0]));
    return true;
}

// The box around a brush's vertices as they are read, along the world axes;
// false for a brush without vertices.
struct sBounds {
    vec3f lo, hi;
};

bool VertexBounds(IEditBrush* brush, cDynClassArray<vec3f>& scratch, sBounds* out) {
    brush->GetVertices(scratch);
    if (scratch.Size() == 0)
        return false;
    out->lo = out->hi = scratch[0u];
    for (unsigned i = 1; i < scratch.Size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            out->lo[k] = std::min(out->lo[k], scratch[i][k]);
            out->hi[k] = std::max(out->hi[k], scratch[i][k]);
        }
    }
    return true;
}

// Brushes whose boxes do not overlap with some depth along every world axis
// share no volume: their intersection is empty, or a sliver that only the
// rounding of the clips makes, and is not tried.
bool ShareNoVolume(const sBounds& a, const sBounds& b) {
    for (int k = 0; k < 3; ++k)
        if (a.lo[k] >= b.hi[k] || b.lo[k] >= a.hi[k])
            return true;
    return false;
}

// Renderer world of edit space 0 (borrowed), or NULL.
IRendWorld* AccessSpace0RendererWorld() {
    cAutoIPtr<IEditorWR> wr(AppGetObj<IEditorWR>(IID_IEditorWR));
    if (wr == nullptr)
        return nullptr;
    cAutoIPtr<IEditSpace> space(wr->GetEditSpace(0));
    return space == nullptr ? nullptr : space->AccessRendererWorld();
}

}  // namespace

cQmxBrush::cQmxBrush() { SetType(kEBT_Qmx); }

HRESULT cQmxBrush::GetCellID(int32_t* out) {
    if (m_CellID == -1)
        return E_FAIL;
    *out = m_CellID;
    return S_OK;
}

void cQmxBrush::OnModify(int32_t bits) {
    // A flag that starts or stops snapping (joining or leaving a group)
    // changes the face planes that bound the cell: a change of geometry.
    if ((bits & kBM_Flag) != 0 && SnapStateChanged())
        bits |= kBM_Geometry;
    cEditFaceBrush::OnModify(bits);
    if (m_EditSpace != 0)
        return;
    IRendWorld* rendWorld = AccessSpace0RendererWorld();

    if ((bits & kRemoveBits) != 0) {
        // The cell ID stays until Convert replaces it.
        if (m_OwnsLiveCell) {
            cAutoIPtr<IConWR> service(GetCellService());
            if (service != nullptr) {
                cAutoIPtr<IConCell> cell(service->GetCell(m_CellID));
                service->RemoveCell(cell);
            }
            m_OwnsLiveCell = false;
        }
        if (m_RendHandle != -1 && rendWorld != nullptr) {
            rendWorld->HideBrush(m_RendHandle);
            m_RendHandle = -1;
        }
    }
    // A brush whose faces bound no solid bounds no cell either (it would
    // have as few as 0 or 2 planes), and is not shown. It names no cell: the
    // ID of the one it had goes to other cells.
    if ((bits & (kConvertBits | kShowBits)) == 0)
        return;
    if (BoundsNoSolid()) {
        if ((bits & kBM_Geometry) != 0)
            m_CellID = -1;
        return;
    }
    if ((bits & kConvertBits) != 0)
        static_cast<IEditBrush*>(this)->Convert(kConvertKind);
    if ((bits & kShowBits) != 0 && rendWorld != nullptr)
        m_RendHandle = rendWorld->ShowBrush(this);
}

HRESULT cQmxBrush::Convert(int32_t) {
    cAutoIPtr<IConWR> service(GetCellService());
    if (service == nullptr)
        return S_OK;

    cAutoIPtr<IConCell> cell(service->CreateCell());
    m_CellID = cell->GetID();
    m_OwnsLiveCell = true;
    const int numVertices = static_cast<int>(m_Vertices.Size());
    auto rawVertex = [this](int i) -> const vec3f& { return m_Vertices[i]; };
    for (unsigned i = 0; i < m_Faces.Size(); ++i) {
        sCellPlane plane;
        if (FacePlane(m_Faces[i], numVertices, rawVertex, &plane))
            cell->AddPlane(&plane);
    }
    service->AddCell(cell);

    // A brush in no edit space has no neighbours to join.
    cAutoIPtr<IEditorWR> wr(AppGetObj<IEditorWR>(IID_IEditorWR));
    cAutoIPtr<IBrushCSG> csg(AppGetObj<IBrushCSG>(IID_IBrushCSG));
    if (wr == nullptr || csg == nullptr)
        return S_OK;
    cAutoIPtr<IEditSpace> space(wr->GetEditSpace(m_EditSpace));
    if (space == nullptr)
        return S_OK;

    IEditBrush* self = this;
    cDynClassArray<vec3f> scratch;
    sBounds bounds;
    const bool hasBounds = VertexBounds(self, scratch, &bounds);
    // The Qmx brushes near this one, from the space's spatial index, in the
    // brush ID order of a walk over the space.
    cDynArray<IEditBrush*> near;
    static_cast<cEditSpace*>(static_cast<IEditSpace*>(space))->FindBrushesNear(GetCenter(), GetRadius(), near);
    for (unsigned n = 0; n < near.Size(); ++n) {
        if (near[n] == self || !BrushMatchesFilter(near[n], kEBT_Qmx, -1, 0))
            continue;
        cAutoIPtr<IEditBrush> other(near[n]);
        near[n]->AddRef();
        // Touching spheres count as overlapping.
        if (DistSq(GetCenter(), other->GetCenter()) > Sq(GetRadius() + other->GetRadius()))
            continue;
        cAutoIPtr<IQmxBrush> otherQmx(QueryInterfacePtr<IQmxBrush>(other, IID_IQmxBrush));
        int32_t otherCellID = -1;
        if (otherQmx == nullptr || FAILED(otherQmx->GetCellID(&otherCellID)))
            continue;
        // Only brushes that may really overlap are intersected: a box's
        // bounding sphere reaches far beyond it along its short sides, and
        // the walls of a level meet their neighbours face to face.
        sBounds otherBounds;
        if (hasBounds && VertexBounds(other, scratch, &otherBounds) && ShareNoVolume(bounds, otherBounds))
            continue;
        // A loaded brush carries the ID of a cell that was not made again.
        cAutoIPtr<IConCell> otherCell(service->GetCell(otherCellID));
        if (otherCell == nullptr)
            continue;
        // The brush of the lower ID first, whichever changed: the portal's
        // planes then follow from the two brushes alone (the clip of one
        // brush by the other need not give the same faces both ways round
        // when a brush is not a valid solid).
        const bool selfFirst = GetID() < other->GetID();
        cAutoIPtr<IEditBrush> inter(csg->Intersect(selfFirst ? self : other.operator IEditBrush*(),
                                                   selfFirst ? other.operator IEditBrush*() : self, kEBT_Solid));
        if (inter == nullptr)
            continue;
        cAutoIPtr<IEditFaceBrush> interFaces(QueryInterfacePtr<IEditFaceBrush>(inter, IID_IEditFaceBrush));
        if (interFaces == nullptr)
            continue;
        cAutoIPtr<IConPortal> portal(service->CreatePortal(cell, otherCell));
        const int interVertices = interFaces->GetNumVertices();
        auto interVertex = [&](int i) -> const vec3f& { return interFaces->GetVertex(i); };
        for (int i = 0; i < interFaces->GetNumFaces(); ++i) {
            sCellPlane plane;
            if (FacePlane(interFaces->GetFace(i), interVertices, interVertex, &plane))
                portal->AddPlane(&plane);
        }
        service->AddPortal(portal);
    }
    return S_OK;
}

HRESULT cQmxBrush::Write(INxStream* stream) {
    const HRESULT hr = cEditFaceBrush::Write(stream);
    if (FAILED(hr))
        return hr;
    NxWriteInt32(stream, m_CellID);
    return S_OK;
}

HRESULT cQmxBrush::Read(INxStream* stream, int32_t version) {
    const HRESULT hr = cEditFaceBrush::Read(stream, version);
    if (FAILED(hr))
        return hr;
    int32_t storedCellID = -1;
    if (!NxReadInt32(stream, &storedCellID)) {
        CriticalMsg("Qmx brush record is cut short");
        return E_FAIL;
    }
    // A record read over a brush that has its cell in the service (undo and
    // redo) leaves the cell to the brush: the geometry change that follows
    // replaces it. Taking the stored ID would orphan the live cell.
    if (m_OwnsLiveCell)
        return S_OK;
    cAutoIPtr<IConWR> service(GetCellService());
    if (service == nullptr)
        return S_OK;
    cAutoIPtr<IIDManager> cellIDs(service->GetCellIDManager());
    const int32_t cellID = cellIDs->MapStoredID(storedCellID);
    cAutoIPtr<IConCell> cell(cellID != -1 && cellIDs->IsLoadedID(cellID) ? service->GetCell(cellID) : nullptr);
    m_CellID = cell != nullptr ? cellID : -1;
    m_OwnsLiveCell = cell != nullptr;
    return S_OK;
}

void cQmxBrush::DropUnloaded() {
    cEditFaceBrush::DropUnloaded();
    if (!m_OwnsLiveCell)
        return;
    cAutoIPtr<IConWR> service(GetCellService());
    if (service != nullptr) {
        cAutoIPtr<IConCell> cell(service->GetCell(m_CellID));
        service->RemoveCell(cell);
    }
    m_OwnsLiveCell = false;
    m_CellID = -1;
}
