// The CSG update: the queues, the run that cuts queued brushes with queued
// subtractions, restrictions, the overlap search and Destructify.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Cobrist/BrushSet.h"
#include "Cobrist/ibrushcsg.h"
#include "Cobrist/ibrushrel.h"
#include "Cobrist/ibrushset.h"
#include "Cobrist/iedspace.h"
#include "cobrist_world.h"
#include "comtools/apis/ipointer.h"
#include "csg_support.h"
#include "quillon/appobj.h"
#include "quillon/critmsg.h"
#include "quillon/idman.h"
#include "quillon/nxstream.h"

namespace {

// Records creation and destruction notifications of brushes in edit spaces
// (not the temporary ones of the geometric operations) as (bits, brush ID).
class cLifeLog : public cDefaultEditorWRSink {
public:
    // One notification as it arrived. Its bits may have more than one flag set, so the searches
    // below test for a single bit.
    struct sEvent {
        int32_t bits;
        int32_t id;
    };
    HRESULT OnBrushEdit(IEditBrush* brush, int32_t bits) override {
        // Temporaries have no edit space and are dropped here. An entry's position in m_Events
        // stands for its time, which is what the tests compare.
        if (brush->GetEditSpaceID() != kNoEditSpace &&
            (bits & (kBM_PreCreate | kBM_Create | kBM_PreDestroy | kBM_Destroy)))
            m_Events.push_back({bits, brush->GetID()});
        return S_OK;
    }
    // Index of the first (last) event with the bit, or -1.
    int First(int32_t bit) const {
        for (size_t i = 0; i < m_Events.size(); ++i)
            if (m_Events[i].bits & bit)
                return static_cast<int>(i);
        return -1;
    }
    // The index is unsigned, so the loop tests before it decrements: with one event it visits 0
    // and stops, and with none the body is skipped and -1 results.
    int Last(int32_t bit) const {
        for (size_t i = m_Events.size(); i-- > 0;)
            if (m_Events[i].bits & bit)
                return static_cast<int>(i);
        return -1;
    }
    std::vector<sEvent> m_Events;
};

// Fixture for runs of the CSG update. Tests queue brushes through Run, read the outcome from
// relations and flags, and check the shape by volume, which does not depend on how the solid was
// divided.
class BrushCSGTest : public CSGWorldTest {
protected:
    // Takes no edit space; a subtraction for another space has to be built from Box and flagged by
    // hand.
    IEditBrush* Subtraction(const vec3f& center, const vec3f& size) {
        IEditBrush* s = Box(center, size);
        s->SetFlag(kBF_Subtraction, 1);
        return s;
    }
    // Queues the subtractions and the brushes and runs the update.
    HRESULT Run(std::initializer_list<IEditBrush*> subtractions, std::initializer_list<IEditBrush*> brushes) {
        for (IEditBrush* s : subtractions)
            m_pCSG->QueueSubtraction(s);
        for (IEditBrush* b : brushes)
            m_pCSG->QueueBrush(b);
        return m_pCSG->UpdateCSG();
    }
    // The fragments made from `from` that are not cut any further.
    std::vector<IEditBrush*> Leaves(IEditBrush* from) {
        std::vector<IEditBrush*> leaves;
        IBrushSet* set = Related(kBrushRel_SourceResult, from);
        for (int i = 0; i < set->GetNumBrushes(); ++i) {
            IEditBrush* f = set->AccessBrush(i);
            // A fragment with this flag was cut again, so its own fragments stand for it. One that
            // a later subtraction removed whole has the flag but no fragments, and so adds
            // nothing.
            if (f->GetFlags() & kBF_HasSubResults) {
                const std::vector<IEditBrush*> more = Leaves(f);
                leaves.insert(leaves.end(), more.begin(), more.end());
            } else {
                leaves.push_back(f);
            }
        }
        return leaves;
    }
    double Volume(const std::vector<IEditBrush*>& brushes) {
        double sum = 0.0;
        // The sum is the volume of the solid only if the brushes do not overlap; fragments that
        // shared space would count it twice and fail the volume checks.
        for (IEditBrush* b : brushes)
            sum += BrushVolume(b);
        return sum;
    }
    double Common(IEditBrush* a, IEditBrush* b) {
        cAutoIPtr<IEditBrush> common(m_pCSG->Intersect(a, b, kEBT_Solid));
        return common != nullptr ? BrushVolume(common) : 0.0;
    }
    cLifeLog* Listen() {
        auto* log = new cLifeLog;
        WR()->Connect(log);
        m_Logs.push_back(log);
        return log;
    }
    // The logs stay readable until the end of the test.
    void StopListening() {
        // Call this before the checks: what happens after the disconnection, such as the end of
        // the test, stays out of the record. The list is emptied so that no log is disconnected
        // twice.
        for (cLifeLog* log : m_Logs) {
            WR()->Disconnect(log);
            Hold(log);
        }
        m_Logs.clear();
    }

