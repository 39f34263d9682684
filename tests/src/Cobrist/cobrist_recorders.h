// Test doubles that record the order of calls: an event log, a world sink
// and an undo manager that writes into the log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Cobrist/BrushSet.h"
#include "Cobrist/ieditwr.h"
#include "comtools/apis/aggmember.h"
#include "editor/undo.h"

// Entries read "<who> <brush ID> 0x<bits>" (brush changes), "<who> wr
// 0x<event>" (world events) or "<who> group <count> 0x<kind>".
class cEventLog {
public:
    void Add(const std::string& who, int32_t id, int32_t bits);
    void AddText(const std::string& text) { m_Entries.push_back(text); }
    const std::vector<std::string>& Entries() const { return m_Entries; }
    void Clear() { m_Entries.clear(); }

    static std::string Entry(const std::string& who, int32_t id, int32_t bits);

private:
    std::vector<std::string> m_Entries;
};

// A world sink that logs everything it hears as "sink:<name> ...".
class cRecordingSink : public cDefaultEditorWRSink {
public:
    cRecordingSink(const std::string& name, cEventLog* log) : m_Who("sink:" + name), m_pLog(log) {}

    HRESULT OnWREdit(int32_t event) override;
    HRESULT OnBrushEdit(IEditBrush* brush, int32_t bits) override;
    HRESULT OnGroupEdit(IBrushGroup* group, int32_t count, IEditBrush** brushes, int32_t kind) override;

private:
    std::string m_Who;
    cEventLog* m_pLog;
};

// An undo manager that keeps the packets it is given and logs "undo" each
// time the recorder asks whether it is busy, which the recorder does first
// in every one of its handlers.
class cFakeUndoManager : public cAOM1<IUndoManager, &IID_IUndoManager, 1> {
public:
    struct sPacket {
        eUndoRedoType list;
        IUndoRedoNotify* owner;  // reference held
        void* packet;
    };

    explicit cFakeUndoManager(cEventLog* log);
    ~cFakeUndoManager() override;

    HRESULT Clear() override;
    HRESULT BeginDerivedChange() override {
        ++m_DerivedDepth;
        return S_OK;
    }
    HRESULT EndDerivedChange() override {
        --m_DerivedDepth;
        return S_OK;
    }
    HRESULT PreSave() override;
    HRESULT BeginAction(eUndoRedoType list) override;
    HRESULT EndAction(eUndoRedoType list) override;
    HRESULT AddPacket(eUndoRedoType list, IUndoRedoNotify* owner, void* packet) override;
    BOOL IsBusy() override;
    int32_t GetOpenAction(eUndoRedoType) override { return m_OpenActions > 0 ? m_Action : 0; }
    HRESULT Undo() override { return E_NOTIMPL; }
    HRESULT Redo() override { return E_NOTIMPL; }
    BOOL CanUndo() override { return FALSE; }
    BOOL CanRedo() override { return FALSE; }
    int64_t GetHistorySize() override { return 0; }

    std::vector<sPacket> m_Packets;
    bool m_Busy = false;
    int m_DerivedDepth = 0;    // busy inside derived changes, as the editor's manager
    int m_OpenActions = 0;     // BeginAction minus EndAction
    int32_t m_Action = 0;      // counts the outermost BeginAction calls
    int m_PacketsOutside = 0;  // packets added outside any action
    int m_PreSaves = 0;

private:
    cEventLog* m_pLog;
};

// Registers a fake undo manager with the application object; the returned
// pointer is borrowed (the application object holds the manager).
cFakeUndoManager* RegisterFakeUndoManager(cEventLog* log);
