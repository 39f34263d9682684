// The world representation's change notifications: the order undo recorder,
// brush handler, major-geometry derivation, sinks; the notify lock with its
// queue and the major-geometry lock with its deferred list.
#include "Cobrist/EditSpace.h"
#include "Cobrist/EditWR.h"
#include "Cobrist/EditWRUndo.h"
#include "quillon/critmsg.h"

namespace {

// Changes that make the world representation send the brush a major-geometry
// change.
constexpr int32_t kDerivesMajorGeom = kBM_Create | kBM_Geometry | kBM_Flag | kBM_PreDestroy;
// Changes that are dropped when the same brush and bits stand anywhere in the
// queue; any other change is compared with the last entry only.
constexpr int32_t kQueueAnywhereBits =
    kBM_Geometry | kBM_Material | kBM_Flag | kBM_PreGeometry | kBM_PreMaterial | kBM_PreFlag;
// Changes that may not happen while notifications are held.
constexpr int32_t kRefusedWhileLocked = kBM_Create | kBM_PreDestroy;

}  // namespace

IEditorWRSink* cEditorWR::UndoSink() { return static_cast<IEditorWRSink*>(m_pUndo); }

HRESULT cEditorWR::NotifyBrushEdit(IEditBrush* brush, int32_t bits) {
    // The overlap searches that the change may start find the brush where it
    // is now.
    if (cEditSpace* space = EditSpaceOf(brush->GetEditSpaceID()))
        space->OnBrushChange(brush);
    if ((bits & kDerivesMajorGeom) != 0) {
        if (m_MajorGeomLockCount > 0) {
            bool deferred = false;
            for (unsigned i = 0; i < m_MajorGeomBrushes.Size() && !deferred; ++i)
                deferred = m_MajorGeomBrushes[i] == brush;
            if (!deferred) {
                brush->AddRef();
                m_MajorGeomBrushes.Append(brush);
            }
        } else {
            brush->NotifyChange(kBM_MajorGeom);
        }
    }
    tCTConnectIter iter;
    for (IEditorWRSink* sink = m_Sinks.GetFirst(&iter); sink != nullptr; sink = m_Sinks.GetNext(&iter))
        sink->OnBrushEdit(brush, bits);
    return S_OK;
}

HRESULT cEditorWR::NotifyGroupEdit(IBrushGroup* group, int32_t count, IEditBrush** brushes, int32_t kind) {
    UndoSink()->OnGroupEdit(group, count, brushes, kind);
    tCTConnectIter iter;
    for (IEditorWRSink* sink = m_Sinks.GetFirst(&iter); sink != nullptr; sink = m_Sinks.GetNext(&iter))
        sink->OnGroupEdit(group, count, brushes, kind);
    return S_OK;
}

HRESULT cEditorWR::NotifyUndoRedoEdit(IEditBrush* brush, int32_t bits) {
    UndoSink()->OnBrushEdit(brush, bits);
    return S_OK;
}

HRESULT cEditorWR::NotifyWREdit(int32_t event) {
    UndoSink()->OnWREdit(event);
    tCTConnectIter iter;
    for (IEditorWRSink* sink = m_Sinks.GetFirst(&iter); sink != nullptr; sink = m_Sinks.GetNext(&iter))
        sink->OnWREdit(event);
    return S_OK;
}

HRESULT cEditorWR::LockBrushNotifications() {
    ++m_NotifyLockCount;
    return S_OK;
}

HRESULT cEditorWR::UnlockBrushNotifications() {
    if (m_NotifyLockCount <= 0) {
        CriticalMsg("More brush notify unlocks than locks");
        return E_FAIL;
    }
    --m_NotifyLockCount;
    if (m_NotifyLockCount == 0 && !m_bReplayingQueue) {
        // Entries queued by the replayed notifications are replayed by this
        // same loop.
        m_bReplayingQueue = true;
        while (m_NotifyQueue.Size() > 0) {
            const sNotifyData entry = m_NotifyQueue[0u];
            if (entry.pBrush != nullptr) {
                entry.pBrush->NotifyChange(entry.bits);
                entry.pBrush->Release();
            }
            m_NotifyQueue.DeleteItem(0);
        }
        m_bReplayingQueue = false;
    }
    return S_OK;
}

BOOL cEditorWR::IsBrushNotifyLocked() { return m_NotifyLockCount > 0 ? TRUE : FALSE; }

HRESULT cEditorWR::QueueNotification(IEditBrush* brush, int32_t bits) {
    if (!IsBrushNotifyLocked())
        CriticalMsg("Attempt to queue notification while not notify locked!");
    if ((bits & kQueueAnywhereBits) != 0) {
        for (unsigned i = 0; i < m_NotifyQueue.Size(); ++i)
            if (m_NotifyQueue[i].pBrush == brush && m_NotifyQueue[i].bits == bits)
                return S_FALSE;
    }
    if ((bits & kRefusedWhileLocked) != 0) {
        CriticalMsg("Attempt to create or destroy brush while notify locked!");
        return E_FAIL;
    }
    const unsigned size = m_NotifyQueue.Size();
    if (size > 0 && m_NotifyQueue[size - 1].pBrush == brush && m_NotifyQueue[size - 1].bits == bits)
        return S_FALSE;
    brush->AddRef();
    m_NotifyQueue.Append(sNotifyData{brush, bits});
    return S_OK;
}

HRESULT cEditorWR::LockForMajorGeom() {
    ++m_MajorGeomLockCount;
    return S_OK;
}

HRESULT cEditorWR::UnlockForMajorGeom() {
    --m_MajorGeomLockCount;
    if (m_MajorGeomLockCount == 0 && !m_bReleasingMajorGeom) {
        // Brushes deferred while this loop runs are appended and handled by it.
        m_bReleasingMajorGeom = true;
        for (unsigned i = 0; i < m_MajorGeomBrushes.Size(); ++i) {
            IEditBrush* brush = m_MajorGeomBrushes[i];
            if (brush == nullptr)
                continue;
            brush->NotifyChange(kBM_MajorGeom);
            brush->Release();
            m_MajorGeomBrushes[i] = nullptr;
        }
        m_MajorGeomBrushes.SetSize(0);
        m_bReleasingMajorGeom = false;
    }
    return S_OK;
}

HRESULT cEditorWR::Connect(IEditorWRSink* sink) { return m_Sinks.Connect(sink); }

HRESULT cEditorWR::Disconnect(IEditorWRSink* sink) { return m_Sinks.Disconnect(sink); }