    std::vector<cLifeLog*> m_Logs;
};

TEST_F(BrushCSGTest, AnEmptyRunDoesNothing) {
    EXPECT_EQ(m_pCSG->UpdateCSG(), S_FALSE);
    EXPECT_FALSE(m_pCSG->IsUpdating());
}

TEST_F(BrushCSGTest, QueuesTakeEachBrushOnceAndReportWrongEntries) {
    IEditBrush* s = Subtraction(vec3f(0, 0, 0), vec3f(1, 1, 1));
    IEditBrush* t = Box(vec3f(5, 0, 0), vec3f(1, 1, 1));
    EXPECT_EQ(m_pCSG->QueueSubtraction(s), S_OK);
    EXPECT_EQ(m_pCSG->QueueSubtraction(s), S_FALSE);
    EXPECT_EQ(m_pCSG->QueueBrush(t), S_OK);
    EXPECT_EQ(m_pCSG->QueueBrush(t), S_FALSE);
    {
        cCritMsgCapture capture;
        // A null brush is refused with E_FAIL and a message. The two wrong entries further down
        // are reported as well, but they are still accepted with S_OK.
        EXPECT_EQ(m_pCSG->QueueBrush(nullptr), E_FAIL);
        EXPECT_EQ(m_pCSG->QueueSubtraction(nullptr), E_FAIL);
        EXPECT_EQ(capture.CountOf("pBrush != NULL"), 2u);
        IEditBrush* loose = Box(vec3f(9, 0, 0), vec3f(1, 1, 1), kNoEditSpace);
        // t is already in the brush queue and is taken again here, so the check for duplicates is
        // made per queue.
        EXPECT_EQ(m_pCSG->QueueSubtraction(t), S_OK);
        EXPECT_EQ(capture.CountOf("pBrush->GetFlags() & kBF_Subtraction"), 1u);
        EXPECT_EQ(m_pCSG->QueueBrush(loose), S_OK);
        EXPECT_EQ(capture.CountOf("pBrush->GetEditSpaceID() != kNoEditSpace"), 1u);
    }
    EXPECT_EQ(m_pCSG->UpdateCSG(), S_OK);
    EXPECT_EQ(m_pCSG->UpdateCSG(), S_FALSE) << "the queues are empty after a run";
}

// Tries to queue and run from inside a run.
class cReentrySink : public cDefaultEditorWRSink {
public:
    cReentrySink(IBrushCSG* csg, IEditBrush* probe) : m_pCSG(csg), m_pProbe(probe) {}
    HRESULT OnBrushEdit(IEditBrush*, int32_t bits) override {
        // Creation events outside a run, such as for a box built by a test, are skipped; only
        // those sent while the update is busy try the calls.
        if ((bits & kBM_Create) && m_pCSG->IsUpdating()) {
            // Counted so the test can show that the sink was reached; otherwise an empty result
            // list would pass unnoticed.
            ++m_Calls;
            m_Results.push_back(m_pCSG->QueueBrush(m_pProbe));
            m_Results.push_back(m_pCSG->UpdateCSG());
        }
        return S_OK;
    }
    IBrushCSG* m_pCSG;
    IEditBrush* m_pProbe;
    int m_Calls = 0;
    std::vector<HRESULT> m_Results;
};

TEST_F(BrushCSGTest, NothingQueuesOrRunsWhileARunIsInProgress) {
    IEditBrush* t = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    IEditBrush* s = Subtraction(vec3f(0, 0, 2), vec3f(2, 2, 2));
    IEditBrush* probe = Box(vec3f(20, 0, 0), vec3f(1, 1, 1));
    auto* sink = new cReentrySink(m_pCSG, probe);
    WR()->Connect(sink);
    EXPECT_EQ(Run({s}, {t}), S_OK);
    WR()->Disconnect(sink);
    EXPECT_GT(sink->m_Calls, 0);
    for (HRESULT hr : sink->m_Results)
        EXPECT_EQ(hr, S_FALSE);
    sink->Release();
    EXPECT_EQ(m_pCSG->UpdateCSG(), S_FALSE) << "the probe was not queued";
}

TEST_F(BrushCSGTest, OneSubtractionCutsTheBoxIntoRelatedFragmentsPostedAfterTheRun) {
    // The box spans -2 to 2 on each axis and the subtraction spans 1 to 3 in z, so they share 2 *
    // 2 * 1 = 4 of the 64 units. Five of the subtraction's faces pass through the box and split
    // off a fragment each; the sixth, at z = 3, lies above it.
    IEditBrush* t = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    IEditBrush* s = Subtraction(vec3f(0, 0, 2), vec3f(2, 2, 2));
    cLifeLog* log = Listen();
    ASSERT_EQ(Run({s}, {t}), S_OK);
    StopListening();

    EXPECT_TRUE(t->GetFlags() & kBF_HasSubResults);
    EXPECT_TRUE(m_pRel->HasRelation(kBrushRel_CutBy, t, s));
    IBrushSet* fragments = Related(kBrushRel_SourceResult, t);
    ASSERT_EQ(fragments->GetNumBrushes(), 5) << "the face above the box cuts nothing";
    // The same fragments hang on both parents: on the box they came from and on the subtraction
    // that made them.
    EXPECT_EQ(SetIds(Related(kBrushRel_SubtractionResult, s)), SetIds(fragments));
    for (int i = 0; i < fragments->GetNumBrushes(); ++i) {
        IEditBrush* f = fragments->AccessBrush(i);
        EXPECT_TRUE(f->GetFlags() & kBF_SubResult);
        EXPECT_EQ(f->GetEditSpaceID(), 0);
        EXPECT_TRUE(Alive(f));
    }
    EXPECT_NEAR(Volume(Leaves(t)), 64.0 - 4.0, 1e-3);
    // Every fragment's creation is announced after the last one was made.
    ASSERT_GE(log->First(kBM_Create), 0);
    EXPECT_GT(log->First(kBM_Create), log->Last(kBM_PreCreate));
    int created = 0;
    for (const auto& e : log->m_Events)
        created += (e.bits & kBM_Create) != 0 && (e.bits & kBM_PreCreate) == 0;
    EXPECT_GE(created, 5);
}

// The whole run as a world sink hears it: the old fragments go, the
// subtraction's temporaries come and go, each fragment is made in the edit
// space as its piece is cut and announced after the cut.
TEST_F(BrushCSGTest, SinksHearTheRunsBrushesComeAndGoInOrder) {
    IEditBrush* t = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    IEditBrush* s = Subtraction(vec3f(0, 0, 2), vec3f(2, 2, 2));
    auto* sink = new cLifeSequenceSink;
    WR()->Connect(sink);
    ASSERT_EQ(Run({s}, {t}), S_OK);
    WR()->Disconnect(sink);
    Hold(sink);
    // The fragments take the IDs the old ones gave back, the last given back
    // first.
    const std::vector<std::string> expected =
        Join({Gone(0, "0"),
              Gone(1, "0"),
              Gone(2, "0"),
              Gone(3, "0"),
              Gone(4, "0"),
              Made(0, "none"),
              Made(5, "none"),
              Gone(5, "none"),
              Made(5, "none"),
              Made(6, "none"),
              Made(7, "none"),
              Made(8, "none"),
              Made(9, "none"),
              Gone(0, "none"),
              {"pre-create #0 0", "pre-create #4 0", "pre-create #3 0", "pre-create #2 0", "pre-create #1 0"},
              {"create #0 0", "create #4 0", "create #3 0", "create #2 0", "create #1 0"}});
    // The whole sequence is compared, so an extra, missing or reordered notice fails. The creates
    // repeat the order of the pre-creates (#0, #4, #3, #2, #1): posting keeps the order in which
    // the fragments were made.
    EXPECT_EQ(sink->m_Events, expected);
}

TEST_F(BrushCSGTest, TwoSubtractionsGiveBothLevelsOfFragments) {
    IEditBrush* t = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    // The first takes z from 1 to 3 and the second x from 1 to 3, with their other axes from -1 to
    // 1. They touch only along the edge x = 1, z = 1, so 4 + 4 = 8 units go and 56 remain.
    IEditBrush* s1 = Subtraction(vec3f(0, 0, 2), vec3f(2, 2, 2));
    IEditBrush* s2 = Subtraction(vec3f(2, 0, 0), vec3f(2, 2, 2));
    cLifeLog* log = Listen();
    ASSERT_EQ(Run({s1, s2}, {t}), S_OK);
    StopListening();

    IBrushSet* first = Related(kBrushRel_SourceResult, t);
    int cutFragments = 0;
    for (int i = 0; i < first->GetNumBrushes(); ++i) {
        IEditBrush* f = first->AccessBrush(i);
        // The second subtraction cuts fragments of the first: a first-level fragment it reached
        // becomes a source itself, with its own relation to s2.
        if (!(f->GetFlags() & kBF_HasSubResults))
            continue;
        ++cutFragments;
        EXPECT_TRUE(f->GetFlags() & kBF_SubResult);
        EXPECT_TRUE(m_pRel->HasRelation(kBrushRel_CutBy, f, s2));
        IBrushSet* second = Related(kBrushRel_SourceResult, f);
        for (int k = 0; k < second->GetNumBrushes(); ++k)
            EXPECT_TRUE(m_pRel->HasRelation(kBrushRel_SubtractionResult, s2, second->AccessBrush(k)));
    }
    EXPECT_GT(cutFragments, 0);
    cAutoIPtr<IEditBrush> both(m_pCSG->Intersect(s1, s2, kEBT_Solid));
    // The part both subtractions cover would be taken off twice, so it is added back once.
    const double removed = Common(t, s1) + Common(t, s2) - (both != nullptr ? Common(t, both) : 0.0);
    EXPECT_NEAR(Volume(Leaves(t)), 64.0 - removed, 1e-3);
    EXPECT_GT(log->First(kBM_Create), log->Last(kBM_PreCreate)) << "both levels are posted after the run";
}

// Rotated subtractions leave irregular fragments, whose vertex mean is not
// the middle of their extent; the second subtraction must still find every
// one it overlaps.
TEST_F(BrushCSGTest, TwoRotatedSubtractionsRemoveExactlyWhatTheyCover) {
    // Without snapping the rotated corners stay where the rotation put them, so the measured
    // volumes can be compared with the overlaps.
    Space(0)->DisableVertexSnap();
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        IEditBrush* t = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
        IEditBrush* s[2];
        for (IEditBrush*& sub : s) {
            // Centres lie within 2 of the origin on each axis and edges run from 0.5 to 2.5, so no
            // size reaches 0. The rotation axis has z = 1 and therefore cannot vanish.
            sub = MakeBox(WR(), 0, vec3f(2 * unit(rng), 2 * unit(rng), 2 * unit(rng)),
                          vec3f(1.5f + unit(rng), 1.5f + unit(rng), 1.5f + unit(rng)),
                          mat3f(vec3f(unit(rng), unit(rng), 1.0f), 3.0f * unit(rng)));
            Hold(sub);
            sub->SetFlag(kBF_Subtraction, 1);
        }
        ASSERT_EQ(Run({s[0], s[1]}, {t}), S_OK);
        cAutoIPtr<IEditBrush> both(m_pCSG->Intersect(s[0], s[1], kEBT_Solid));
        const double removed = Common(t, s[0]) + Common(t, s[1]) - (both != nullptr ? Common(t, both) : 0.0);
        EXPECT_NEAR(Volume(Leaves(t)), 64.0 - removed, 2e-3 * 64.0);
        for (IEditBrush* brush : {t, s[0], s[1]})
            WR()->DestroyBrush(brush);
    }
}

