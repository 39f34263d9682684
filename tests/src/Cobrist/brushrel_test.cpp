// The relation manager: relations kept both ways, its sinks, the world sink
// that drops a destroyed brush's relations, the undoable toggle, the stored
// section and the dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "Cobrist/ibrushrel.h"
#include "Cobrist/ibrushset.h"
#include "cobrist_testbrush.h"
#include "cobrist_world.h"
#include "comtools/apis/ipointer.h"
#include "comtools/apis/objmodel.h"
#include "editor/undo.h"
#include "quillon/appobj.h"
#include "quillon/critmsg.h"
#include "quillon/idman.h"
#include "quillon/log.h"
#include "quillon/nxstream.h"

namespace {

using Strings = std::vector<std::string>;

// Logs "create <from> <to> <kind>" and "destroy <from> <to> <kind> <still
// there>", the last telling whether the entry still existed when the sink was
// told.
class cRelSink : public cCTSAO1<IBrushRelSink, &IID_IBrushRelSink> {
public:
    // The sink takes no reference on the manager, so it must not outlive the fixture's own m_pRel.
    // The tests here release the sink before TearDown runs.
    explicit cRelSink(IBrushRel* rel) : m_pRel(rel) {}

    HRESULT OnCreateRelation(IEditBrush* from, IEditBrush* to, int32_t kind) override {
        m_Log.push_back(Text("create", from, to, kind));
        return S_OK;
    }
    HRESULT OnDestroyRelation(IEditBrush* from, IEditBrush* to, int32_t kind) override {
        // The lookup uses the kind exactly as reported, mirror bit included, so a mirror report
        // checks the mirror entry itself and not its forward partner. "held" therefore means this
        // very entry was still stored at the time of the call.
        m_Log.push_back(Text("destroy", from, to, kind) + (m_pRel->HasRelation(kind, from, to) ? " held" : " gone"));
        return S_OK;
    }

    Strings m_Log;

private:
    // The kind is printed as a signed number, so a mirror kind comes out negative: 2 with the
    // mirror bit gives -2147483646.
    static std::string Text(const char* what, IEditBrush* from, IEditBrush* to, int32_t kind) {
        return std::string(what) + " " + std::to_string(from->GetID()) + " " + std::to_string(to->GetID()) + " " +
               std::to_string(kind);
    }
    // Borrowed pointer, never released here.
    IBrushRel* m_pRel;
};

// Builds the expected log line in the same format as cRelSink::Text; the two must change together.
// For a destroy line the caller appends " held" itself.
std::string Rel(const char* what, IEditBrush* from, IEditBrush* to, int32_t kind) {
    return std::string(what) + " " + std::to_string(from->GetID()) + " " + std::to_string(to->GetID()) + " " +
           std::to_string(kind);
}

// Owns one reference on the manager and one on each brush in m_Brushes, so tests can use both as
// plain pointers and read reference counts against a known base.
class BrushRelTest : public CobristWorldTest {
protected:
    // A failed assertion here makes gtest skip the test body but still run TearDown, which is why
    // TearDown checks m_pRel for null.
    void SetUp() override {
        CobristWorldTest::SetUp();
        m_pRel = AppGetObj<IBrushRel>(IID_IBrushRel);
        ASSERT_NE(m_pRel, nullptr);
    }

    // Undoes SetUp in reverse: the manager and the brushes are let go before the base class takes
    // the world down.
    void TearDown() override {
        if (m_pRel != nullptr)
            m_pRel->Release();
        for (cTestBrush* brush : m_Brushes)
            brush->Release();
        CobristWorldTest::TearDown();
    }

    // The returned pointer is borrowed. TearDown releases the reference kept in m_Brushes, so a
    // test that released the brush as well would drop one reference too many.
    cTestBrush* NewBrush() {
        m_Brushes.push_back(CreateTestBrush(WR(), 0));
        return m_Brushes.back();
    }

    // The IDs of the related brushes, in set order.
    std::vector<int32_t> Related(int32_t kind, IEditBrush* from, IEditBrush* to = nullptr) {
        // A null target leaves the partner open, so the set holds the partners of every entry of
        // this exact kind in the list of the from brush.
        cAutoIPtr<IBrushSet> set(m_pRel->GetRelatedBrushes(kind, from, to));
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < set->GetNumBrushes(); ++i)
            ids.push_back(set->AccessBrush(i)->GetID());
        return ids;
    }

    // An empty result serves the tests as proof that no list is left at all, forward or mirror.
    // That only holds while the log channel admits the dump's severity, so a test that changes the
    // level has to restore it.
    std::string SpewText() {
        cConsoleCapture capture(cConsoleCapture::kLog);
        EXPECT_EQ(m_pRel->Spew(), S_OK);
        return capture.Text();
    }

