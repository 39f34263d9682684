/*
 * Checks that a cCritMsgCapture records critical messages while it lives, the innermost one taking
 * them, and that without a capture they go to standard error. A failed AssertMsg counts as such a
 * message, and execution carries on after it.
 */
#include <gtest/gtest.h>

#include "quillon/critmsg.h"

TEST(CriticalMessages, CaptureRecordsTextFileAndLineAndExecutionGoesOn) {
    cCritMsgCapture capture;
    int reached = 0;
    CriticalMsgAt("first", "somefile", 12);
    reached = 1;
    // The false condition records its text as the second message and the true one below records
    // nothing, hence the count of 2.
    AssertMsg(1 == 2, "1 == 2");
    AssertMsg(1 == 1, "never");
    ASSERT_EQ(capture.Count(), 2u);
    EXPECT_EQ(capture.Messages()[0].text, "first");
    EXPECT_EQ(capture.Messages()[0].file, "somefile");
    EXPECT_EQ(capture.Messages()[0].line, 12);
    EXPECT_EQ(capture.CountOf("1 == 2"), 1u);
    EXPECT_EQ(reached, 1);
}

TEST(CriticalMessages, NestedCaptureTakesMessagesUntilItEnds) {
    cCritMsgCapture outer;
    {
        cCritMsgCapture inner;
        CriticalMsg("inner");
        EXPECT_EQ(inner.Count(), 1u);
    }
    CriticalMsg("outer");
    ASSERT_EQ(outer.Count(), 1u);
    EXPECT_EQ(outer.Messages()[0].text, "outer");
}

// Printed, a message shows its file name without the folders, as log lines do.
TEST(CriticalMessages, APrintedMessageShowsTheFileName) {
    ::testing::internal::CaptureStderr();
    CriticalMsgAt("broken", "/some/folder/source.cpp", 7);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "source.cpp(7): critical: broken\n");
}