TEST_F(BrushCSGTest, ASubtractionCutsOnlyItsOwnEditSpaceAndFragmentsStayThere) {
    int space1 = -1;
    ASSERT_EQ(WR()->CreateEditSpace(&space1), S_OK);
    IEditBrush* t0 = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    IEditBrush* t1 = Box(vec3f(0, 0, 0), vec3f(4, 4, 4), space1);
    IEditBrush* s1 = Box(vec3f(0, 0, 2), vec3f(2, 2, 2), space1);
    s1->SetFlag(kBF_Subtraction, 1);
    // Queued first, the brush of edit space 0 must not decide where the
    // fragments of the other go.
    ASSERT_EQ(Run({s1}, {t0, t1}), S_OK);
    EXPECT_FALSE(t0->GetFlags() & kBF_HasSubResults);
    EXPECT_TRUE(t1->GetFlags() & kBF_HasSubResults);
    IBrushSet* fragments = Related(kBrushRel_SourceResult, t1);
    ASSERT_GT(fragments->GetNumBrushes(), 0);
    for (int i = 0; i < fragments->GetNumBrushes(); ++i)
        EXPECT_EQ(fragments->AccessBrush(i)->GetEditSpaceID(), space1);
    EXPECT_EQ(CountWithFlags(kBF_SubResult), 0) << "nothing in edit space 0";
}

