// The part of the world check that compares the cell service's cells and
// portals, and the shown Qmx brushes, with the Qmx brushes of edit space 0.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "Cobrist/VBrushConv.h"
#include "Cobrist/ifbrush.h"
#include "Cobrist/iqmxbrush.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/vecinl.h"
#include "qmx/conwr.h"
#include "quillon/appobj.h"
#include "renderer/rendworld.h"
#include "solid_check.h"
#include "world_check_parts.h"

namespace {

// What a vertex brush keeps to itself: its raw vertices (the snapped ones
// are what the brush shows; a cell is made from the raw ones), and whether
// its faces bound a solid at all (a Qmx brush that bounds none has no cell
// and is not shown).
struct cVertexBrushInside : cEditVertexBrush {
    static const cDynClassArray<vec3f>& RawOf(cEditVertexBrush* brush) {
        return brush->*(&cVertexBrushInside::m_Vertices);
    }
    static bool BoundsASolid(cEditVertexBrush* brush) { return !(brush->*(&cVertexBrushInside::BoundsNoSolid))(); }
};

// The plane of each face with a unit normal, through the first vertex of its
// loop as `vertexAt` gives it, in face order.
template <class VertexAt>
std::vector<sCellPlane> FacePlanes(IEditFaceBrush* faces, int numVertices, VertexAt vertexAt) {
    std::vector<sCellPlane> planes;
    for (int i = 0; i < faces->GetNumFaces(); ++i) {
        const sBrushFace& face = faces->GetFace(i);
        if (face.loop.Size() == 0 || face.loop[0] < 0 || face.loop[0] >= numVertices ||
            std::fabs(MagSq(face.normal) - 1.0f) > 1e-3f)
            continue;
        sCellPlane plane;
        plane.normal = face.normal;
        plane.d = Dot(face.normal, vertexAt(face.loop[0]));
        planes.push_back(plane);
    }
    return planes;
}

// How far the normal of a sliver of a portal may turn from the plane it lies
// on: the rounding of corners a ten-thousandth apart.
constexpr float kSliverNormalSlack = 1e-2f;

bool SamePlane(const sCellPlane& a, const sCellPlane& b, float slack) {
    return Mag(a.normal - b.normal) <= 1e-4f && std::fabs(a.d - b.d) <= slack * (1.0f + std::fabs(a.d));
}

struct sQmx {
    IEditBrush* brush;
    std::vector<sCellPlane> raw;      // the planes its cell must have
    std::vector<sCellPlane> snapped;  // the planes it shows
    cRefSolid solid;
    sRefBox box;
};

class cCellCheck {
public:
    cCellCheck(const sWorldView& view, cWorldFaults& faults) : m_View(view), m_Faults(faults) {}

    void Run() {
        m_Faults.Kind("cells");
        cAutoIPtr<IConWR> service(AppGetObj<IConWR>(IID_IConWR));
        if (service == nullptr)
            return;
        ReadBrushes();
        CheckRenderer();
        CheckNamedCells(service);
        for (const int32_t id : CellsInService())
            CheckCell(service, id);
        CheckPortals(service);
    }

private:
    void ReadBrushes() {
        for (IEditBrush* brush : m_View.held.at(0)) {
            if (brush->GetType() != kEBT_Qmx)
                continue;
            cAutoIPtr<IEditFaceBrush> faces(QueryInterfacePtr<IEditFaceBrush>(brush, IID_IEditFaceBrush));
            cAutoIPtr<IQmxBrush> qmx(QueryInterfacePtr<IQmxBrush>(brush, IID_IQmxBrush));
            auto* vertices = dynamic_cast<cEditVertexBrush*>(brush);
            const cDynClassArray<vec3f>& raw = cVertexBrushInside::RawOf(vertices);
            if (cVertexBrushInside::BoundsASolid(vertices))
                ++m_Shown;
            sQmx entry{brush,
                       FacePlanes(faces, static_cast<int>(raw.Size()), [&](int i) { return raw[i]; }),
                       FacePlanes(faces, faces->GetNumVertices(), [&](int i) { return faces->GetVertex(i); }),
                       RefSolidOf(faces),
                       {}};
            entry.box = RefBoxOf(entry.solid);
            int32_t cell = -1;
            if (SUCCEEDED(qmx->GetCellID(&cell)))
                m_Naming[cell].push_back(m_Brushes.size());
            m_Brushes.push_back(std::move(entry));
        }
    }

    // Edit space 0 shows each of its Qmx brushes that bound a solid once.
    void CheckRenderer() {
        IRendWorld* world = m_View.wr->AccessEditSpace(0)->AccessRendererWorld();
        if (world != nullptr && world->GetNumShownBrushes() != m_Shown)
            m_Faults.Add() << "the renderer world of space 0 shows " << world->GetNumShownBrushes() << " brushes for "
                           << m_Shown << " Qmx brushes that bound a solid";
    }

