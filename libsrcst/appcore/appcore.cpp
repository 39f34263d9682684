#include "appcore/appcore.h"

#include <cstdlib>
#include <exception>

#include "quillon/appobj.h"
#include "quillon/misc.h"

int g_fAppMainStarted = 0;

namespace {
const char kTrapText[] = R"(Trapped by _AppMain()... [C:\prj\Quillon\libsrcst\appcore\Appcore --> ExceptionDump])";
}

int AppDefaultInitHook() { return 0; }

int AppDefaultTermHook() { return 0; }

void AppExitHandler() {
    if (g_fAppMainStarted)
        AppDefaultTermHook();
    AppObjTerm();
    AppObjDestroy();
}

int _AppMain(int argc, char** argv) {
    int exitCode = 1;
    try {
        AppObjCreate();
        if (ShellCreateObjects(argc, argv) == 0) {
            std::atexit(AppExitHandler);
            if (AppObjInit() == 0 && AppDefaultInitHook() == 0) {
                g_fAppMainStarted = 1;
                exitCode = ShellMain(argc, argv);
            }
        }
    } catch (...) {
        // The dump decides: handled means the start failed with exit code 1.
        if (ExceptionDump(std::current_exception(), kTrapText) != kExceptionExecuteHandler)
            throw;
    }
    return exitCode;
}
