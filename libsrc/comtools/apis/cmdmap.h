// Command maps and command receivers: a static table of command records is
// filed in a global command map, and a global receiver connects the map to
// the command manager. Dispatch finds a record by name and runs its handler,
// or lets the core library set the variable of a variable command.
#pragma once

#include "comtools/apis/objmodel.h"
#include "quillon/cmdman.h"
#include "quillon/iids.h"
#include "quillon/types.h"

// One command record: the descriptor, then the handlers. A table ends with a
// record whose name is NULL.
template <class F>
struct sCmd : sCmdDesc {
    F handler;        // runs a function command (message type 1)
    F secondHandler;  // the second message type, or NULL
};

template <class F>
class cCmdMap : public cCmdMapBase {
public:
    explicit cCmdMap(const sCmd<F>* table) {
        for (const sCmd<F>* cmd = table; cmd->name != nullptr; ++cmd)
            Add(cmd);
    }

    // The record that the descriptor heads.
    static const sCmd<F>* DescToCmd(const sCmdDesc* desc) { return static_cast<const sCmd<F>*>(desc); }
};

template <class F>
class cGenGlobalCmdMap : public cCmdMap<F> {
public:
    explicit cGenGlobalCmdMap(const sCmd<F>* table) : cCmdMap<F>(table) {}

    // E_NOTIMPL for an unknown name, 1 for a function command without a
    // handler, else 0 unless the handler or the variable setter stores
    // another result in the message.
    eCmdResult Dispatch(sCmdMsg* msg) override {
        const sCmdDesc* desc = this->Lookup(msg->name);
        if (desc == nullptr) {
            msg->result = E_NOTIMPL;
            return msg->result;
        }
        const sCmd<F>* cmd = cCmdMap<F>::DescToCmd(desc);
        msg->result = 0;
        switch (cmd->kind) {
        case kCmdVariable:
            if (msg->type == kCmdMsgRun)
                this->DoVariableCommand(cmd->variable, desc, msg);
            break;
        case kCmdFunction:
            if (cmd->handler == nullptr) {
                msg->result = 1;
                return 1;
            }
            if (msg->type == kCmdMsgRun)
                DoCallFunction(cmd->handler, msg);
            else if (msg->type == kCmdMsgSecond && cmd->secondHandler != nullptr)
                DoCallFunction(cmd->secondHandler, msg);
            break;
        default:
            break;
        }
        return msg->result;
    }

    virtual void DoCallFunction(F handler, sCmdMsg* msg) = 0;
};

typedef void (*tCmdHandler)(sCmdMsg*);

class cGlobalCmdMap : public cGenGlobalCmdMap<tCmdHandler> {
public:
    explicit cGlobalCmdMap(const sCmd<tCmdHandler>* table) : cGenGlobalCmdMap<tCmdHandler>(table) {}

    void DoCallFunction(tCmdHandler handler, sCmdMsg* msg) override { handler(msg); }
};

// Connects its map to the command manager for its whole life.
class cGlobalFuncCmdReceiver : public cCTSAO1<ICmdReceiver, &IID_ICmdReceiver> {
public:
    explicit cGlobalFuncCmdReceiver(cGlobalCmdMap* map) : m_pCmdMap(map) { CmdConnectReceiver(this, m_pCmdMap); }
    ~cGlobalFuncCmdReceiver() override { CmdDisconnectReceiver(this, m_pCmdMap); }

    eCmdResult OnCommand(sCmdMsg* msg) override { return m_pCmdMap->Dispatch(msg); }

private:
    cGlobalCmdMap* m_pCmdMap;
};