    // Counted reference obtained in SetUp; null if the lookup failed.
    IBrushRel* m_pRel = nullptr;
    std::vector<cTestBrush*> m_Brushes;
};

using Ids = std::vector<int32_t>;
// The mirror bit is the sign bit of the int32 kind: 1 | kRev is 0x80000001, which the dump prints
// as -2147483647.
constexpr int32_t kRev = kBrushRel_Reverse;

TEST_F(BrushRelTest, RegistersItsThreeInterfacesAfterTheWorldRepresentation) {
    cAutoIPtr<IEditorWRSink> sink(AppGetObj<IEditorWRSink>(IID_IEditorWRSink));
    cAutoIPtr<IUndoRedoNotify> notify(AppGetObj<IUndoRedoNotify>(IID_IUndoRedoNotify));
    ASSERT_NE(sink, nullptr);
    ASSERT_NE(notify, nullptr);
    // Two COM pointers belong to the same object exactly when their IUnknown pointers are equal.
    // Comparing the interface pointers directly would prove nothing, as each interface may have
    // its own address inside the object.
    cAutoIPtr<IUnknown> fromRel(QueryInterfacePtr(m_pRel, IID_IUnknown));
    cAutoIPtr<IUnknown> control(QueryInterfacePtr(m_pRel, IID_ICompoundControl));
    cAutoIPtr<IUnknown> fromSink(QueryInterfacePtr(sink, IID_IUnknown));
    EXPECT_EQ(fromRel.Get(), control.Get());
    EXPECT_EQ(fromSink.Get(), control.Get());
    // Goes from the undo interface back to IBrushRel, so the third interface is shown to sit on
    // the same object too.
    cAutoIPtr<IBrushRel> back(QueryInterfacePtr<IBrushRel>(notify, IID_IBrushRel));
    EXPECT_EQ(static_cast<IBrushRel*>(back), m_pRel);
    // Init ran after the world representation existed: its sink is connected,
    // so a disconnect finds it.
    EXPECT_EQ(WR()->Disconnect(sink), S_OK);
    // Puts the connection back, leaving the world as the test found it.
    EXPECT_EQ(WR()->Connect(sink), S_OK);
}

// One CreateRelation call yields two entries: s to f with kind 2, and f to s with kind 2 plus the
// mirror bit. The test checks both through the sink, the sets, HasRelation and GetRelatedBrush.
TEST_F(BrushRelTest, CreateStoresBothEntriesAndTellsSinksForwardThenMirror) {
    cTestBrush* s = NewBrush();
    cTestBrush* f = NewBrush();
    auto* sink = new cRelSink(m_pRel);
    ASSERT_EQ(m_pRel->Connect(sink), S_OK);

    EXPECT_EQ(m_pRel->CreateRelation(kBrushRel_SubtractionResult, s, f), S_OK);

    EXPECT_EQ(sink->m_Log, (Strings{Rel("create", s, f, 2), Rel("create", f, s, 2 | kRev)}));
    EXPECT_EQ(Related(kBrushRel_SubtractionResult, s), Ids{f->GetID()});
    EXPECT_EQ(Related(kBrushRel_SubtractionResult | kRev, f), Ids{s->GetID()});
    // Kinds are compared whole.
    EXPECT_TRUE(Related(kBrushRel_SubtractionResult, f).empty());
    EXPECT_TRUE(Related(kBrushRel_SubtractionResult | kRev, s).empty());
    EXPECT_TRUE(m_pRel->HasRelation(kBrushRel_SubtractionResult, s, f));
    EXPECT_FALSE(m_pRel->HasRelation(kBrushRel_SubtractionResult, f, s));
    cAutoIPtr<IEditBrush> maker(m_pRel->GetRelatedBrush(kBrushRel_SubtractionResult | kRev, f));
    EXPECT_EQ(static_cast<IEditBrush*>(maker), static_cast<IEditBrush*>(s));
    // f does have an entry, but of the mirrored subtraction kind, so asking for another kind gives
    // null and not just the first partner found.
    cAutoIPtr<IEditBrush> none(m_pRel->GetRelatedBrush(kBrushRel_CutBy, f));
    EXPECT_EQ(none, nullptr);

    // Disconnect comes before the test drops its own reference, so the manager is no longer using
    // the sink when the test lets go of it.
    EXPECT_EQ(m_pRel->Disconnect(sink), S_OK);
    sink->Release();
}