// The centres lie farther apart than the root of the summed squared radii,
// but the small box reaches over the corner of the large one.
TEST_F(BrushCSGTest, ASubtractionOverACornerCutsTheCorner) {
    IEditBrush* t = Box(vec3f(0, 0, 0), vec3f(2, 2, 2));
    // The centres are 1.5 * sqrt(3) = 2.60 apart. The half diagonals are sqrt(3) = 1.73 each, so
    // their sum, 3.46, reaches over that distance while the root of the summed squares, 2.45,
    // would miss the pair. The shared corner is a cube with an edge of 0.5, or 0.125 of the 8
    // units.
    IEditBrush* s = Subtraction(vec3f(1.5f, 1.5f, 1.5f), vec3f(2, 2, 2));
    ASSERT_EQ(Run({s}, {t}), S_OK);
    EXPECT_TRUE(t->GetFlags() & kBF_HasSubResults);
    EXPECT_NEAR(Volume(Leaves(t)), 8.0 - 0.5 * 0.5 * 0.5, 1e-3);
}

// Saved and loaded as persistence does it, the CSG products come back with
// their relations, mapped to the brushes as loaded.
TEST_F(BrushCSGTest, CutBrushesAndTheirRelationsSurviveASaveAndLoad) {
    IEditBrush* t = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    IEditBrush* s = Subtraction(vec3f(0, 0, 2), vec3f(2, 2, 2));
    ASSERT_EQ(Run({s}, {t}), S_OK);
    const int fragments = Related(kBrushRel_SourceResult, t)->GetNumBrushes();
    ASSERT_GT(fragments, 0);
    cAutoIPtr<INxBufStream> stream(CreateEmptyNxBufStream(0, 4096));
    cAutoIPtr<IIDManager> ids(WR()->GetBrushIDManager());
    // IDs, brushes and relations are written in this order and have to be read back in the same
    // one, as they follow one another in a single stream.
    ids->Write(stream);
    WR()->Write(stream);
    m_pRel->Save(stream);
    // A brush made before the load takes a stored ID, so that the load maps.
    WR()->Reset();
    m_pRel->Clear();
    IEditBrush* early = Box(vec3f(50, 0, 0), vec3f(1, 1, 1));
    ASSERT_EQ(early->GetID(), 0);

    stream->Seek(0, 0);
    ASSERT_GE(ids->Read(stream), 0);
    ASSERT_EQ(WR()->MergeRead(stream, 8), S_OK);
    ASSERT_EQ(m_pRel->Load(stream, 8), S_OK);
    // The load is closed only after the relations are in, because they too refer to brushes as
    // they were stored.
    ids->EndLoad();

    int loadedFragments = 0;
    cAutoIPtr<IEditBrushIter> iter(Space(0)->CreateIter(-1, kBF_SubResult, 0));
    for (; !iter->Done(); iter->Next()) {
        IEditBrush* f = iter->AccessBrush();
        ++loadedFragments;
        cAutoIPtr<IEditBrush> source(m_pRel->GetRelatedBrush(kBrushRel_SourceResult | kBrushRel_Reverse, f));
        cAutoIPtr<IEditBrush> maker(m_pRel->GetRelatedBrush(kBrushRel_SubtractionResult | kBrushRel_Reverse, f));
        ASSERT_NE(source, nullptr);
        ASSERT_NE(maker, nullptr);
        EXPECT_TRUE(Alive(source));
        EXPECT_TRUE(source->GetFlags() & kBF_HasSubResults);
        EXPECT_TRUE(maker->GetFlags() & kBF_Subtraction);
        EXPECT_TRUE(m_pRel->HasRelation(kBrushRel_CutBy, source, maker));
        // The brush made early holds ID 0. A relation taken over with its stored number could lead
        // to it instead of to the loaded brush.
        EXPECT_NE(static_cast<IEditBrush*>(source), early);
    }
    EXPECT_EQ(loadedFragments, fragments);
}

