/*
 * Checks which operations of the two interface pointers release a reference and which leave the
 * count alone. cCounted logs each AddRef and Release in the shared g_Events before counting, so
 * tests can compare the exact traffic. cIPtr only borrows, while cAutoIPtr takes over the
 * reference it is given and releases it at the end of its scope. RefCount goes through the same
 * logged calls, so the log has to be compared or cleared with that in mind.
 */
#include "comtools/apis/ipointer.h"

#include <gtest/gtest.h>

#include "comtools/apis/objmodel.h"
#include "test_interfaces.h"

namespace {

// Logs its AddRef and Release calls and its end.
class cCounted : public cCTSAO2<IAlpha, &IID_IAlpha, IBeta, &IID_IBeta> {
public:
    explicit cCounted(const char* name) : m_Name(name) {}
    ~cCounted() override { g_Events.push_back("dtor " + m_Name); }
    ULONG AddRef() override {
        g_Events.push_back("addref " + m_Name);
        return DoAddRef();
    }
    ULONG Release() override {
        g_Events.push_back("release " + m_Name);
        return DoRelease();
    }
    int Alpha() override { return 1; }
    int Beta() override { return 2; }

private:
    std::string m_Name;
};

using Events = std::vector<std::string>;

class IPointer : public ::testing::Test {
protected:
    void SetUp() override { g_Events.clear(); }
};

TEST_F(IPointer, AllAreThePlainPointerSize) {
    EXPECT_EQ(sizeof(cIPtrBase), sizeof(void*));
    EXPECT_EQ(sizeof(cIPtr<IAlpha>), sizeof(void*));
    EXPECT_EQ(sizeof(cAutoIPtr<IAlpha>), sizeof(void*));
}

TEST_F(IPointer, EmptyOwningPointerReleasesNothing) {
    cCounted* obj = new cCounted("a");
    {
        cAutoIPtr<IAlpha> empty;
        cAutoIPtr<IAlpha> cleared(obj);
        // Assigning NULL drops the pointer without a release, so the object keeps its one
        // reference for the Release at the end of the test.
        cleared = NULL;
    }
    EXPECT_TRUE(g_Events.empty());
    obj->Release();
}

TEST_F(IPointer, OwningPointerReleasesOnceAndBorrowingOneNever) {
    cCounted* obj = new cCounted("a");
    {
        cIPtr<IAlpha> borrowed(obj);
        EXPECT_EQ(borrowed->Alpha(), 1);
        cIPtr<IAlpha> other;
        other = borrowed;
    }
    EXPECT_TRUE(g_Events.empty());
    { cAutoIPtr<IAlpha> owner(obj); }
    EXPECT_EQ(g_Events, (Events{"release a", "dtor a"}));
}

TEST_F(IPointer, AssignmentCausesNoReferenceTraffic) {
    cCounted* first = new cCounted("first");
    cCounted* second = new cCounted("second");
    {
        cAutoIPtr<IAlpha> p(first);
        // The reference to first is not released here. From now on p answers only for second, and
        // the test has to release first itself.
        p = second;
        EXPECT_TRUE(g_Events.empty());
    }
    EXPECT_EQ(g_Events, (Events{"release second", "dtor second"}));
    g_Events.clear();
    // The object reaches IUnknown through both IAlpha and IBeta, so the conversion is ambiguous
    // until one of them is chosen.
    EXPECT_EQ(RefCount(static_cast<IAlpha*>(first)), 1u);
    first->Release();
}

TEST_F(IPointer, ReleasingByHandThenClearingGivesOneReleaseInAll) {
    cCounted* obj = new cCounted("a");
    // The second reference is the one p gives up by hand; the first stays with the test.
    obj->AddRef();
    g_Events.clear();
    {
        cAutoIPtr<IAlpha> p(obj);
        p->Release();
        // Without this, p would release again at the end of the scope and use up the test's own
        // reference.
        p = NULL;
    }
    EXPECT_EQ(g_Events, (Events{"release a"}));
    obj->Release();
}

TEST_F(IPointer, ComparisonsAndNot) {
    cCounted* obj = new cCounted("a");
    cIPtr<IAlpha> empty;
    cIPtr<IAlpha> full(obj);
    EXPECT_EQ(empty != NULL, 0);
    EXPECT_EQ(empty == NULL, 1);
    EXPECT_EQ(!empty, 1);
    EXPECT_EQ(full != NULL, 1);
    EXPECT_EQ(full == NULL, 0);
    EXPECT_EQ(!full, 0);
    EXPECT_TRUE(full == static_cast<IAlpha*>(obj));
    EXPECT_TRUE(full.Get() == static_cast<IUnknown*>(static_cast<IAlpha*>(obj)));
    IAlpha* raw = full;
    EXPECT_EQ(raw, static_cast<IAlpha*>(obj));
    obj->Release();
}

TEST_F(IPointer, QueryInterfacePtrCarriesTheAddedReference) {
    cCounted* obj = new cCounted("a");
    cAutoIPtr<IAlpha> alpha(obj);
    EXPECT_EQ(QueryInterfacePtr(alpha.Get(), IID_IMissing), nullptr);
    {
        // The owning pointer adopts the reference that the query added, so the count is 2: one for
        // alpha and one for beta.
        cAutoIPtr<IBeta> beta(QueryInterfacePtr<IBeta>(alpha.Get(), IID_IBeta));
        ASSERT_TRUE(beta != NULL);
        EXPECT_EQ(beta->Beta(), 2);
        EXPECT_EQ(RefCount(beta), 2u);
        // RefCount has just logged a pair of calls; clearing leaves only the release by beta to be
        // seen.
        g_Events.clear();
    }
    EXPECT_EQ(g_Events, (Events{"release a"}));
    EXPECT_EQ(RefCount(alpha), 1u);
}

}  // namespace
