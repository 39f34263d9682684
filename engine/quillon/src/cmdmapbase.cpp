// The descriptor store behind every command map, and the setting of the
// variables of variable commands.
#include <strings.h>

#include <cstring>

#include "quillon/cmdman.h"
#include "quillon/log.h"

namespace {

// The cursor is the index of the current descriptor.
size_t CursorIndex(void* const* ppCursor) { return reinterpret_cast<uintptr_t>(*ppCursor); }

}  // namespace

cCmdMapBase::cCmdMapBase() = default;

cCmdMapBase::~cCmdMapBase() = default;

const sCmdDesc* cCmdMapBase::IterFirst(void** ppCursor) {
    *ppCursor = nullptr;
    return m_Descs.empty() ? nullptr : m_Descs.front();
}

// Past the end the cursor is parked at the count, so further calls keep answering null: with 3
// descriptors, index 2 moves to 3 and stays there.
const sCmdDesc* cCmdMapBase::IterNext(void** ppCursor) {
    const size_t next = CursorIndex(ppCursor) + 1;
    if (next >= m_Descs.size()) {
        *ppCursor = reinterpret_cast<void*>(static_cast<uintptr_t>(m_Descs.size()));
        return nullptr;
    }
    *ppCursor = reinterpret_cast<void*>(static_cast<uintptr_t>(next));
    return m_Descs[next];
}

void cCmdMapBase::IterDone(void** ppCursor) { *ppCursor = nullptr; }

const sCmdDesc* cCmdMapBase::Lookup(const char* name) {
    if (!name)
        return nullptr;
    // A linear search in the order of adding, so the earliest of several equal names wins. The
    // names need no null check because Add admits only named descriptors.
    for (const sCmdDesc* desc : m_Descs)
        if (strcasecmp(desc->name, name) == 0)
            return desc;
    return nullptr;
}

// Keeps the pointer, not a copy, so a descriptor must outlive its use by the map.
void cCmdMapBase::Add(const sCmdDesc* desc) {
    if (desc && desc->name)
        m_Descs.push_back(desc);
}

// The outcome is both returned and stored in the message, unless that is null. A failure leaves
// the variable unchanged.
eCmdResult cCmdMapBase::DoVariableCommand(void* variable, const sCmdDesc* desc, sCmdMsg* msg) {
    if (!msg)
        return E_FAIL;
    const char* name = desc && desc->name ? desc->name : "";
    // Only the first letter of the format decides how the variable is written.
    const char format = desc && desc->argFormat ? desc->argFormat[0] : '\0';
    if (!variable || (format != 'i' && format != 'f' && format != 's')) {
        mprintf("%s: not a settable variable\n", name);
        msg->result = E_FAIL;
        return msg->result;
    }
    if (msg->args.Size() == 0) {
        mprintf("%s: missing value\n", name);
        msg->result = E_FAIL;
        return msg->result;
    }
    const cMultiParm& value = msg->args[0];
    switch (format) {
    case 'i':
        *static_cast<int*>(variable) = static_cast<int>(value);
        break;
    case 'f':
        *static_cast<float*>(variable) = static_cast<float>(value);
        break;
    default: {
        const char* text = static_cast<const char*>(value);
        char* buffer = static_cast<char*>(variable);
        // Longer text is cut to leave room for the terminator, so the variable must be a buffer of
        // at least kVariableTextSize bytes.
        const size_t n = strnlen(text, kVariableTextSize - 1);
        // Unlike memcpy, this allows the text to overlap the variable's own buffer.
        std::memmove(buffer, text, n);
        buffer[n] = '\0';
        break;
    }
    }
    msg->result = S_OK;
    return msg->result;
}