TEST_F(BrushCSGTest, TargetInsideTheSubtractionIsCutAndEmpty) {
    IEditBrush* t = Box(vec3f(0, 0, 0), vec3f(1, 1, 1));
    IEditBrush* s = Subtraction(vec3f(0, 0, 0), vec3f(3, 3, 3));
    ASSERT_EQ(Run({s}, {t}), S_OK);
    // A box removed whole is still marked as cut and linked to the subtraction. The flag is what
    // tells it from an untouched box, which has no fragments either.
    EXPECT_TRUE(t->GetFlags() & kBF_HasSubResults);
    EXPECT_TRUE(m_pRel->HasRelation(kBrushRel_CutBy, t, s));
    EXPECT_EQ(Related(kBrushRel_SourceResult, t)->GetNumBrushes(), 0);
}

TEST_F(BrushCSGTest, AQueuedBrushWithoutItsSubtractionComesOutWhole) {
    IEditBrush* t = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    IEditBrush* s = Subtraction(vec3f(0, 0, 2), vec3f(2, 2, 2));
    ASSERT_EQ(Run({s}, {t}), S_OK);
    std::vector<IEditBrush*> old = Leaves(t);
    // The next run destroys these fragments; the extra references keep the pointers usable for the
    // Alive checks and are given back there.
    for (IEditBrush* f : old)
        f->AddRef();
    ASSERT_FALSE(old.empty());

    // The subtraction still overlaps the box but is not queued, and a run cuts with queued
    // subtractions only. Whoever queues a brush must therefore queue what cuts it.
    ASSERT_EQ(Run({}, {t}), S_OK);
    EXPECT_FALSE(t->GetFlags() & kBF_HasSubResults);
    EXPECT_FALSE(m_pRel->HasRelation(kBrushRel_CutBy, t, s));
    EXPECT_EQ(CountWithFlags(kBF_SubResult), 0);
    for (IEditBrush* f : old) {
        EXPECT_FALSE(Alive(f));
        f->Release();
    }
}

