/*
 * Records the names of created objects in order and logs each one. The list is built on first use,
 * so even a call during static construction finds it ready.
 */
#include "quillon/creationtrace.h"

#include "quillon/log.h"

namespace {
std::vector<std::string>& Trace() {
    static std::vector<std::string> trace;
    return trace;
}
}  // namespace

void EngineNoteCreation(const char* name) {
    Trace().push_back(name);
    LogWriteFullFmtFileLine(kLogSeverityVerbose, &cLogChannel::gm_Channels[0], __FILE__, __LINE__, "Creating %s\n",
                            name);
}

const std::vector<std::string>& EngineCreationTrace() { return Trace(); }

void EngineClearCreationTrace() { Trace().clear(); }
