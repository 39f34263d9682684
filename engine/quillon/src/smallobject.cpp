/*
 * Objects take their storage from the dynamic arrays' block allocator and return it there.
 */
#include "quillon/smallobject.h"

#include "smallblocks.h"

void* cSmallBlockObject::operator new(size_t bytes) {
    void* object = nullptr;
    if (ResizeBlockAt(&object, bytes) == 0)
        throw std::bad_alloc();
    return object;
}

void* cSmallBlockObject::operator new(size_t bytes, const std::nothrow_t&) noexcept {
    void* object = nullptr;
    // On failure `object` stays null, which is the caller's only sign.
    ResizeBlockAt(&object, bytes);
    return object;
}

void cSmallBlockObject::operator delete(void* object) noexcept { FreeArrayBlock(object); }

// Runs when a constructor throws after the nothrow new.
void cSmallBlockObject::operator delete(void* object, const std::nothrow_t&) noexcept { FreeArrayBlock(object); }