    // A cell that a Qmx brush names is in the service, and no other brush
    // names it: a brush removes the cell it names with its next change, and
    // portals join the cells their brushes name.
    void CheckNamedCells(IConWR* service) {
        for (const auto& [id, brushes] : m_Naming) {
            cAutoIPtr<IConCell> cell(service->GetCell(id));
            if (cell == nullptr)
                m_Faults.Add() << BrushName(m_Brushes[brushes.front()].brush) << " names cell " << id
                               << ", which the cell service does not hold";
            if (brushes.size() > 1)
                m_Faults.Add() << BrushName(m_Brushes[brushes[0]].brush) << " and " << brushes.size() - 1
                               << " more brushes name cell " << id;
        }
    }

    // A cell of this world belongs to a Qmx brush that names it and whose raw
    // face planes bound it.
    void CheckCell(IConWR* service, int32_t id) {
        const auto naming = m_Naming.find(id);
        if (naming == m_Naming.end()) {
            m_Faults.Add() << "cell " << id << " belongs to no Qmx brush of space 0";
            return;
        }
        cAutoIPtr<IConCell> cell(service->GetCell(id));
        std::vector<sCellPlane> planes;
        for (int32_t i = 0; i < cell->GetNumPlanes(); ++i)
            planes.push_back(*cell->GetPlane(i));
        for (const size_t b : naming->second) {
            const std::vector<sCellPlane>& expected = m_Brushes[b].raw;
            bool same = planes.size() == expected.size();
            for (size_t i = 0; same && i < planes.size(); ++i)
                same = SamePlane(planes[i], expected[i], 1e-5f);
            if (same) {
                m_Owner[id] = b;
                return;
            }
        }
        m_Faults.Add() << "cell " << id << " (" << planes.size() << " planes) is not bounded by the faces of "
                       << BrushName(m_Brushes[naming->second.front()].brush) << ", which names it";
    }

    // Whether a plane of the portal between a and b lies on a face plane of
    // either. The portal's face there may be a sliver too narrow to give its
    // normal to within the rounding of its corners (the normal is the face's
    // own, taken from them); its plane is then taken for the brush's when the
    // corners of the brushes' intersection that lie on the brush's plane lie
    // on it too. It may also be the plane of a piece of a bent face.
    bool OnPlanesOf(const sCellPlane& plane, const sQmx& a, const sQmx& b, std::optional<cRefSolid>& shared) {
        for (const sQmx* q : {&a, &b})
            for (const auto* list : {&q->raw, &q->snapped})
                for (const sCellPlane& p : *list)
                    if (SamePlane(plane, p, 1e-3f))
                        return true;
        if (!shared)
            shared = ClipRefSolid(a.solid, RefPlanesOf(b.solid));
        for (const sQmx* q : {&a, &b})
            for (const auto* list : {&q->raw, &q->snapped})
                for (const sCellPlane& p : *list)
                    if (Mag(plane.normal - p.normal) <= kSliverNormalSlack && SameAtCorners(*shared, p, plane))
                        return true;
        return OnBentFace(plane, a) || OnBentFace(plane, b);
    }

    static double LargestCoordinate(const sRefBox& box) {
        return std::max({std::fabs(box.lo.x), std::fabs(box.lo.y), std::fabs(box.lo.z), std::fabs(box.hi.x),
                         std::fabs(box.hi.y), std::fabs(box.hi.z)});
    }

    // Whether the plane lies on a bent face of the brush: the brush database
    // lets a face's corners lie off its plane (by up to 0.05), and the plane
    // of a piece of such a face, which the brushes' intersection gives the
    // portal, leans from the face's own. The plane is taken for the face's
    // when it keeps every corner of the face within three times the face's
    // bend (how far apart its corners lie along its normal).
    static bool OnBentFace(const sCellPlane& plane, const sQmx& q) {
        cAutoIPtr<IEditFaceBrush> faces(QueryInterfacePtr<IEditFaceBrush>(q.brush, IID_IEditFaceBrush));
        const double slack = 1e-5 * std::max(1.0, LargestCoordinate(q.box));
        for (int i = 0; i < faces->GetNumFaces(); ++i) {
            const sVec3f& normal = faces->GetFace(i).normal;
            double lowest = std::numeric_limits<double>::infinity(), highest = -lowest, farthest = 0;
            for (const sDPoint& corner : q.solid[static_cast<size_t>(i)]) {
                const double along =
                    double{normal.x} * corner.x + double{normal.y} * corner.y + double{normal.z} * corner.z;
                lowest = std::min(lowest, along);
                highest = std::max(highest, along);
                farthest = std::max(farthest, std::fabs(SideOf(plane, corner)));
            }
            const double bend = highest - lowest;
            if (bend > slack && farthest <= 3 * bend + slack)
                return true;
        }
        return false;
    }

    static double SideOf(const sCellPlane& plane, const sDPoint& point) {
        return double{plane.normal.x} * point.x + double{plane.normal.y} * point.y + double{plane.normal.z} * point.z -
               double{plane.d};
    }