TEST_F(BrushRelTest, SameRelationTwiceFailsButAnotherKindSucceeds) {
    cTestBrush* a = NewBrush();
    cTestBrush* b = NewBrush();
    ASSERT_EQ(m_pRel->CreateRelation(kBrushRel_CutBy, a, b), S_OK);
    // Counted after the first relation exists, so that the later comparison shows the refused
    // duplicate left no extra reference behind.
    const ULONG refs = RefCount(b);
    {
        // The inner block limits the capture to the duplicate call; the calls after it are
        // expected to succeed.
        cCritMsgCapture capture;
        EXPECT_EQ(m_pRel->CreateRelation(kBrushRel_CutBy, a, b), E_FAIL);
        EXPECT_EQ(capture.CountOf("Attempt to create pre-existing relation"), 1u);
    }
    EXPECT_EQ(RefCount(b), refs);
    // Kind and partner together identify an entry, so the same two brushes may be related once per
    // kind.
    EXPECT_EQ(m_pRel->CreateRelation(kBrushRel_SourceResult, a, b), S_OK);
    EXPECT_EQ(Related(kBrushRel_CutBy, a), Ids{b->GetID()});
    EXPECT_EQ(Related(kBrushRel_SourceResult, a), Ids{b->GetID()});
}

// A relation is two entries, forward and mirror, and adds two references in total: one on a and
// one on b. Destroying the forward relation must give back both, or the mirror's reference would
// leak.
TEST_F(BrushRelTest, EntriesHoldOneReferenceEach) {
    cTestBrush* a = NewBrush();
    cTestBrush* b = NewBrush();
    const ULONG refsA = RefCount(a);
    const ULONG refsB = RefCount(b);
    ASSERT_EQ(m_pRel->CreateRelation(kBrushRel_CutBy, a, b), S_OK);
    EXPECT_EQ(RefCount(a), refsA + 1);
    EXPECT_EQ(RefCount(b), refsB + 1);
    EXPECT_EQ(m_pRel->DestroyRelation(kBrushRel_CutBy, a, b), S_OK);
    EXPECT_EQ(RefCount(a), refsA);
    EXPECT_EQ(RefCount(b), refsB);
}

TEST_F(BrushRelTest, DestroyWithoutTargetRemovesEveryRelationOfTheKindAndTheMirrors) {
    cTestBrush* s = NewBrush();
    cTestBrush* f1 = NewBrush();
    cTestBrush* f2 = NewBrush();
    cTestBrush* t = NewBrush();
    ASSERT_EQ(m_pRel->CreateRelation(kBrushRel_SubtractionResult, s, f1), S_OK);
    ASSERT_EQ(m_pRel->CreateRelation(kBrushRel_SubtractionResult, s, f2), S_OK);
    ASSERT_EQ(m_pRel->CreateRelation(kBrushRel_AppliesTo, s, t), S_OK);
    // Connected only after the three relations were made, so the log holds destroy lines alone.
    auto* sink = new cRelSink(m_pRel);
    m_pRel->Connect(sink);

    // With a null target the whole kind goes: the entries to f1 and f2 are removed with their
    // mirrors, while the AppliesTo relation to t in the same list stays.
    EXPECT_EQ(m_pRel->DestroyRelation(kBrushRel_SubtractionResult, s, nullptr), S_OK);

    // Each entry is reported while it is still there; forward first, then
    // its mirror.
    EXPECT_EQ(sink->m_Log, (Strings{Rel("destroy", s, f1, 2) + " held", Rel("destroy", f1, s, 2 | kRev) + " held",
                                    Rel("destroy", s, f2, 2) + " held", Rel("destroy", f2, s, 2 | kRev) + " held"}));
    EXPECT_TRUE(Related(kBrushRel_SubtractionResult, s).empty());
    EXPECT_TRUE(Related(kBrushRel_SubtractionResult | kRev, f1).empty());
    EXPECT_EQ(Related(kBrushRel_AppliesTo, s), Ids{t->GetID()});
    // A brush whose list became empty is no key any more: nothing to destroy.
    EXPECT_EQ(m_pRel->DestroyRelation(kBrushRel_SubtractionResult | kRev, f1, nullptr), S_FALSE);
    // A call that matches nothing on a brush with relations succeeds.
    EXPECT_EQ(m_pRel->DestroyRelation(kBrushRel_CutBy, s, nullptr), S_OK);

    m_pRel->Disconnect(sink);
    sink->Release();
}

