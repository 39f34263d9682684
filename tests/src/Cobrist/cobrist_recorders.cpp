/*
 * Turns calls into text entries of one shared log, so a test can compare the order in which sinks
 * and the undo manager were reached. The sinks write to the log on each event and need a non-null
 * one; the undo manager writes only when asked whether it is busy. Packets handed to the manager
 * stay with it, each with a reference on its owner, until it is cleared or destroyed.
 */
#include "cobrist_recorders.h"

#include <cstdio>

std::string cEventLog::Entry(const std::string& who, int32_t id, int32_t bits) {
    char text[64];
    // The cast prints negative bits as their 32-bit pattern: who "a", ID 3 and bits -1 give "a 3
    // 0xffffffff".
    std::snprintf(text, sizeof(text), " %d 0x%x", id, static_cast<unsigned>(bits));
    return who + text;
}

void cEventLog::Add(const std::string& who, int32_t id, int32_t bits) { m_Entries.push_back(Entry(who, id, bits)); }

HRESULT cRecordingSink::OnWREdit(int32_t event) {
    char text[32];
    std::snprintf(text, sizeof(text), " wr 0x%x", static_cast<unsigned>(event));
    m_pLog->AddText(m_Who + text);
    return S_OK;
}

HRESULT cRecordingSink::OnBrushEdit(IEditBrush* brush, int32_t bits) {
    m_pLog->Add(m_Who, brush->GetID(), bits);
    return S_OK;
}

HRESULT cRecordingSink::OnGroupEdit(IBrushGroup*, int32_t count, IEditBrush**, int32_t kind) {
    char text[48];
    std::snprintf(text, sizeof(text), " group %d 0x%x", count, static_cast<unsigned>(kind));
    m_pLog->AddText(m_Who + text);
    return S_OK;
}

cFakeUndoManager::cFakeUndoManager(cEventLog* log) : cAOM1("Test Undo Manager", 0x8000, nullptr), m_pLog(log) {}

cFakeUndoManager::~cFakeUndoManager() { Clear(); }

HRESULT cFakeUndoManager::Clear() {
    std::vector<sPacket> packets;
    // Emptying the member first keeps the loop valid if an owner's callback adds packets or clears
    // again.
    packets.swap(m_Packets);
    for (const sPacket& p : packets) {
        // The owner disposes of its packet before the reference goes, since that reference may be
        // its last.
        p.owner->OnRelease(p.packet);
        p.owner->Release();
    }
    return S_OK;
}

HRESULT cFakeUndoManager::PreSave() {
    ++m_PreSaves;
    return S_OK;
}

HRESULT cFakeUndoManager::BeginAction(eUndoRedoType) {
    // Tests the depth before raising it: begin, begin, end, end, begin leaves m_Action raised by
    // two, not three.
    if (m_OpenActions++ == 0)
        ++m_Action;
    return S_OK;
}

HRESULT cFakeUndoManager::EndAction(eUndoRedoType) {
    --m_OpenActions;
    return S_OK;
}

HRESULT cFakeUndoManager::AddPacket(eUndoRedoType list, IUndoRedoNotify* owner, void* packet) {
    // A packet outside an action is counted but still kept.
    if (m_OpenActions <= 0)
        ++m_PacketsOutside;
    owner->AddRef();
    m_Packets.push_back({list, owner, packet});
    return S_OK;
}

BOOL cFakeUndoManager::IsBusy() {
    if (m_pLog != nullptr)
        m_pLog->AddText("undo");
    return m_Busy || m_DerivedDepth > 0 ? TRUE : FALSE;
}

cFakeUndoManager* RegisterFakeUndoManager(cEventLog* log) {
    auto* manager = new cFakeUndoManager(log);
    // Gives back the creation reference, so the manager lives no longer than its other holders.
    manager->Release();
    return manager;
}
