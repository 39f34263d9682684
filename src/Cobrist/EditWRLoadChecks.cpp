// What the brushes of a staged load must agree on beyond their own records:
// a record read alone cannot tell whether the cell it names is another
// brush's, nor whether the face it shows is there. And what the CSG made of
// them, whatever kind of brush read them.
#include <unordered_set>

#include "Cobrist/EditWR.h"
#include "Cobrist/ifbrush.h"
#include "Cobrist/iqmxbrush.h"
#include "Cobrist/isolid.h"
#include "comtools/apis/ipointer.h"
#include "quillon/critmsg.h"

// A staged Qmx brush names a cell only in edit space 0, and no other brush
// names the same: a brush removes the cell it owns with its next change.
bool cEditorWR::CheckStagedCells() {
    std::unordered_set<int32_t> named;
    for (unsigned i = 0; i < m_Stage.brushes.Size(); ++i) {
        cEditBrush* brush = m_Stage.brushes[i];
        cAutoIPtr<IQmxBrush> qmx(QueryInterfacePtr<IQmxBrush>(brush, IID_IQmxBrush));
        int32_t cell = -1;
        if (qmx == nullptr || FAILED(qmx->GetCellID(&cell)))
            continue;
        const bool fresh = named.insert(cell).second;
        if (!fresh || brush->GetEditSpaceID() != 0) {
            CriticalMsg(cFmtStr("World record is damaged: brush %d names cell %d, which %s", brush->GetID(), cell,
                                fresh ? "only a brush of edit space 0 may have" : "another brush names"));
            return false;
        }
    }
    return true;
}

// A staged face that shows another shows a face its source has: every read
// of the face's looks would otherwise raise a message. (A record names only
// brushes read before it, or of the world already, so the faces it leads to
// cannot run in a circle.)
bool cEditorWR::CheckStagedRedirects() {
    for (unsigned i = 0; i < m_Stage.brushes.Size(); ++i) {
        cEditBrush* brush = m_Stage.brushes[i];
        if (!brush->MayRedirectFaces())
            continue;
        cAutoIPtr<ISolidBrush> solid(QueryInterfacePtr<ISolidBrush>(brush, IID_ISolidBrush));
        cAutoIPtr<IEditFaceBrush> faces(QueryInterfacePtr<IEditFaceBrush>(brush, IID_IEditFaceBrush));
        if (solid == nullptr || faces == nullptr)
            continue;
        for (int face = 0; face < faces->GetNumFaces(); ++face) {
            IEditBrush* source = nullptr;
            int sourceFace = 0;
            if (!solid->GetFaceRedirect(face, &source, &sourceFace))
                continue;
            cAutoIPtr<IEditFaceBrush> sourceFaces(QueryInterfacePtr<IEditFaceBrush>(source, IID_IEditFaceBrush));
            if (sourceFaces != nullptr && (sourceFace < 0 || sourceFace >= sourceFaces->GetNumFaces())) {
                CriticalMsg(
                    cFmtStr("Solid brush record is damaged: face %d of brush %d shows face %d of brush %d, "
                            "which it does not have",
                            face, brush->GetID(), sourceFace, source->GetID()));
                return false;
            }
        }
    }
    return true;
}

// A fragment or a wall is a piece of solid the CSG made: never a subtraction
// or a hollow brush, which would cut or make walls of their own that the CSG
// destroys with them.
bool cEditorWR::CheckStagedResults() {
    for (unsigned i = 0; i < m_Stage.brushes.Size(); ++i) {
        cEditBrush* brush = m_Stage.brushes[i];
        const int32_t flags = brush->GetFlags();
        if ((flags & (kBF_SubResult | kBF_HollowResult)) != 0 && (flags & (kBF_Subtraction | kBF_Hollow)) != 0) {
            CriticalMsg(
                cFmtStr("World record is damaged: brush %d is made by the CSG, and yet a subtraction or "
                        "hollow brush",
                        brush->GetID()));
            return false;
        }
    }
    return true;
}

bool cEditorWR::StagedChecksLookAt(cEditBrush* brush) {
    const int32_t flags = brush->GetFlags();
    return brush->GetType() != kEBT_Solid || brush->GetGroupID() != kNoGroup || (flags & kBF_Grouped) != 0 ||
           brush->MayRedirectFaces() ||
           ((flags & (kBF_SubResult | kBF_HollowResult)) != 0 && (flags & (kBF_Subtraction | kBF_Hollow)) != 0);
}
