// The command manager: console commands filed by command lists (maps) and
// delivered to the receivers connected to it.
#pragma once

#include <cstdint>
#include <vector>

#include "comtools/apis/objmodel.h"
#include "cpptools/apis/dynarray.h"
#include "quillon/iids.h"
#include "quillon/str.h"
#include "quillon/types.h"

typedef int32_t eCmdResult;

enum eCmdKind {
    kCmdFunction = 1,
    kCmdVariable = 2,
};

enum eCmdMsgType {
    kCmdMsgRun = 1,
    kCmdMsgSecond = 2,
};

// One console-command argument: an integer, a float, a text or a vector.
class cMultiParm {
public:
    enum eType { kNone = 0, kInt = 1, kFloat = 2, kString = 3, kVector = 4 };

    cMultiParm() = default;

    void SetInt(int value) {
        m_Type = kInt;
        m_Int = value;
    }
    void SetFloat(float value) {
        m_Type = kFloat;
        m_Float = value;
    }
    // The text is not copied: it must outlive the parameter.
    void SetString(const char* text) {
        m_Type = kString;
        m_pString = text;
    }
    void SetVector(float x, float y, float z) {
        m_Type = kVector;
        m_Vec[0] = x;
        m_Vec[1] = y;
        m_Vec[2] = z;
    }
    int32_t GetType() const { return m_Type; }

    operator const char*() const;
    operator int() const;
    operator float() const;

    // The shared text buffer of the conversions.
    static char gm_scratch[256];
    // Writes the vector as text into gm_scratch and returns it.
    static const char* VecToTempString(const float* vec);

private:
    int32_t m_Type = kNone;
    union {
        int m_Int = 0;
        float m_Float;
        const char* m_pString;
    };
    float m_Vec[3] = {0.0f, 0.0f, 0.0f};
};

// A command message as the command manager hands it to a command list.
struct sCmdMsg {
    int32_t type = kCmdMsgRun;  // eCmdMsgType
    cAnsiStr name;              // the command as typed
    eCmdResult result = 0;
    int32_t data = 0;                                       // the record's data value
    cDABase<cMultiParm, 4, cDAClsSrvFns<cMultiParm>> args;  // argument i at index i
};

// The head of every command record.
struct sCmdDesc {
    const char* name;
    const char* context;
    int32_t data;
    const char* argFormat;
    const char* help;
    int32_t reserved;
    const char* menuText;
    int32_t kind;  // eCmdKind
    void* variable;
};

struct ICmdList : IUnknown {
    // Iteration over the filed descriptors with an opaque cursor: IterFirst
    // starts it, IterNext moves on; both return the descriptor at the cursor,
    // NULL past the last one. IterDone ends the iteration.
    virtual const sCmdDesc* IterFirst(void** ppCursor) = 0;
    virtual const sCmdDesc* IterNext(void** ppCursor) = 0;
    virtual void IterDone(void** ppCursor) = 0;
    // The descriptor of that name (compared without regard to case) or NULL.
    virtual const sCmdDesc* Lookup(const char* name) = 0;
    virtual eCmdResult Dispatch(sCmdMsg* msg) = 0;
};

struct ICmdReceiver : IUnknown {
    virtual eCmdResult OnCommand(sCmdMsg* msg) = 0;
};

// Holds the filed descriptors of one command list.
class cCmdMapBase : public cCTCO1<cCTSARS<1>, ICmdList, &IID_ICmdList> {
public:
    cCmdMapBase();
    virtual ~cCmdMapBase();

    const sCmdDesc* IterFirst(void** ppCursor) override;
    const sCmdDesc* IterNext(void** ppCursor) override;
    void IterDone(void** ppCursor) override;
    const sCmdDesc* Lookup(const char* name) override;

    // Files a descriptor; the first one of a name wins in Lookup.
    void Add(const sCmdDesc* desc);
    // Sets the variable of a variable command from the message's first
    // argument, in the form the descriptor's argument format gives ("i", "f"
    // or "s"; a text variable is a char buffer of 256, cut to fit). Stores
    // the result in the message and returns it.
    eCmdResult DoVariableCommand(void* variable, const sCmdDesc* desc, sCmdMsg* msg);

    // Size of the char buffer behind a text variable.
    enum { kVariableTextSize = 256 };

private:
    std::vector<const sCmdDesc*> m_Descs;
};

// Connects a receiver to the command manager for the commands of `list`. The
// connection holds even when made before CmdManagerCreate (static
// construction). No reference is taken.
void CmdConnectReceiver(ICmdReceiver* receiver, ICmdList* list);
void CmdDisconnectReceiver(ICmdReceiver* receiver, ICmdList* list);

// Creates the command manager service. The connections live in a registry
// that exists from the first connection on, so there is nothing more to set
// up; commands run whether or not this was called.
HRESULT CmdManagerCreate();

// Runs one console line ("name arg arg ..."): finds the command among the
// connected lists (in connection order), fills one argument per letter of its
// format from the words that follow (a final "s" takes the rest of the line)
// and delivers it to the list's receiver, returning the receiver's result.
// An unknown command, a missing, malformed or surplus argument is reported on
// the console: unknown commands answer E_NOTIMPL, bad arguments E_FAIL, an
// empty line S_FALSE.
eCmdResult CmdExecute(const char* line);
