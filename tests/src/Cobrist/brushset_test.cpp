// Brush sets: membership, edit space, centre and bounds, and leaving at the
// pre-destruction notification.
#include <gtest/gtest.h>

#include <vector>

#include "Cobrist/ibrushset.h"
#include "cobrist_testbrush.h"
#include "cobrist_world.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/vecinl.h"
#include "quillon/critmsg.h"

namespace {

class BrushSetTest : public CobristWorldTest {
protected:
    void TearDown() override {
        // The fixture owns one reference for each brush it made and returns it before the base
        // class takes the world down.
        for (cTestBrush* brush : m_Brushes)
            brush->Release();
        CobristWorldTest::TearDown();
    }

    // A brush in a space, at a position; not recorded by the undo manager
    // apart from its creation.
    cTestBrush* NewBrush(int32_t space = 0, vec3f position = vec3f()) {
        cTestBrush* brush = CreateTestBrush(WR(), space);
        // A brush at the origin is left as it was created, without a move that would notify
        // anyone.
        if (position.x != 0.0f || position.y != 0.0f || position.z != 0.0f)
            brush->SetPosition(position);
        m_Brushes.push_back(brush);
        return brush;
    }

    std::vector<cTestBrush*> m_Brushes;
};

TEST_F(BrushSetTest, MembersAreHeldOnceEach) {
    cTestBrush* a = NewBrush();
    const ULONG before = RefCount(a);
    cAutoIPtr<IBrushSet> set(WR()->CreateBrushSet());
    EXPECT_EQ(set->GetEditSpace(), kNoEditSpace);
    EXPECT_EQ(set->AddBrush(a), S_OK);
    // A second add is refused and takes no reference, so the count checked below is one above the
    // start and not two.
    EXPECT_EQ(set->AddBrush(a), E_FAIL);
    EXPECT_EQ(set->GetNumBrushes(), 1);
    EXPECT_EQ(RefCount(a), before + 1);
    EXPECT_EQ(set->AccessBrush(0), static_cast<IEditBrush*>(a));
    // GetBrush hands out a reference of its own, unlike AccessBrush just above. The count is then
    // the start plus one for the set and one for got.
    cAutoIPtr<IEditBrush> got(set->GetBrush(0));
    EXPECT_EQ(RefCount(a), before + 2);
    EXPECT_EQ(set->RemoveBrush(a), S_OK);
    EXPECT_EQ(set->RemoveBrush(a), E_FAIL);
    EXPECT_EQ(RefCount(a), before + 1);  // the one `got` holds
}

TEST_F(BrushSetTest, RemovingMovesTheLastMemberIntoTheGap) {
    cTestBrush* a = NewBrush();
    cTestBrush* b = NewBrush();
    cTestBrush* c = NewBrush();
    cAutoIPtr<IBrushSet> set(WR()->CreateBrushSet());
    for (IEditBrush* brush : {a, b, c})
        set->AddBrush(brush);
    // The members go from a, b, c to c, b: the last one fills slot 0. Indices after a removal
    // therefore no longer name the same brushes, and code that removes while walking forward would
    // skip the one moved in.
    set->RemoveBrush(a);
    ASSERT_EQ(set->GetNumBrushes(), 2);
    EXPECT_EQ(set->AccessBrush(0), static_cast<IEditBrush*>(c));
    EXPECT_EQ(set->AccessBrush(1), static_cast<IEditBrush*>(b));
}

// RemoveAll empties the set but keeps its edit space, while removing the last member through
// RemoveBrush resets it to kNoEditSpace.
TEST_F(BrushSetTest, TheEditSpaceIsForgottenOnlyWhenTheLastMemberIsRemovedSingly) {
    int space = 0;
    WR()->CreateEditSpace(&space);
    cTestBrush* a = NewBrush(space);
    cTestBrush* b = NewBrush(space);
    cAutoIPtr<IBrushSet> set(WR()->CreateBrushSet());
    set->AddBrush(a);
    set->AddBrush(b);
    EXPECT_EQ(set->GetEditSpace(), space);
    set->RemoveAll();
    EXPECT_EQ(set->GetNumBrushes(), 0);
    EXPECT_EQ(set->GetEditSpace(), space);
    set->AddBrush(a);
    set->RemoveBrush(a);
    EXPECT_EQ(set->GetEditSpace(), kNoEditSpace);
}

TEST_F(BrushSetTest, BrushesOfAnotherSpaceAreReportedAndTaken) {
    int space = 0;
    WR()->CreateEditSpace(&space);
    cTestBrush* a = NewBrush(0);
    cTestBrush* b = NewBrush(0);
    cTestBrush* other = NewBrush(space);
    cAutoIPtr<IBrushSet> set(WR()->CreateBrushSet());
    set->AddBrush(a);
    set->AddBrush(b);
    cCritMsgCapture messages;
    EXPECT_EQ(set->AddBrush(other), S_OK);
    // The set takes over the space of the brush added last, so the two older members no longer
    // match it and each gives one message.
    EXPECT_EQ(messages.CountOf("m_BrushSet[i]->GetEditSpaceID() == m_EditSpaceID"), 2u);
    // This call is what produces the two messages counted next, so it has to come before that
    // check.
    EXPECT_EQ(set->GetEditSpace(), space);
    EXPECT_EQ(messages.CountOf("Conflicting editspaces on BrushSet GetEditSpace"), 2u);
}

TEST_F(BrushSetTest, AddSetTakesOnlyTheNewBrushes) {
    cTestBrush* a = NewBrush();
    cTestBrush* b = NewBrush();
    cTestBrush* c = NewBrush();
    cAutoIPtr<IBrushSet> first(WR()->CreateBrushSet());
    cAutoIPtr<IBrushSet> second(WR()->CreateBrushSet());
    first->AddBrush(a);
    first->AddBrush(b);
    second->AddBrush(b);
    second->AddBrush(c);
    // The shared brush b is passed over without making the call fail, although adding it singly
    // would return E_FAIL. Only c is appended, at index 2.
    EXPECT_EQ(first->AddSet(second), S_OK);
    ASSERT_EQ(first->GetNumBrushes(), 3);
    EXPECT_EQ(first->AccessBrush(2), static_cast<IEditBrush*>(c));
}

TEST_F(BrushSetTest, CentreAndBounds) {
    cAutoIPtr<IBrushSet> set(WR()->CreateBrushSet());
    const vec3f centre = set->GetCenter();
    EXPECT_EQ(centre.x, 0.0f);
    EXPECT_EQ(centre.y, 0.0f);
    EXPECT_EQ(centre.z, 0.0f);
    // Filled with 9 so that the checks below can tell that a failed GetBounds leaves its outputs
    // untouched.
    vec3f lo(9, 9, 9), hi(9, 9, 9);
    EXPECT_EQ(set->GetBounds(&lo, &hi), E_FAIL);
    EXPECT_EQ(lo.x, 9.0f);
    EXPECT_EQ(hi.x, 9.0f);

    set->AddBrush(NewBrush(0, vec3f(0, 0, 0)));
    // The centre is the mean of the positions: (0 + 4) / 2 = 2 and (0 + 2) / 2 = 1. The bounds
    // reach half a unit past the outermost positions, so x runs from -0.5 to 4.5 and y from -0.5
    // to 2.5.
    set->AddBrush(NewBrush(0, vec3f(4, 2, 0)));
    const vec3f mean = set->GetCenter();
    EXPECT_FLOAT_EQ(mean.x, 2.0f);
    EXPECT_FLOAT_EQ(mean.y, 1.0f);
    EXPECT_FLOAT_EQ(mean.z, 0.0f);
    ASSERT_EQ(set->GetBounds(&lo, &hi), S_OK);
    EXPECT_FLOAT_EQ(lo.x, -0.5f);
    EXPECT_FLOAT_EQ(lo.y, -0.5f);
    EXPECT_FLOAT_EQ(lo.z, -0.5f);
    EXPECT_FLOAT_EQ(hi.x, 4.5f);
    EXPECT_FLOAT_EQ(hi.y, 2.5f);
    EXPECT_FLOAT_EQ(hi.z, 0.5f);
}

TEST_F(BrushSetTest, ADestroyedBrushLeavesEverySetBeforeItsDestructionNotification) {
    cTestBrush* a = NewBrush();
    cTestBrush* b = NewBrush();
    cAutoIPtr<IBrushSet> first(WR()->CreateBrushSet());
    cAutoIPtr<IBrushSet> second(WR()->CreateBrushSet());
    first->AddBrush(a);
    first->AddBrush(b);
    second->AddBrush(a);
    // Counts the members of both sets when the destruction is announced.
    struct cCountingSink : cDefaultEditorWRSink {
        // Borrowed pointers; the sink is disconnected before the sets are released.
        IBrushSet* sets[2];
        // Stays at -1 if no destruction is announced, which keeps that case apart from two empty
        // sets.
        int atDestroy = -1;
        HRESULT OnBrushEdit(IEditBrush*, int32_t bits) override {
            if (bits == kBM_Destroy)
                atDestroy = sets[0]->GetNumBrushes() + sets[1]->GetNumBrushes();
            return S_OK;
        }
    };
    auto* sink = new cCountingSink;
    sink->sets[0] = first;
    sink->sets[1] = second;
    WR()->Connect(sink);
    EXPECT_EQ(WR()->DestroyBrush(a), S_OK);
    // The sets held three memberships: a and b in the first, a in the second. Only b is left when
    // the destruction is announced, so a had already gone from both.
    EXPECT_EQ(sink->atDestroy, 1);
    ASSERT_EQ(first->GetNumBrushes(), 1);
    EXPECT_EQ(first->AccessBrush(0), static_cast<IEditBrush*>(b));
    EXPECT_EQ(second->GetNumBrushes(), 0);
    WR()->Disconnect(sink);
    sink->Release();
}

TEST_F(BrushSetTest, ReleasingTheSetReleasesItsMembers) {
    cTestBrush* a = NewBrush();
    const ULONG before = RefCount(a);
    // Kept as a plain pointer so that the result of Release can be checked: 0 means this was the
    // last reference.
    IBrushSet* set = WR()->CreateBrushSet();
    set->AddBrush(a);
    EXPECT_EQ(set->Release(), 0u);
    EXPECT_EQ(RefCount(a), before);
    // The set is no longer connected: destroying a brush reaches no freed set.
    EXPECT_EQ(WR()->DestroyBrush(a), S_OK);
}

}  // namespace