// Here s is the target of one relation and the source of another, so both directions have to be
// cleaned up. The relation from cut to f does not involve s and must survive.
TEST_F(BrushRelTest, DestroyingABrushDropsEveryRelationItTakesPartIn) {
    cTestBrush* cut = NewBrush();
    cTestBrush* s = NewBrush();
    cTestBrush* f = NewBrush();
    ASSERT_EQ(m_pRel->CreateRelation(kBrushRel_CutBy, cut, s), S_OK);
    ASSERT_EQ(m_pRel->CreateRelation(kBrushRel_SubtractionResult, s, f), S_OK);
    ASSERT_EQ(m_pRel->CreateRelation(kBrushRel_SourceResult, cut, f), S_OK);
    // At this point cut takes part in two relations. Only the one with s goes, so the count has to
    // fall by exactly one.
    const ULONG refsCut = RefCount(cut);

    // The manager is not called directly: the world tells it of the destruction through the
    // connected sink. The fixture's own reference keeps s alive, so its ID can still be read
    // below.
    ASSERT_EQ(WR()->DestroyBrush(s), S_OK);

    EXPECT_TRUE(Related(kBrushRel_CutBy, cut).empty());
    EXPECT_TRUE(Related(kBrushRel_SubtractionResult | kRev, f).empty());
    EXPECT_EQ(Related(kBrushRel_SourceResult, cut), Ids{f->GetID()});
    EXPECT_EQ(RefCount(cut), refsCut - 1);
    // The line break in the searched text matters: without it, ID 1 would also match the line of a
    // brush with ID 10.
    EXPECT_EQ(SpewText().find("From Brush " + std::to_string(s->GetID()) + "\n"), std::string::npos);
}

// With from and to equal, the forward and mirror entries lie in one and the same list. Removal
// then changes the very list it is working on, and both entries and both references must still go.
TEST_F(BrushRelTest, RelationOfABrushToItselfComesAndGoesWhole) {
    cTestBrush* a = NewBrush();
    const ULONG refs = RefCount(a);
    ASSERT_EQ(m_pRel->CreateRelation(kBrushRel_AppliesTo, a, a), S_OK);
    EXPECT_EQ(Related(kBrushRel_AppliesTo, a), Ids{a->GetID()});
    EXPECT_EQ(Related(kBrushRel_AppliesTo | kRev, a), Ids{a->GetID()});
    EXPECT_EQ(m_pRel->DestroyRelation(kBrushRel_AppliesTo, a, a), S_OK);
    EXPECT_EQ(RefCount(a), refs);
    EXPECT_EQ(SpewText(), "");

    // Two self relations of different kinds put four entries in one list; a single
    // DestroyBrushRelations call has to empty it.
    ASSERT_EQ(m_pRel->CreateRelation(kBrushRel_AppliesTo, a, a), S_OK);
    ASSERT_EQ(m_pRel->CreateRelation(kBrushRel_CutBy, a, a), S_OK);
    EXPECT_EQ(m_pRel->DestroyBrushRelations(a), S_OK);
    EXPECT_EQ(RefCount(a), refs);
    EXPECT_EQ(SpewText(), "");
}

TEST_F(BrushRelTest, NullBrushArgumentsAreRefused) {
    cTestBrush* a = NewBrush();
    cCritMsgCapture capture;
    EXPECT_EQ(m_pRel->CreateRelation(kBrushRel_CutBy, a, nullptr), E_FAIL);
    EXPECT_EQ(m_pRel->CreateRelation(kBrushRel_CutBy, nullptr, a), E_FAIL);
    EXPECT_EQ(m_pRel->ToggleRelation(a, nullptr), E_FAIL);
    // One message per refused call. The empty dump that follows shows that no half of a relation
    // was stored before the refusal.
    EXPECT_EQ(capture.Count(), 3u);
    EXPECT_EQ(SpewText(), "");
}

// --- dump ---------------------------------------------------------------------

// The dump split into its blocks (one per "From Brush" line), sorted: the
// blocks come in table order, the lines inside a block in list order.
Strings Blocks(const std::string& text) {
    Strings blocks;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // The test for an empty vector opens a block even when the text does not begin with a
        // "From Brush" line, so that back() below is never called on an empty vector.
        if (line.rfind("From Brush ", 0) == 0 || blocks.empty())
            blocks.emplace_back();
        // getline strips the line break, so it is put back to let the blocks compare equal to the
        // expected text.
        blocks.back() += line + "\n";
    }
    std::sort(blocks.begin(), blocks.end());
    return blocks;
}