TEST_F(BrushCSGTest, ASubtractionMovedAwayLeavesItsTargetWhole) {
    IEditBrush* t = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    IEditBrush* s = Subtraction(vec3f(0, 0, 2), vec3f(2, 2, 2));
    ASSERT_EQ(Run({s}, {t}), S_OK);
    s->SetPosition(vec3f(20, 0, 0));
    // The box has to be queued along with the moved subtraction: the run then discards its old
    // fragments and finds nothing left to cut.
    ASSERT_EQ(Run({s}, {t}), S_OK);
    EXPECT_FALSE(t->GetFlags() & kBF_HasSubResults);
    EXPECT_EQ(CountWithFlags(kBF_SubResult | kBF_HasSubResults), 0);
}

TEST_F(BrushCSGTest, RestrictedSubtractionsCutOnlyTheirPartnersAndWhatWasMadeFromThem) {
    IEditBrush* partner = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    IEditBrush* other = Box(vec3f(0, 0, 6), vec3f(4, 4, 4));
    // Subtractions cut in the order of their IDs: this one, far away for
    // now, cuts before the restricted one.
    IEditBrush* first = Subtraction(vec3f(100, 0, 0), vec3f(2, 2, 2));
    // It spans 1 to 5 in z and so enters both the partner (-2 to 2) and the other box (4 to 8).
    // What stays whole below does so because of the restriction, not the distance.
    IEditBrush* s = Subtraction(vec3f(0, 0, 3), vec3f(2, 2, 4));
    s->SetFlag(kBF_Restricted, 1);

    ASSERT_EQ(Run({s}, {partner, other}), S_OK);
    EXPECT_FALSE(partner->GetFlags() & kBF_HasSubResults) << "no partner yet: nothing is cut";
    EXPECT_FALSE(other->GetFlags() & kBF_HasSubResults);

    ASSERT_EQ(m_pRel->CreateRelation(kBrushRel_AppliesTo, s, partner), S_OK);
    ASSERT_EQ(Run({s}, {partner, other}), S_OK);
    EXPECT_TRUE(partner->GetFlags() & kBF_HasSubResults);
    EXPECT_FALSE(other->GetFlags() & kBF_HasSubResults);

    // A plain subtraction cuts the partner first; the restricted one then cuts
    // the partner's fragments.
    first->SetPosition(vec3f(2, 0, 0));
    ASSERT_EQ(Run({first, s}, {partner, other}), S_OK);
    IBrushSet* fragments = Related(kBrushRel_SourceResult, partner);
    int cutByRestricted = 0;
    for (int i = 0; i < fragments->GetNumBrushes(); ++i) {
        IEditBrush* f = fragments->AccessBrush(i);
        // The test gave only the partner an AppliesTo relation, so the answer for a fragment has
        // to come from following it back to its source.
        EXPECT_TRUE(m_pCSG->SubtractionAppliesTo(s, f));
        cutByRestricted += m_pRel->HasRelation(kBrushRel_CutBy, f, s) ? 1 : 0;
    }
    EXPECT_GT(cutByRestricted, 0);
    EXPECT_FALSE(m_pCSG->SubtractionAppliesTo(s, other));
}

