// The exception dump: the filter of the application main's exception trap.
#include <cstdio>
#include <exception>
#include <string>

#include "quillon/misc.h"

int ExceptionDump(const std::exception_ptr& exception, const char* text) {
    const char* what = "unknown exception";
    std::string message;
    if (exception) {
        try {
            std::rethrow_exception(exception);
        } catch (const std::exception& e) {
            message = e.what();
            what = message.c_str();
        } catch (...) {
        }
    }
    std::fprintf(stderr, "%s\n%s\n", what, text ? text : "");
    std::fflush(stderr);
    return kExceptionExecuteHandler;
}
