// The exception dump: the filter of the application main's exception trap.
#include <cstdio>
#include <exception>

#include "quillon/misc.h"

namespace {

void Write(const char* what, const char* text) {
    std::fprintf(stderr, "%s\n%s\n", what, text ? text : "");
    std::fflush(stderr);
}

}  // namespace

// Allocates nothing: the exception may be the heap running out.
int ExceptionDump(const std::exception_ptr& exception, const char* text) {
    if (!exception) {
        Write("unknown exception", text);
        return kExceptionExecuteHandler;
    }
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        Write(e.what(), text);
    } catch (...) {
        Write("unknown exception", text);
    }
    return kExceptionExecuteHandler;
}
