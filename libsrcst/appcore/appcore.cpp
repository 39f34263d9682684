#include "appcore/appcore.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "quillon/appobj.h"
#include "quillon/misc.h"

int g_fAppMainStarted = 0;

namespace {

const char kTrapText[] = R"(Trapped by _AppMain()... [C:\prj\Quillon\libsrcst\appcore\Appcore --> ExceptionDump])";

// Ends the process as a trapped failure ends the run: the dump with the trap
// text, exit code 1. Nothing is taken down: the state that the failure left
// behind may be half changed, and its tear-down would fail again.
[[noreturn]] void EndAsTrapped(const std::exception_ptr& exception) {
    ExceptionDump(exception, kTrapText);
    std::fflush(nullptr);
    std::_Exit(1);
}

// Installed for the whole run: an allocation that cannot be had anywhere (an
// object, a dynamic array's storage) ends the process where it fails, rather
// than throwing through operations that cannot undo what they had begun.
void OutOfMemory() { EndAsTrapped(std::make_exception_ptr(std::bad_alloc())); }

}  // namespace

int AppDefaultInitHook() { return 0; }

int AppDefaultTermHook() { return 0; }

void AppExitHandler() {
    try {
        if (g_fAppMainStarted)
            AppDefaultTermHook();
        AppObjTerm();
        AppObjDestroy();
    } catch (...) {
        // An exit handler may not throw.
        EndAsTrapped(std::current_exception());
    }
}

int _AppMain(int argc, char** argv) {
    int exitCode = 1;
    std::set_new_handler(OutOfMemory);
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
