#include "undo_modelcheck.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "comtools/apis/ipointer.h"
#include "csg_support.h"
#include "quillon/appobj.h"

namespace {

class UndoModelCheckTest : public CSGWorldTest, public testing::WithParamInterface<uint32_t> {
protected:
    std::string Check(uint32_t seed, int edits, bool derived) {
        cAutoIPtr<IUndoManager> undo(AppGetObj<IUndoManager>(IID_IUndoManager));
        cUndoModelCheck check(WR(), undo, m_pRel, seed, derived);
        return check.Run(edits);
    }
};

// The user's own state comes back exactly. Fragments and walls are left out
// of the comparison here: the CSG runs do not yet rebuild them the same way
// whatever order the edits came in (the longer run below can compare them).
TEST_P(UndoModelCheckTest, UndoAndRedoGiveBackEveryState) { EXPECT_EQ(Check(GetParam(), 200, false), ""); }

INSTANTIATE_TEST_SUITE_P(Seeds, UndoModelCheckTest, testing::Values(1u, 2u, 3u, 4u));

// The longer run, when COBRIST_UNDO_MODEL_EDITS is set: that many edits for
// each of COBRIST_UNDO_MODEL_SEEDS seeds (default 10); with
// COBRIST_UNDO_MODEL_DERIVED set, fragments and walls are compared too.
TEST_F(UndoModelCheckTest, LongRunWhenAsked) {
    const char* edits = std::getenv("COBRIST_UNDO_MODEL_EDITS");
    if (edits == nullptr)
        GTEST_SKIP() << "set COBRIST_UNDO_MODEL_EDITS to run";
    const char* seeds = std::getenv("COBRIST_UNDO_MODEL_SEEDS");
    const int count = seeds != nullptr ? std::atoi(seeds) : 10;
    const bool derived = std::getenv("COBRIST_UNDO_MODEL_DERIVED") != nullptr;
    for (int seed = 100; seed < 100 + count; ++seed) {
        cAutoIPtr<IUndoManager> undo(AppGetObj<IUndoManager>(IID_IUndoManager));
        undo->Clear();
        EXPECT_EQ(Check(static_cast<uint32_t>(seed), std::atoi(edits), derived), "") << "seed " << seed;
    }
}

}  // namespace
