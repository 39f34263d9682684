// The spatial index behind the overlap search: the search must give exactly
// the brushes, in exactly the order, that a walk over edit space 0 gives,
// however the brushes have been made, moved, flagged, destroyed or loaded.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Cobrist/BrushSet.h"
#include "Cobrist/ibrushcsg.h"
#include "Cobrist/ibrushset.h"
#include "Cobrist/iedspace.h"
#include "cobrist_world.h"
#include "comtools/apis/ipointer.h"
#include "csg_support.h"
#include "quillon/appobj.h"
#include "quillon/idman.h"
#include "quillon/nxstream.h"

namespace {

// At every major-geometry change (where the CSG run searches), compares the
// search for subtractions near the changed brush with a walk over the space.
class cSearchCheckSink : public cDefaultEditorWRSink {
public:
    cSearchCheckSink(IEditorWR* wr, IBrushCSG* csg) : m_pWR(wr), m_pCSG(csg) {}
    HRESULT OnBrushEdit(IEditBrush* brush, int32_t bits) override {
        if ((bits & kBM_MajorGeom) == 0 || brush->GetEditSpaceID() != 0)
            return S_OK;
        std::vector<int32_t> walked;
        cAutoIPtr<IEditBrushIter> iter(m_pWR->AccessEditSpace(0)->CreateIter(kEBT_Solid, kBF_Subtraction, 0));
        for (; !iter->Done(); iter->Next()) {
            IEditBrush* x = iter->AccessBrush();
            if (m_pCSG->SpheresOverlap(brush, x) && m_pCSG->BoxesOverlap(brush, x))
                walked.push_back(x->GetID());
        }
        cAutoIPtr<IBrushSet> found(m_pCSG->GetIntersectingBrushes(brush, kEBT_Solid, kBF_Subtraction, 0));
        ++m_Checks;
        if (SetIds(found) != walked)
            ++m_Mismatches;
        return S_OK;
    }
    int m_Checks = 0;
    int m_Mismatches = 0;

private:
    IEditorWR* m_pWR;
    IBrushCSG* m_pCSG;
};

class BrushIndexTest : public CobristWorldTest {
protected:
    void SetUp() override {
        CobristWorldTest::SetUp();
        m_pCSG = AppGetObj<IBrushCSG>(IID_IBrushCSG);
    }
    void TearDown() override {
        for (IEditBrush* brush : m_Brushes)
            brush->Release();
        m_pCSG->Release();
        CobristWorldTest::TearDown();
    }

    IEditBrush* Box(const vec3f& centre, const vec3f& size) {
        IEditBrush* box = MakeBox(WR(), 0, centre, size);
        m_Brushes.push_back(box);
        return box;
    }

    // What a walk over edit space 0 finds, in its order.
    std::vector<int32_t> Walk(IEditBrush* probe, int32_t typeMask, int32_t flagMask, int32_t exclude) {
        std::vector<int32_t> ids;
        cAutoIPtr<IEditBrushIter> iter(Space(0)->CreateIter(typeMask, flagMask, exclude));
        for (; !iter->Done(); iter->Next()) {
            IEditBrush* x = iter->AccessBrush();
            if (m_pCSG->SpheresOverlap(probe, x) && m_pCSG->BoxesOverlap(probe, x))
                ids.push_back(x->GetID());
        }
        return ids;
    }

    // Every brush of the space as a probe, with the masks the CSG run uses.
    void ExpectSearchesAgreeWithWalks() {
        static const int32_t kMasks[][3] = {{1, -1, 0}, {1, kBF_Subtraction, 0}, {1, -1, 0xA}, {-1, -1, 0}};
        std::vector<IEditBrush*> probes;
        cAutoIPtr<IEditBrushIter> iter(Space(0)->CreateIter(-1, -1, 0));
        for (; !iter->Done(); iter->Next())
            probes.push_back(iter->GetBrush());
        ASSERT_FALSE(probes.empty());
        for (IEditBrush* probe : probes) {
            for (const auto& m : kMasks) {
                cAutoIPtr<IBrushSet> found(m_pCSG->GetIntersectingBrushes(probe, m[0], m[1], m[2]));
                const std::vector<int32_t> walked = Walk(probe, m[0], m[1], m[2]);
                EXPECT_EQ(SetIds(found), walked) << "probe " << probe->GetID() << " masks " << m[1] << " " << m[2];
            }
            probe->Release();
        }
    }