TEST_F(BrushRelTest, SpewLogsEachListWithMirrorKindsNegative) {
    EXPECT_EQ(SpewText(), "");
    cTestBrush* a = NewBrush();
    cTestBrush* b = NewBrush();
    cTestBrush* c = NewBrush();
    m_pRel->CreateRelation(kBrushRel_CutBy, a, b);
    m_pRel->CreateRelation(kBrushRel_SourceResult, a, c);
    // The expected text is built from the live IDs, so the test does not depend on which numbers
    // the brushes were given.
    const std::string A = std::to_string(a->GetID()), B = std::to_string(b->GetID()), C = std::to_string(c->GetID());

    Strings want = {"From Brush " + A + "\n  to Brush " + B + ", rel: 1\n  to Brush " + C + ", rel: 4\n",
                    "From Brush " + B + "\n  to Brush " + A + ", rel: -2147483647\n",
                    "From Brush " + C + "\n  to Brush " + A + ", rel: -2147483644\n"};
    // The expected blocks are sorted as text too, because text order can differ from ID order:
    // "From Brush 10" sorts before "From Brush 9".
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Blocks(SpewText()), want);

    // Nothing goes out while the channel does not admit severity 1.
    const int level = cLogChannel::gm_Channels[0].m_Level;
    cLogChannel::gm_Channels[0].m_Level = 2;
    const std::string silent = SpewText();
    cLogChannel::gm_Channels[0].m_Level = level;
    EXPECT_EQ(silent, "");
}

// --- undoable toggle -------------------------------------------------------------

class BrushRelToggleTest : public BrushRelTest {
protected:
    // Fetched on first use and then kept, so repeated calls share one reference, which TearDown
    // releases. Tests that never ask for it leave the pointer null.
    IUndoManager* Undo() {
        if (m_pUndo == nullptr)
            m_pUndo = AppGetObj<IUndoManager>(IID_IUndoManager);
        return m_pUndo;
    }
    void TearDown() override {
        // Released before the base TearDown takes the world down.
        if (m_pUndo != nullptr)
            m_pUndo->Release();
        BrushRelTest::TearDown();
    }
    bool Restricted(IEditBrush* brush) { return (brush->GetFlags() & kBF_Restricted) != 0; }

    IUndoManager* m_pUndo = nullptr;
};

// The flag on s follows whether s still has an AppliesTo relation, not the last toggle. With t1
// and t2 on, switching t1 off keeps the flag; switching t2 off clears it.
TEST_F(BrushRelToggleTest, ToggleCreatesAndRemovesTheRestrictionWithTheFlag) {
    cTestBrush* s = NewBrush();
    cTestBrush* t1 = NewBrush();
    cTestBrush* t2 = NewBrush();

    EXPECT_EQ(m_pRel->ToggleRelation(s, t1), S_OK);
    EXPECT_TRUE(m_pRel->HasRelation(kBrushRel_AppliesTo, s, t1));
    EXPECT_TRUE(m_pRel->HasRelation(kBrushRel_AppliesTo | kRev, t1, s));
    EXPECT_TRUE(Restricted(s));
    EXPECT_EQ(m_pRel->ToggleRelation(s, t2), S_OK);
    EXPECT_EQ(m_pRel->ToggleRelation(s, t1), S_OK);
    EXPECT_FALSE(m_pRel->HasRelation(kBrushRel_AppliesTo, s, t1));
    EXPECT_TRUE(Restricted(s)) << "still restricted to t2";
    EXPECT_EQ(m_pRel->ToggleRelation(s, t2), S_OK);
    EXPECT_FALSE(Restricted(s));
    EXPECT_EQ(SpewText(), "");
}

TEST_F(BrushRelToggleTest, UndoAndRedoReplayTheToggle) {
    cTestBrush* s = NewBrush();
    cTestBrush* t = NewBrush();
    ASSERT_EQ(m_pRel->ToggleRelation(s, t), S_OK);
    ASSERT_TRUE(Undo()->CanUndo());

    // A single undo must take back the forward entry, its mirror and the flag together, as the
    // toggle forms one step.
    ASSERT_EQ(Undo()->Undo(), S_OK);
    EXPECT_FALSE(m_pRel->HasRelation(kBrushRel_AppliesTo, s, t));
    EXPECT_FALSE(m_pRel->HasRelation(kBrushRel_AppliesTo | kRev, t, s));
    EXPECT_FALSE(Restricted(s)) << "the flag is undone by the undo recorder";

    ASSERT_TRUE(Undo()->CanRedo());
    ASSERT_EQ(Undo()->Redo(), S_OK);
    EXPECT_TRUE(m_pRel->HasRelation(kBrushRel_AppliesTo, s, t));
    EXPECT_TRUE(Restricted(s));

    // Undoing the redo takes it away again: the replay recorded its inverse.
    ASSERT_EQ(Undo()->Undo(), S_OK);
    EXPECT_FALSE(m_pRel->HasRelation(kBrushRel_AppliesTo, s, t));
    EXPECT_FALSE(Restricted(s));
}

