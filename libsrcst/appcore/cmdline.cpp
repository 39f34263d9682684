#include <cstring>

#include "appcore/appcore.h"

int SplitCommandLine(char* line, char** argv) {
    static char empty[] = "";
    argv[0] = empty;
    int argc = 1;
    // No text at all splits like an empty line.
    argv[1] = line ? std::strtok(line, " ") : nullptr;
    while (argv[argc] && argc < kMaxAppArgs) {
        ++argc;
        argv[argc] = std::strtok(nullptr, " ");
    }
    return argc;
}