    IBrushCSG* m_pCSG = nullptr;
    std::vector<IEditBrush*> m_Brushes;
};

vec3f RandomVec(std::mt19937& rng, float lo, float hi) {
    std::uniform_real_distribution<float> r(lo, hi);
    return vec3f(r(rng), r(rng), r(rng));
}

TEST_F(BrushIndexTest, SearchesMatchWalksThroughMovesFlagsAndDestruction) {
    std::mt19937 rng(42);
    for (int i = 0; i < 40; ++i)
        Box(RandomVec(rng, -30, 30), RandomVec(rng, 1, 6));
    // Brushes too large for the grid, and one far away.
    Box(vec3f(0, 0, 0), vec3f(300, 2, 2));
    Box(vec3f(5, 5, 5), vec3f(90, 90, 90));
    Box(vec3f(4000, 0, 0), vec3f(2, 2, 2));
    ExpectSearchesAgreeWithWalks();

    for (int i = 0; i < 6; ++i)
        m_Brushes[static_cast<size_t>(i * 5)]->SetFlag(kBF_Subtraction, 1);
    ExpectSearchesAgreeWithWalks();

    for (int i = 0; i < 20; ++i) {
        IEditBrush* brush = m_Brushes[static_cast<size_t>(rng() % m_Brushes.size())];
        if (brush->GetEditSpaceID() != 0)
            continue;
        brush->Translate(RandomVec(rng, -20, 20));
        if (i % 4 == 0)
            brush->SetScale(RandomVec(rng, 0.5f, 12));
    }
    ExpectSearchesAgreeWithWalks();

    for (int i = 0; i < 8; ++i)
        WR()->DestroyBrush(m_Brushes[static_cast<size_t>(3 + i * 4)]);
    ExpectSearchesAgreeWithWalks();
}

// Brushes of every size, from a fraction of the finest cube to far wider than
// the level, filed on the levels of their sizes; moves and rescales take them
// from level to level, and a brush too far out for any grid is still found.
TEST_F(BrushIndexTest, SearchesMatchWalksForBrushesOfEverySize) {
    std::mt19937 rng(7);
    for (const float size : {0.5f, 3.0f, 9.0f, 17.0f, 40.0f, 130.0f, 600.0f, 2500.0f, 9000.0f}) {
        for (int i = 0; i < 6; ++i)
            Box(RandomVec(rng, -400, 400), RandomVec(rng, size * 0.5f, size));
    }
    Box(vec3f(2.0e8f, 0, 0), vec3f(4, 4, 4));
    Box(vec3f(0, 0, 0), vec3f(3.0e8f, 4, 4));
    ExpectSearchesAgreeWithWalks();

    for (int i = 0; i < 30; ++i) {
        IEditBrush* brush = m_Brushes[static_cast<size_t>(rng() % m_Brushes.size())];
        brush->Translate(RandomVec(rng, -300, 300));
        if (i % 2 == 0)
            brush->SetScale(RandomVec(rng, 0.5f, i % 4 == 0 ? 3000.0f : 20.0f));
    }
    ExpectSearchesAgreeWithWalks();
}

// The walls of a moved hollow subtraction are rebuilt, and run the CSG
// update, while the hollow brush's own change is still being handled: the
// search must find the brush where it has gone already.
TEST_F(BrushIndexTest, SearchesDuringAHollowBrushsChangeFindItWhereItIs) {
    IEditBrush* hollow = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    Box(vec3f(30, 0, 0), vec3f(3, 3, 3));
    hollow->SetFlag(kBF_Subtraction, 1);
    hollow->SetFlag(kBF_Hollow, 1);
    auto* sink = new cSearchCheckSink(WR(), m_pCSG);
    WR()->Connect(sink);
    hollow->Translate(vec3f(30, 0, 0));
    WR()->Disconnect(sink);
    EXPECT_GT(sink->m_Checks, 6);
    EXPECT_EQ(sink->m_Mismatches, 0);
    sink->Release();
}

TEST_F(BrushIndexTest, LoadedBrushesAreFoundAndAResetForgetsEverything) {
    std::mt19937 rng(9);
    for (int i = 0; i < 20; ++i)
        Box(RandomVec(rng, -10, 10), RandomVec(rng, 1, 4));
    m_Brushes[2]->SetFlag(kBF_Subtraction, 1);
    // Stored as persistence stores them: the brush IDs first, so that the
    // load maps them to free ones.
    cAutoIPtr<INxBufStream> stream(CreateEmptyNxBufStream(0, 4096));
    cAutoIPtr<IIDManager> ids(WR()->GetBrushIDManager());
    ASSERT_GE(ids->Write(stream), 0);
    ASSERT_EQ(WR()->Write(stream), S_OK);
    for (IEditBrush* brush : m_Brushes)
        brush->Release();
    m_Brushes.clear();

    ASSERT_EQ(WR()->Reset(), S_OK);
    IEditBrush* alone = Box(vec3f(0, 0, 0), vec3f(50, 50, 50));
    cAutoIPtr<IBrushSet> none(m_pCSG->GetIntersectingBrushes(alone, -1, -1, 0));
    EXPECT_EQ(SetIds(none), std::vector<int32_t>{alone->GetID()});

    stream->Seek(0, 0);
    ASSERT_GE(ids->Read(stream), 0);
    ASSERT_EQ(WR()->MergeRead(stream, 8), S_OK);
    ids->EndLoad();
    ExpectSearchesAgreeWithWalks();
}

}  // namespace
