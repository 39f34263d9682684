#include "quillon/smallobject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

#include "quillon/dabasesrv.h"

namespace {

// An object of `kBytes` bytes filled with its seed, beside an array block of
// the same size taken from the arrays' storage between two objects.
template <size_t kBytes>
struct sObject : cSmallBlockObject {
    explicit sObject(unsigned char seed) { std::fill(std::begin(bytes), std::end(bytes), seed); }
    bool Holds(unsigned char seed) const {
        return std::all_of(std::begin(bytes), std::end(bytes), [seed](unsigned char b) { return b == seed; });
    }
    unsigned char bytes[kBytes];
};

template <size_t kBytes>
void MakeAndDestroyInterleavedWithArrays() {
    SCOPED_TRACE(kBytes);
    using tObject = sObject<kBytes>;
    std::vector<std::unique_ptr<tObject>> objects;
    std::vector<void*> arrays(3000, nullptr);
    for (unsigned i = 0; i < 3000; ++i) {
        // Every other object through the form that gives null in place of
        // throwing.
        tObject* object = i % 2 == 0 ? new tObject(static_cast<unsigned char>(i))
                                     : new (std::nothrow) tObject(static_cast<unsigned char>(i));
        ASSERT_NE(object, nullptr);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(object) % alignof(std::max_align_t), 0u);
        objects.emplace_back(object);
        ASSERT_EQ(cDABaseSrvFns::DoResize(&arrays[i], 1, static_cast<unsigned>(kBytes)), 1);
        std::fill_n(static_cast<unsigned char*>(arrays[i]), kBytes, 0xA5);
        if (i % 3 == 0)
            objects[i / 3].reset(new tObject(static_cast<unsigned char>(i / 3)));  // one freed, one made
    }
    for (unsigned i = 0; i < objects.size(); ++i)
        EXPECT_TRUE(objects[i]->Holds(static_cast<unsigned char>(i))) << i;
    for (void*& array : arrays)
        cDABaseSrvFns::DoResize(&array, 1, 0);
}

TEST(SmallBlockObject, ObjectsOfEverySizeKeepTheirBytesBesideArraysAndFreedOnes) {
    // Sizes within the arrays' small blocks and one above them.
    MakeAndDestroyInterleavedWithArrays<8>();
    MakeAndDestroyInterleavedWithArrays<200>();
    MakeAndDestroyInterleavedWithArrays<2000>();
}

}  // namespace
