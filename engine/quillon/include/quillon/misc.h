// Exception dump, randomizer and the core services' creation functions.
#pragma once

#include <exception>

#include "comtools/apis/ipointer.h"
#include "quillon/iids.h"
#include "quillon/types.h"

// Filter values of the exception trap.
enum {
    kExceptionContinueSearch = 0,
    kExceptionExecuteHandler = 1,
};

// Writes what is known of the exception, with the text, to standard error.
// Answers kExceptionExecuteHandler.
int ExceptionDump(const std::exception_ptr& exception, const char* text);

struct IRandomizer : IUnknown {
    // A random integer from 0 to 0x7FFFFFFF.
    virtual int32_t Next() = 0;
    virtual void Seed(uint32_t seed) = 0;
};

extern cAutoIPtr<IRandomizer> g_pRand;
IRandomizer* CreateRandomizer(int kind);
