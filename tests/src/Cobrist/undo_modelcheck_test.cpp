#include "undo_modelcheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "comtools/apis/ipointer.h"
#include "csg_support.h"
#include "persist_support.h"
#include "quillon/appobj.h"

namespace {

struct sSession {
    uint32_t seed;
    int edits;
};

class UndoModelCheckTest : public CSGWorldTest, public testing::WithParamInterface<sSession> {
protected:
    // Empty when every step of the session held. The figures go to the
    // test's output.
    std::string Check(cWorldCheck* worldCheck, const sSession& session) {
        cAutoIPtr<IUndoManager> undo(AppGetObj<IUndoManager>(IID_IUndoManager));
        cUndoModelCheck check(WR(), undo, m_pRel, worldCheck, session.seed);
        const auto start = std::chrono::steady_clock::now();
        const std::string failure = check.Run(session.edits);
        const cUndoModelCheck::sFigures& f = check.Figures();
        std::printf("seed %u: %d edits, %d refused, %d undo and %d redo steps held, %.1f s\n", session.seed, f.edits,
                    f.refused, f.undos, f.redos,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        return failure;
    }
};

// Every step of a session gives back its world: the user's brushes, and the
// fragments, walls, meshes and cells that undo and redo make again.
TEST_P(UndoModelCheckTest, EveryStepGivesBackItsWorld) {
    cWorldCheck worldCheck(WR());
    EXPECT_EQ(Check(&worldCheck, GetParam()), "");
}

INSTANTIATE_TEST_SUITE_P(Seeds, UndoModelCheckTest,
                         testing::Values(sSession{1, 300}, sSession{2, 300}, sSession{3, 300}, sSession{4, 300},
                                         sSession{5, 300}, sSession{6, 300}, sSession{7, 300}));
// Longer sessions, each well within a minute or two under the sanitizers.
INSTANTIATE_TEST_SUITE_P(LongSessions, UndoModelCheckTest,
                         testing::Values(sSession{11, 1000}, sSession{12, 1000}, sSession{13, 1000}));

// Sessions by hand: COBRIST_UNDO_MODEL_EDITS edits for each of
// COBRIST_UNDO_MODEL_SEEDS seeds (default 10) from
// COBRIST_UNDO_MODEL_FIRST_SEED on (default 100), one after the other in the
// same world, reset in between as for a new level.
class UndoModelCheckByHandTest : public UndoModelCheckTest {};

TEST_F(UndoModelCheckByHandTest, SessionsWhenAsked) {
    const char* edits = std::getenv("COBRIST_UNDO_MODEL_EDITS");
    if (edits == nullptr)
        GTEST_SKIP() << "set COBRIST_UNDO_MODEL_EDITS to run";
    const char* seeds = std::getenv("COBRIST_UNDO_MODEL_SEEDS");
    const char* firstSeed = std::getenv("COBRIST_UNDO_MODEL_FIRST_SEED");
    const int count = seeds != nullptr ? std::atoi(seeds) : 10;
    const int first = firstSeed != nullptr ? std::atoi(firstSeed) : 100;
    // It follows the world across the resets of the level.
    cWorldCheck worldCheck(WR());
    for (int seed = first; seed < first + count; ++seed) {
        PersistManager()->ResetAll();
        EXPECT_EQ(Check(&worldCheck, {static_cast<uint32_t>(seed), std::atoi(edits)}), "") << "seed " << seed;
    }
}

}  // namespace
