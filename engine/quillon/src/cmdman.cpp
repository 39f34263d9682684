// The command manager: the registry of connected receivers and the running of
// console lines.
#include "quillon/cmdman.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "parseint.h"
#include "quillon/creationtrace.h"
#include "quillon/log.h"

namespace {

struct sConnection {
    ICmdReceiver* receiver;
    ICmdList* list;

    bool operator==(const sConnection&) const = default;
};

// Set when the registry has been destroyed at process exit. Being constant
// initialised and without destructor, it stays readable by receivers that
// disconnect after the registry is gone.
bool g_fRegistryGone = false;

struct sRegistry {
    std::vector<sConnection> connections;
    ~sRegistry() { g_fRegistryGone = true; }
};

// The registry is built by the first connection, which receivers make
// during static construction, before any function of the program runs.
// NULL once it has been destroyed at exit.
sRegistry* Registry() {
    if (g_fRegistryGone)
        return nullptr;
    static sRegistry registry;
    return &registry;
}

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The words of a line, each with the offset at which it starts.
struct sWord {
    std::string_view text;
    size_t offset;
};

std::vector<sWord> SplitWords(std::string_view line) {
    std::vector<sWord> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsSpace(line[i]))
            ++i;
        const size_t start = i;
        while (i < line.size() && !IsSpace(line[i]))
            ++i;
        if (i > start)
            words.push_back({line.substr(start, i - start), start});
    }
    return words;
}

std::string_view TrimEnd(std::string_view text) {
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool ParseFloat(const std::string& text, float* value) {
    char* end = nullptr;
    errno = 0;
    const float parsed = std::strtof(text.c_str(), &end);
    if (errno != 0 || end == text.c_str() || *end != '\0' || !std::isfinite(parsed))
        return false;
    *value = parsed;
    return true;
}

const char* KindName(char letter) {
    switch (letter) {
    case 'i':
        return "an integer";
    case 'f':
        return "a number";
    default:
        return "a text";
    }
}

// Fills the message's arguments from the words after the name, one per letter
// of the format; a final 's' takes the rest of the line. `texts` keeps the
// text arguments alive while the message is in use. Reports a bad argument on
// the console and answers false.
bool FillArguments(const char* name, const char* format, std::string_view line, const std::vector<sWord>& words,
                   std::vector<std::string>* texts, sCmdMsg* msg) {
    const size_t count = std::char_traits<char>::length(format);
    texts->reserve(count);  // the text pointers must not move
    msg->args.SetSize(static_cast<unsigned>(count));
    if (msg->args.Size() != count)
        return false;
    size_t next = 1;
    for (size_t k = 0; k < count; ++k) {
        const char letter = format[k];
        if (letter != 'i' && letter != 'f' && letter != 's') {
            mprintf("%s: bad argument format \"%s\"\n", name, format);
            return false;
        }
        if (next >= words.size()) {
            mprintf("%s: missing argument %zu, %s\n", name, k + 1, KindName(letter));
            return false;
        }
        const bool rest = letter == 's' && k + 1 == count;
        const std::string text(rest ? TrimEnd(line.substr(words[next].offset)) : words[next].text);
        next = rest ? words.size() : next + 1;
        cMultiParm& arg = msg->args[static_cast<unsigned>(k)];
        if (letter == 'i') {
            int value = 0;
            if (!ParseInt(text, &value)) {
                mprintf("%s: argument %zu \"%s\" is not %s\n", name, k + 1, text.c_str(), KindName(letter));
                return false;
            }
            arg.SetInt(value);
        } else if (letter == 'f') {
            float value = 0.0f;
            if (!ParseFloat(text, &value)) {
                mprintf("%s: argument %zu \"%s\" is not %s\n", name, k + 1, text.c_str(), KindName(letter));
                return false;
            }
            arg.SetFloat(value);
        } else {
            texts->push_back(text);
            arg.SetString(texts->back().c_str());
        }
    }
    if (next < words.size()) {
        mprintf("%s: too many arguments\n", name);
        return false;
    }
    return true;
}

}  // namespace

void CmdConnectReceiver(ICmdReceiver* receiver, ICmdList* list) {
    sRegistry* registry = Registry();
    if (!registry || !receiver || !list)
        return;
    const sConnection connection{receiver, list};
    if (std::find(registry->connections.begin(), registry->connections.end(), connection) ==
        registry->connections.end())
        registry->connections.push_back(connection);
}

void CmdDisconnectReceiver(ICmdReceiver* receiver, ICmdList* list) {
    sRegistry* registry = Registry();
    if (!registry)
        return;
    std::erase(registry->connections, sConnection{receiver, list});
}

HRESULT CmdManagerCreate() {
    EngineNoteCreation("CmdManagerCreate");
    return S_OK;
}

eCmdResult CmdExecute(const char* line) {
    const std::string_view text = line ? line : "";
    const std::vector<sWord> words = SplitWords(text);
    if (words.empty())
        return S_FALSE;
    const std::string name(words[0].text);

    const sCmdDesc* desc = nullptr;
    sConnection target{nullptr, nullptr};
    if (sRegistry* registry = Registry()) {
        for (const sConnection& connection : registry->connections) {
            desc = connection.list->Lookup(name.c_str());
            if (desc) {
                target = connection;
                break;
            }
        }
    }
    if (!desc) {
        mprintf("Unknown command: %s\n", name.c_str());
        return E_NOTIMPL;
    }

    sCmdMsg msg;
    msg.type = kCmdMsgRun;
    msg.name = name.c_str();
    msg.data = desc->data;
    std::vector<std::string> texts;
    if (!FillArguments(name.c_str(), desc->argFormat ? desc->argFormat : "", text, words, &texts, &msg))
        return E_FAIL;
    return target.receiver->OnCommand(&msg);
}