TEST_F(BrushRelToggleTest, UndoOfARemovalBringsTheRelationBack) {
    cTestBrush* s = NewBrush();
    cTestBrush* t = NewBrush();
    ASSERT_EQ(m_pRel->ToggleRelation(s, t), S_OK);
    // The second toggle removes the relation again, so the undo below reverts that removal only
    // and lands in the state after the first toggle.
    ASSERT_EQ(m_pRel->ToggleRelation(s, t), S_OK);
    ASSERT_FALSE(m_pRel->HasRelation(kBrushRel_AppliesTo, s, t));
    ASSERT_EQ(Undo()->Undo(), S_OK);
    EXPECT_TRUE(m_pRel->HasRelation(kBrushRel_AppliesTo, s, t));
    EXPECT_TRUE(Restricted(s));
}

TEST_F(BrushRelToggleTest, PacketsHoldTheirBrushesUntilReleased) {
    cTestBrush* s = NewBrush();
    cTestBrush* t = NewBrush();
    // Drops whatever undo steps already exist, so they cannot affect the reference counts compared
    // below.
    Undo()->Clear();
    const ULONG refsS = RefCount(s);
    ASSERT_EQ(m_pRel->ToggleRelation(s, t), S_OK);
    // Only a lower bound is checked, since the stored relation and the undo packets both add to
    // the count.
    EXPECT_GT(RefCount(s), refsS);
    Undo()->Clear();
    // The packets went with Clear and the stored entries go here; only after both can the count be
    // back at its start. Equality also shows that this call leaves no new undo packet holding s.
    m_pRel->DestroyBrushRelations(s);
    EXPECT_EQ(RefCount(s), refsS);
}

// --- stored section --------------------------------------------------------------

// A memory stream positioned at its start.
INxBufStream* Rewound(INxBufStream* stream) {
    stream->Seek(0, 0);
    // Returns the same pointer without adding a reference, so the call can be nested in a Load
    // argument.
    return stream;
}

class BrushRelStoreTest : public BrushRelTest {
protected:
    // Writes the int32 values into a new memory stream, rewound.
    static INxBufStream* StreamOf(const std::vector<int32_t>& values) {
        // The caller owns the new stream; the tests hand it straight to a cAutoIPtr.
        INxBufStream* stream = CreateEmptyNxBufStream(0, 64);
        for (int32_t v : values)
            NxWriteInt32(stream, v);
        return Rewound(stream);
    }
};

TEST_F(BrushRelStoreTest, SaveClearLoadReproducesEveryListWithItsMirrors) {
    cTestBrush* a = NewBrush();
    cTestBrush* b = NewBrush();
    cTestBrush* c = NewBrush();
    // c is the result brush of two relations, and Load refuses a result brush that lacks this
    // flag.
    c->SetFlags(kBF_SubResult);
    m_pRel->CreateRelation(kBrushRel_CutBy, a, b);
    m_pRel->CreateRelation(kBrushRel_SourceResult, a, c);
    m_pRel->CreateRelation(kBrushRel_SubtractionResult, b, c);
    // The dumps are compared unsorted later on, so loading has to reproduce the order of the
    // blocks as well as their contents.
    const std::string before = SpewText();
    cAutoIPtr<INxBufStream> stream(CreateEmptyNxBufStream(0, 64));
    ASSERT_EQ(m_pRel->Save(stream), S_OK);

    for (int32_t version : {4, 5, 8}) {
        SCOPED_TRACE(version);
        // Clearing comes first because Load refuses a section whose from brush already has
        // relations.
        ASSERT_EQ(m_pRel->Clear(), S_OK);
        EXPECT_EQ(SpewText(), "");
        ASSERT_EQ(m_pRel->Load(Rewound(stream), version), S_OK);
        EXPECT_EQ(SpewText(), before);
        EXPECT_TRUE(m_pRel->HasRelation(kBrushRel_SourceResult | kRev, c, a));
    }
}

