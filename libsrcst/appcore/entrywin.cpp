#include <string>

#include "appcore/appcore.h"

int WinMain(void*, void*, char* cmdLine, int) {
    char* argv[kMaxAppArgs + 1];
    const int argc = SplitCommandLine(cmdLine, argv);
    return _AppMain(argc, argv);
}

// The process entry: hands WinMain the command-line text that follows the
// program's name, the arguments joined by single spaces.
int main(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    return WinMain(nullptr, nullptr, line.data(), 1);
}
