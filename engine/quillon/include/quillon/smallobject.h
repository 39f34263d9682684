// Storage for the small objects a program makes by the thousand and keeps
// (a brush's own parts): a class that derives from cSmallBlockObject is made
// in the blocks the dynamic arrays take theirs from, in place of a malloc
// call each. Builds under a sanitizer that watches each block use malloc.
#pragma once

#include <cstddef>
#include <new>

class cSmallBlockObject {
public:
    static void* operator new(size_t bytes);
    static void* operator new(size_t bytes, const std::nothrow_t&) noexcept;
    static void operator delete(void* object) noexcept;
    static void operator delete(void* object, const std::nothrow_t&) noexcept;
};