TEST_F(BrushRelStoreTest, SavedSectionIsFromIdCountAndKindReferencePairsEndedByMinusOne) {
    cTestBrush* a = NewBrush();
    cTestBrush* b = NewBrush();
    m_pRel->CreateRelation(kBrushRel_HollowResult, a, b);
    cAutoIPtr<INxBufStream> stream(CreateEmptyNxBufStream(0, 64));
    m_pRel->Save(stream);
    Rewound(stream);
    std::vector<int32_t> values;
    int32_t v;
    while (NxReadInt32(stream, &v))
        values.push_back(v);
    // Each list is from ID, count, then kind before partner: a, 1, 8, b is the forward entry and
    // b, 1, 8 | kRev, a its mirror. Both list orders are accepted because the order of the table
    // is not fixed.
    const std::vector<int32_t> aFirst = {a->GetID(), 1, 8, b->GetID(), b->GetID(), 1, 8 | kRev, a->GetID(), -1};
    const std::vector<int32_t> bFirst = {b->GetID(), 1, 8 | kRev, a->GetID(), a->GetID(), 1, 8, b->GetID(), -1};
    EXPECT_TRUE(values == aFirst || values == bFirst);
}

TEST_F(BrushRelStoreTest, StoredIdsAreMappedToLiveOnes) {
    // Brushes stored as 0 and 1 load while 0 and 1 are taken: the ID manager
    // maps them to fresh IDs, under which the loaded brushes live.
    cTestBrush* taken0 = NewBrush();
    cTestBrush* taken1 = NewBrush();
    // The test only means something if the raw stored IDs 0 and 1 belong to other live brushes, so
    // this is asserted first.
    ASSERT_EQ(taken0->GetID(), 0);
    ASSERT_EQ(taken1->GetID(), 1);
    cAutoIPtr<IIDManager> ids(WR()->GetBrushIDManager());
    cAutoIPtr<INxBufStream> idList(StreamOf({2, 0, 1}));
    // Reading the ID list sets up the mapping, so it has to come before MapStoredID and before the
    // sections are loaded.
    ASSERT_GE(ids->Read(idList), 0);
    const int32_t liveA = ids->MapStoredID(0), liveB = ids->MapStoredID(1);
    ASSERT_NE(liveA, 0);
    ASSERT_NE(liveB, 1);
    // Builds a brush under a mapped ID, which must be set before the brush joins its space. The
    // creation reference goes to m_Brushes, so TearDown releases it like the others.
    auto place = [&](int32_t id) {
        auto* brush = new cTestBrush;
        brush->SetID(id);
        brush->SetEditSpaceID(0);
        Space(0)->AddBrush(brush);
        m_Brushes.push_back(brush);
        return brush;
    };
    cTestBrush* a = place(liveA);
    cTestBrush* b = place(liveB);

    for (int32_t version : {4, 5}) {
        SCOPED_TRACE(version);
        m_pRel->Clear();
        // Reads as: from 0, one entry, kind 1 to 1; then from 1, one entry, mirrored kind 1 to 0;
        // then the end mark.
        cAutoIPtr<INxBufStream> section(StreamOf({0, 1, 1, 1, 1, 1, 1 | kRev, 0, -1}));
        ASSERT_EQ(m_pRel->Load(section, version), S_OK);
        EXPECT_TRUE(m_pRel->HasRelation(kBrushRel_CutBy, a, b));
        EXPECT_TRUE(m_pRel->HasRelation(kBrushRel_CutBy | kRev, b, a));
        // taken0 and taken1 carry the numbers written in the section, so a loader that skipped the
        // mapping would relate these two.
        EXPECT_FALSE(m_pRel->HasRelation(kBrushRel_CutBy, taken0, taken1));
    }
    m_pRel->Clear();
    // The mapping is ended only after both versions have been loaded, since each load needs it.
    ids->EndLoad();
}