    // Whether the corners of the solid on `face` (at least three) all lie on
    // `plane`, each to within a hundred-thousandth of the solid's size.
    static bool SameAtCorners(const cRefSolid& solid, const sCellPlane& face, const sCellPlane& plane) {
        const double slack = 1e-5 * std::max(1.0, LargestCoordinate(RefBoxOf(solid)));
        int corners = 0;
        for (const std::vector<sDPoint>& polygon : solid)
            for (const sDPoint& corner : polygon) {
                if (std::fabs(SideOf(face, corner)) > slack)
                    continue;
                if (std::fabs(SideOf(plane, corner)) > slack)
                    return false;
                ++corners;
            }
        return corners >= 3;
    }

    // Whether the part two brushes share is no more than the rounding of
    // their contact: thinner than half the cut's on-plane allowance (4e-6 of
    // the largest coordinate). A tiny volume alone does not tell: a corner
    // that reaches a thousandth into the other brush shares a ten-billionth
    // of its volume.
    static bool OnlyTouching(const cRefSolid& common) {
        return common.empty() || RefThickness(common) <= 2e-6 * LargestCoordinate(RefBoxOf(common));
    }

    // Two brushes that own cells and share volume are joined by one portal on
    // their planes; brushes that do not are joined by none.
    void CheckPortals(IConWR* service) {
        std::map<std::pair<size_t, size_t>, int> joined;
        for (int32_t i = 0; i < service->GetNumPortals(); ++i) {
            IConPortal* portal = service->AccessPortal(i);
            const int32_t a = portal->GetCellID(0), b = portal->GetCellID(1);
            if (a == b) {
                m_Faults.Add() << "a portal joins cell " << a << " to itself";
                continue;
            }
            const auto ownerA = m_Owner.find(a), ownerB = m_Owner.find(b);
            if (ownerA == m_Owner.end() || ownerB == m_Owner.end())
                continue;  // the cell's own fault is told
            const sQmx& qa = m_Brushes[ownerA->second];
            const sQmx& qb = m_Brushes[ownerB->second];
            ++joined[std::minmax(ownerA->second, ownerB->second)];
            // The intersection of brushes that are no convex solids has no
            // planes to go by.
            if (m_View.Has(kBF_InvalidGeom, qa.brush) || m_View.Has(kBF_InvalidGeom, qb.brush))
                continue;
            std::optional<cRefSolid> shared;
            for (int32_t p = 0; p < portal->GetNumPlanes(); ++p)
                if (!OnPlanesOf(*portal->GetPlane(p), qa, qb, shared)) {
                    m_Faults.Add() << "the portal between " << BrushName(qa.brush) << " and " << BrushName(qb.brush)
                                   << " has a plane that is a face of neither";
                    break;
                }
        }
        std::vector<size_t> owners;
        for (const auto& [cell, owner] : m_Owner)
            owners.push_back(owner);
        for (size_t i = 0; i < owners.size(); ++i)
            for (size_t j = i + 1; j < owners.size(); ++j) {
                const std::pair<size_t, size_t> pair = std::minmax(owners[i], owners[j]);
                const int portals = joined.count(pair) != 0 ? joined[pair] : 0;
                const sQmx& a = m_Brushes[pair.first];
                const sQmx& b = m_Brushes[pair.second];
                const cRefSolid common =
                    RefBoxesOverlap(a.box, b.box) ? ClipRefSolid(a.solid, RefPlanesOf(b.solid)) : cRefSolid();
                const double shared = RefVolume(common);
                // Brushes that are no convex solids are joined as their
                // intersection, which nothing fixes, turns out.
                const double least = std::min(RefVolume(a.solid), RefVolume(b.solid));
                const bool judged =
                    least > 0 && !m_View.Has(kBF_InvalidGeom, a.brush) && !m_View.Has(kBF_InvalidGeom, b.brush);
                const int expected = !judged                                          ? std::min(portals, 1)
                                     : shared > 1e-3 * least                          ? 1
                                     : shared <= 1e-9 * least && OnlyTouching(common) ? 0
                                                                                      : std::min(portals, 1);
                if (portals != expected)
                    m_Faults.Add() << portals << " portals join " << BrushName(a.brush) << " and " << BrushName(b.brush)
                                   << ", which share " << shared << " of volume";
            }
    }

    const sWorldView& m_View;
    cWorldFaults& m_Faults;
    std::vector<sQmx> m_Brushes;
    int32_t m_Shown = 0;                              // the Qmx brushes that bound a solid
    std::map<int32_t, std::vector<size_t>> m_Naming;  // cell ID -> the brushes naming it
    std::map<int32_t, size_t> m_Owner;                // cell ID -> the brush it is made from
};

}  // namespace

void CheckCells(const sWorldView& view, cWorldFaults& faults) { cCellCheck(view, faults).Run(); }
