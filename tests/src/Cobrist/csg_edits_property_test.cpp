// Seeded random levels of overlapping boxes and subtractions, edited at
// random (moves, flag changes, destruction, destructify, undo and redo) and
// checked after every edit with the exact oracle of csg_oracle.h and the world
// check (walls, meshes and everything else derived). Destructify must also
// keep the drawn space as it was.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Cobrist/ibrushcsg.h"
#include "Cobrist/ibrushrel.h"
#include "Cobrist/iedspace.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/vecinl.h"
#include "csg_oracle.h"
#include "csg_support.h"
#include "editor/undo.h"
#include "quillon/appobj.h"
#include "world_check.h"

namespace {

constexpr int kBoxes = 128;
constexpr int kEdits = 32;

class CSGEditsPropertyTest : public CSGWorldTest {
protected:
    // The brushes a user can pick: neither fragments nor walls.
    std::vector<IEditBrush*> Picks(int32_t flags = -1) {
        std::vector<IEditBrush*> picks;
        cAutoIPtr<IEditBrushIter> iter(Space(0)->CreateIter(kEBT_Solid, flags, kBF_SubResult | kBF_HollowResult));
        for (; !iter->Done(); iter->Next())
            picks.push_back(iter->AccessBrush());
        return picks;
    }

    // Boxes on the unit grid in a space about eight times their size, so that
    // they overlap; one in 16 a subtraction (a quarter of those hollow), one
    // other in 64 hollow.
    void MakeLevel(std::mt19937& rng) {
        std::uniform_int_distribution<int> pos(0, 48), size(1, 12);
        for (int i = 0; i < kBoxes; ++i) {
            const vec3f extent(static_cast<float>(size(rng)), static_cast<float>(size(rng)),
                               static_cast<float>(size(rng)) / 2);
            const vec3f lo(static_cast<float>(pos(rng)), static_cast<float>(pos(rng)),
                           static_cast<float>(pos(rng) / 4));
            IEditBrush* box = Box(lo + extent * 0.5f, extent);
            if (i % 16 == 5)
                box->SetFlag(i % 64 == 5 ? kBF_Subtraction | kBF_Hollow : kBF_Subtraction, 1);
            else if (i % 64 == 40)
                box->SetFlag(kBF_Hollow, 1);
        }
    }

    // The pieces drawn for originals other than the walls of hollow brushes
    // other than `keep` (those are made again from their hollow brush).
    std::vector<sQBox> Drawn(const sCSGLevelState& state, IEditBrush* keep) {
        std::vector<sQBox> boxes;
        for (const sDrawnPiece& piece : state.pieces) {
            if (piece.original->GetFlags() & kBF_HollowResult) {
                cAutoIPtr<IEditBrush> owner(
                    m_pRel->GetRelatedBrush(kBrushRel_HollowResult | kBrushRel_Reverse, piece.original));
                if (owner != keep)
                    continue;
            }
            boxes.push_back(piece.box);
        }
        return boxes;
    }

    static int64_t Sum(const std::vector<sQBox>& boxes) {
        int64_t sum = 0;
        for (const sQBox& b : boxes)
            sum += b.Volume();
        return sum;
    }

    // Destructify of a random subtraction or hollow brush: the drawn space is
    // the same after it, in sum and inside the brush.
    std::string Destructify(std::mt19937& rng) {
        std::vector<IEditBrush*> picks = Picks(kBF_Subtraction | kBF_Hollow);
        if (picks.empty())
            return "destructify: nothing to bake";
        IEditBrush* b = picks[rng() % picks.size()];
        const std::string what = "destructify brush " + std::to_string(b->GetID());
        sQBox region;
        std::string why;
        if (!QuarterBoxOf(b, &region, &why))
            return what + ": " + why;
        const std::vector<sQBox> before = Drawn(CheckCSGLevel(WR(), m_pRel), b);
        m_pCSG->Destructify(b);
        const std::vector<sQBox> after = Drawn(CheckCSGLevel(WR(), m_pRel), nullptr);
        EXPECT_EQ(Sum(after), Sum(before)) << what;
        EXPECT_EQ(UnionVolumeWithin(region, after), UnionVolumeWithin(region, before)) << what;
        return what;
    }

    std::string Edit(std::mt19937& rng, IUndoManager* undo) {
        std::uniform_int_distribution<int> step(-6, 6);
        const int kind = static_cast<int>(rng() % 8);
        if (kind == 6)
            return undo->Undo() == S_OK ? "undo" : "undo: nothing";
        if (kind == 7)
            return undo->Redo() == S_OK ? "redo" : "redo: nothing";
        std::vector<IEditBrush*> picks = Picks();
        IEditBrush* b = picks[rng() % picks.size()];
        const std::string id = " brush " + std::to_string(b->GetID());
        undo->BeginAction(kURT_Undo);
        std::string what;
        switch (kind) {
        case 0:
        case 1:
            b->Translate(
                vec3f(static_cast<float>(step(rng)), static_cast<float>(step(rng)), static_cast<float>(step(rng))));
            what = "move" + id;
            break;
        case 2:
            b->SetFlag(kBF_Subtraction, (b->GetFlags() & kBF_Subtraction) == 0);
            what = "toggle subtraction" + id;
            break;
        case 3:
            b->SetFlag(kBF_Hollow, (b->GetFlags() & kBF_Hollow) == 0);
            what = "toggle hollow" + id;
            break;
        case 4:
            WR()->LockForMajorGeom();
            WR()->DestroyBrush(b);
            WR()->UnlockForMajorGeom();
            what = "destroy" + id;
            break;
        default:
            what = Destructify(rng);
            break;
        }
        undo->EndAction(kURT_Undo);
        return what;
    }
};

TEST_F(CSGEditsPropertyTest, RandomLevelsStayExactThroughRandomEdits) {
    cAutoIPtr<IUndoManager> undo(AppGetObj<IUndoManager>(IID_IUndoManager));
    ASSERT_NE(undo, nullptr);
    // One seed keeps the run short under the sanitizers; other seeds have
    // been run the same way.
    std::mt19937 rng(1);
    cWorldCheck world(WR());
    MakeLevel(rng);
    sCSGLevelState state = CheckCSGLevel(WR(), m_pRel);
    ASSERT_EQ(state.faults, std::vector<std::string>()) << "after the level was made";
    ASSERT_EQ(world.Check(), "") << "after the level was made";
    for (int e = 0; e < kEdits; ++e) {
        const std::string what = Edit(rng, undo);
        state = CheckCSGLevel(WR(), m_pRel);
        ASSERT_EQ(state.faults, std::vector<std::string>()) << "edit " << e << ": " << what;
        ASSERT_EQ(world.Check(), "") << "edit " << e << ": " << what;
    }
    undo->Clear();
    for (IEditBrush* b : Picks())
        WR()->DestroyBrush(b);
    EXPECT_EQ(CountWithFlags(-1), 0);
}

}  // namespace