// Sections that read whole but break a rule of the relations are refused
// whole too, and leave what was there.
TEST_F(BrushRelStoreTest, SectionsThatBreakARuleOfTheRelationsAreRefused) {
    cTestBrush* a = NewBrush();
    cTestBrush* b = NewBrush();
    cTestBrush* c = NewBrush();
    // Gets a relation before the loads, which gives the "from with relations" case a list that is
    // already filled and the other cases something that must survive.
    cTestBrush* held = NewBrush();
    cTestBrush* user = NewBrush();  // of the user's: no fragment, no wall
    // The flag makes a, b and c acceptable as subtraction results, so the result cases fail on the
    // rule they name and not on a missing flag.
    for (cTestBrush* made : {a, b, c})
        made->SetFlags(kBF_SubResult);
    m_pRel->CreateRelation(kBrushRel_CutBy, held, c);
    const std::string before = SpewText();
    const int32_t A = a->GetID(), B = b->GetID(), C = c->GetID(), H = held->GetID(), U = user->GetID();
    const int32_t kSource = kBrushRel_SourceResult;
    // Each row is well formed as data and breaks a rule in its content. "two kinds in one" uses 3,
    // which is 1 and 2 combined; "entry twice" lists kind 1 to B two times under A; "list twice"
    // repeats A even though its second list is empty; "result loop" runs from A to B to C and back
    // to A, with every mirror present.
    const struct {
        const char* name;
        std::vector<int32_t> values;
    } cases[] = {
        {"partner none", {A, 1, 1, -1, -1}},
        {"partner missing", {A, 1, 0x10, 777, -1}},
        {"from missing", {777, 1, 1, A, A, 1, 1 | kRev, 777, -1}},
        {"unknown kind", {A, 1, 0x20, B, B, 1, 0x20 | kRev, A, -1}},
        {"two kinds in one", {A, 1, 3, B, B, 1, 3 | kRev, A, -1}},
        {"no mirror", {A, 1, 4 | kRev, B, -1}},
        {"mirror of another kind", {A, 1, 4, B, B, 1, 2 | kRev, A, -1}},
        {"entry twice", {A, 2, 1, B, 1, B, B, 1, 1 | kRev, A, -1}},
        {"list twice", {A, 1, 1, B, B, 1, 1 | kRev, A, A, 0, -1}},
        {"from with relations", {H, 1, 0x10, A, A, 1, 0x10 | kRev, H, -1}},
        {"own result", {A, 2, kSource, A, kSource | kRev, A, -1}},
        {"result the CSG did not make", {A, 1, kSource, U, U, 1, kSource | kRev, A, -1}},
        {"wall the CSG did not make", {A, 1, kBrushRel_HollowResult, B, B, 1, kBrushRel_HollowResult | kRev, A, -1}},
        {"result loop",
         {A, 2, kSource, B, kSource | kRev, C, B, 2, kSource, C, kSource | kRev, A, C, 2, kSource, A, kSource | kRev, B,
          -1}},
    };
    // Inside the loop c is the table row and hides the brush of the same name; the brush IDs were
    // copied to A, B and C beforehand.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cAutoIPtr<INxBufStream> section(StreamOf(c.values));
        cCritMsgCapture capture;
        EXPECT_EQ(m_pRel->Load(section, 8), E_FAIL);
        EXPECT_EQ(capture.Count(), 1u);
        EXPECT_EQ(SpewText(), before);
    }
    // A chain of results without a loop is taken.
    cTestBrush* d = NewBrush();
    d->SetFlags(kBF_SubResult);
    const int32_t D = d->GetID();
    // The chain runs A to B to D. B's list has two entries, the mirror back to A and its own
    // result D, and D ends the chain with only a mirror.
    cAutoIPtr<INxBufStream> chain(
        StreamOf({A, 1, kSource, B, B, 2, kSource | kRev, A, kSource, D, D, 1, kSource | kRev, B, -1}));
    EXPECT_EQ(m_pRel->Load(chain, 8), S_OK);
    // Only D is returned: B's other entry, to A, carries the mirror bit and is a different kind.
    EXPECT_EQ(Related(kBrushRel_SourceResult, b), Ids{D});
}

TEST_F(BrushRelStoreTest, DamagedSectionsAreReportedAndLeaveWhatWasThere) {
    cTestBrush* a = NewBrush();
    cTestBrush* b = NewBrush();
    m_pRel->CreateRelation(kBrushRel_CutBy, a, b);
    const std::string before = SpewText();
    // In the fifth row a complete list for b is followed by a from ID with no count. In the last
    // row b announces two entries but only one follows.
    const std::vector<std::vector<int32_t>> damaged = {
        {},                                       // no terminator
        {b->GetID()},                             // no count
        {b->GetID(), -5},                         // negative count
        {b->GetID(), 0x7fffffff, 1, a->GetID()},  // count beyond the data
        // A whole list, then damage: the whole list is refused too.
        {b->GetID(), 1, 4, a->GetID(), a->GetID()},
        {a->GetID(), 1, 2, b->GetID(), b->GetID(), 2, 1, a->GetID()},
    };
    for (const auto& values : damaged) {
        // The rows all differ in length (0, 1, 2, 4, 5 and 8 values), so the size alone tells
        // which one failed.
        SCOPED_TRACE(values.size());
        cAutoIPtr<INxBufStream> section(StreamOf(values));
        cCritMsgCapture capture;
        EXPECT_EQ(m_pRel->Load(section, 8), E_FAIL);
        EXPECT_EQ(capture.Count(), 1u);
        // An unchanged dump shows that nothing was stored from the lists read before the damage
        // and that the old relation was not cleared.
        EXPECT_EQ(SpewText(), before);
    }
}

}  // namespace