TEST_F(BrushCSGTest, AFragmentWithoutSourceIsReportedAndNotCut) {
    IEditBrush* s = Subtraction(vec3f(0, 0, 0), vec3f(2, 2, 2));
    IEditBrush* orphan = Box(vec3f(0, 0, 0), vec3f(1, 1, 1));
    // The flags are set by hand and no source relation is made. The subtraction is unrestricted
    // and overlaps both brushes, yet the answer is no, because a product whose origin cannot be
    // found is not to be cut.
    orphan->SetFlag(kBF_SubResult, 1);
    IEditBrush* wall = Box(vec3f(0, 0, 0), vec3f(1, 1, 1));
    wall->SetFlag(kBF_HollowResult, 1);
    cCritMsgCapture capture;
    EXPECT_FALSE(m_pCSG->SubtractionAppliesTo(s, orphan));
    EXPECT_FALSE(m_pCSG->SubtractionAppliesTo(s, wall));
    ASSERT_EQ(capture.Count(), 2u);
    EXPECT_EQ(capture.Messages()[0].text, "Sub result " + std::to_string(orphan->GetID()) + " with no source!\n");
    EXPECT_EQ(capture.Messages()[1].text, "Hollow result " + std::to_string(wall->GetID()) + " with no source!\n");
}

