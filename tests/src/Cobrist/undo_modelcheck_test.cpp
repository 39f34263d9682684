#include "undo_modelcheck.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "comtools/apis/ipointer.h"
#include "csg_support.h"
#include "persist_support.h"
#include "quillon/appobj.h"
#include "quillon/critmsg.h"

namespace {

class UndoModelCheckTest : public CSGWorldTest, public testing::WithParamInterface<uint32_t> {
protected:
    // Empty when every state came back and nothing raised a critical
    // message on the way.
    std::string Check(uint32_t seed, int edits) {
        cAutoIPtr<IUndoManager> undo(AppGetObj<IUndoManager>(IID_IUndoManager));
        cUndoModelCheck check(WR(), undo, m_pRel, seed);
        cCritMsgCapture capture;
        const std::string difference = check.Run(edits);
        if (!difference.empty() || capture.Count() == 0)
            return difference;
        return std::to_string(capture.Count()) + " critical messages, the first: " + capture.Messages()[0].text;
    }
};

// Every state comes back exactly: the user's brushes, and the fragments and
// walls that the CSG runs of undo and redo make again.
TEST_P(UndoModelCheckTest, UndoAndRedoGiveBackEveryState) { EXPECT_EQ(Check(GetParam(), 200), ""); }

INSTANTIATE_TEST_SUITE_P(Seeds, UndoModelCheckTest, testing::Values(1u, 2u, 3u, 4u));

// The longer run, when COBRIST_UNDO_MODEL_EDITS is set: that many edits for
// each of COBRIST_UNDO_MODEL_SEEDS seeds (default 10) from
// COBRIST_UNDO_MODEL_FIRST_SEED on (default 100), one after the other in the
// same world, reset in between.
TEST_F(UndoModelCheckTest, LongRunWhenAsked) {
    const char* edits = std::getenv("COBRIST_UNDO_MODEL_EDITS");
    if (edits == nullptr)
        GTEST_SKIP() << "set COBRIST_UNDO_MODEL_EDITS to run";
    const char* seeds = std::getenv("COBRIST_UNDO_MODEL_SEEDS");
    const char* firstSeed = std::getenv("COBRIST_UNDO_MODEL_FIRST_SEED");
    const int count = seeds != nullptr ? std::atoi(seeds) : 10;
    const int first = firstSeed != nullptr ? std::atoi(firstSeed) : 100;
    for (int seed = first; seed < first + count; ++seed) {
        // As a new level: the world, its relations, meshes and undo history.
        BrushPersistClient()->Reset(0);
        EXPECT_EQ(Check(static_cast<uint32_t>(seed), std::atoi(edits)), "") << "seed " << seed;
    }
}

}  // namespace