TEST_F(BrushCSGTest, IntersectingBrushesComeFromTheBrushsOwnEditSpaceInIdOrder) {
    int space2 = -1;
    ASSERT_EQ(WR()->CreateEditSpace(&space2), S_OK);
    ASSERT_EQ(WR()->CreateEditSpace(&space2), S_OK);
    ASSERT_EQ(space2, 2);
    IEditBrush* far = Box(vec3f(30, 0, 0), vec3f(1, 1, 1));
    IEditBrush* a = Box(vec3f(0, 0, 0), vec3f(2, 2, 2));
    IEditBrush* sub = Subtraction(vec3f(1, 0, 0), vec3f(2, 2, 2));
    IEditBrush* b = Box(vec3f(-1, 0, 0), vec3f(2, 2, 2));
    IEditBrush* probe = Box(vec3f(0, 0, 0), vec3f(3, 3, 3), space2);
    IEditBrush* inSpace2 = Box(vec3f(0, 0, 0), vec3f(3, 3, 3), space2);
    IEditBrush* unplaced = Box(vec3f(0, 0, 0), vec3f(3, 3, 3), kNoEditSpace);
    (void)far;

    // The subtraction has cut a and b: their fragments are left out.
    cAutoIPtr<IBrushSet> all(m_pCSG->GetIntersectingBrushes(unplaced, 1, -1, kBF_SubResult));
    // far lies 30 away, and probe and inSpace2 are in another space, so three brushes remain. The
    // set lists them by ID, which here is the order they were made in.
    EXPECT_EQ(SetIds(all), (std::vector<int32_t>{a->GetID(), sub->GetID(), b->GetID()})) << "no space: edit space 0";
    // The last two arguments filter by flags: the first names flags a brush must have, with -1 for
    // no demand, and the second names flags it must not have.
    cAutoIPtr<IBrushSet> subtractions(m_pCSG->GetIntersectingBrushes(unplaced, 1, kBF_Subtraction, 0));
    EXPECT_EQ(SetIds(subtractions), std::vector<int32_t>{sub->GetID()});
    cAutoIPtr<IBrushSet> plain(m_pCSG->GetIntersectingBrushes(a, 1, -1, kBF_Subtraction | kBF_SubResult));
    EXPECT_EQ(SetIds(plain), (std::vector<int32_t>{a->GetID(), b->GetID()})) << "the brush itself passes";
    cAutoIPtr<IBrushSet> second(m_pCSG->GetIntersectingBrushes(probe, 1, -1, kBF_SubResult));
    EXPECT_EQ(SetIds(second), (std::vector<int32_t>{probe->GetID(), inSpace2->GetID()}));
}

TEST_F(BrushCSGTest, DestructifyOfASubtractionLeavesPlainCopiesOfItsFragments) {
    IEditBrush* t = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    IEditBrush* s = Subtraction(vec3f(0, 0, 2), vec3f(2, 2, 2));
    ASSERT_EQ(Run({s}, {t}), S_OK);
    // Taken before the call, since it destroys the brushes these pointers name; afterwards only
    // the volume and the number are used.
    const std::vector<IEditBrush*> leaves = Leaves(t);
    const double volume = Volume(leaves);
    const int fragments = static_cast<int>(leaves.size());

    cLifeLog* log = Listen();
    ASSERT_EQ(m_pCSG->Destructify(s), S_OK);
    StopListening();

    EXPECT_FALSE(Alive(t));
    EXPECT_FALSE(Alive(s));
    EXPECT_EQ(CountWithFlags(kBF_SubResult | kBF_HasSubResults | kBF_Subtraction), 0);
    std::vector<IEditBrush*> copies;
    cAutoIPtr<IEditBrushIter> iter(Space(0)->CreateIter(-1, -1, 0));
    for (; !iter->Done(); iter->Next())
        copies.push_back(iter->AccessBrush());
    EXPECT_EQ(static_cast<int>(copies.size()), fragments);
    EXPECT_NEAR(Volume(copies), volume, 1e-3);
    // The copies are announced after every destruction.
    EXPECT_GT(log->First(kBM_Create), log->Last(kBM_Destroy));
}

TEST_F(BrushCSGTest, DestructifyLeavesOtherBrushesAlone) {
    IEditBrush* plain = Box(vec3f(0, 0, 0), vec3f(1, 1, 1));
    cLifeLog* log = Listen();
    // A brush that is neither a subtraction nor a product is accepted without effect; S_OK here
    // does not mean that something changed.
    EXPECT_EQ(m_pCSG->Destructify(plain), S_OK);
    StopListening();
    EXPECT_TRUE(Alive(plain));
    EXPECT_TRUE(log->m_Events.empty());
}

}  // namespace
