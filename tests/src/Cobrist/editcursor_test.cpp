// The brush cursor: the selection, its announcements and the editing
// operations on it, each in its undo action.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Cobrist/ibrushgrp.h"
#include "Cobrist/ibrushrel.h"
#include "Cobrist/ibrushset.h"
#include "Cobrist/iedspace.h"
#include "Cobrist/igeomview.h"
#include "cobrist_recorders.h"
#include "cobrist_world.h"
#include "comtools/apis/ipointer.h"
#include "comtools/apis/objmodel.h"
#include "cpptools/apis/vecinl.h"
#include "csg_support.h"
#include "persist_support.h"
#include "quillon/critmsg.h"
#include "quillon/log.h"

namespace {

// Counts the undo actions begun, and those begun outside any other.
class cCountingUndoManager : public cFakeUndoManager {
public:
    cCountingUndoManager() : cFakeUndoManager(nullptr) {}
    // The open count is read before the base call, so an action begun while none is open counts as
    // outermost, and one begun inside another adds to m_Begins only.
    HRESULT BeginAction(eUndoRedoType list) override {
        ++m_Begins;
        if (m_OpenActions == 0)
            ++m_Outermost;
        return cFakeUndoManager::BeginAction(list);
    }
    // Leaves m_OpenActions alone, so a reset in the middle of a test does not upset the balance
    // check in TearDown.
    void ResetCounts() { m_Begins = m_Outermost = 0; }

    int m_Begins = 0;
    int m_Outermost = 0;
};

// Writes its name into a shared list at every call.
class cCursorSink : public cCTSAO1<IEditBrushCursorSink, &IID_IEditBrushCursorSink> {
public:
    // The list is borrowed and must outlive the sink. A cCameraSink given the same list makes the
    // order of calls across both interfaces visible.
    explicit cCursorSink(std::vector<std::string>* log) : m_pLog(log) {}
    HRESULT OnSelectionChange() override {
        m_pLog->push_back("cursor");
        return S_OK;
    }

private:
    std::vector<std::string>* m_pLog;
};

class cCameraSink : public cCTSAO1<IGeomViewCameraSink, &IID_IGeomViewCameraSink> {
public:
    explicit cCameraSink(std::vector<std::string>* log) : m_pLog(log) {}
    HRESULT OnCameraChange(int32_t) override {
        m_pLog->push_back("camera");
        return S_OK;
    }

private:
    std::vector<std::string>* m_pLog;
};

class EditBrushCursorTest : public CobristWorldTest {
protected:
    // Turns off the world's own undo manager and supplies the counting one instead. The lambda
    // captures the fixture, so m_pUndo is set when the lambda runs, not when the options are
    // returned.
    cCobristWorld::sOptions WorldOptions() override {
        cCobristWorld::sOptions options;
        options.undoManager = false;
        options.extraMembers = [this] {
            m_pUndo = new cCountingUndoManager;
            m_pUndo->Release();  // the registration holds it
        };
        return options;
    }
    // The base must go first, because WR() needs the world. The controller and the cursor are two
    // references, each given back in TearDown.
    void SetUp() override {
        CobristWorldTest::SetUp();
        m_pController = WR()->CreateEditController();
        ASSERT_NE(m_pController, nullptr);
        m_pCursor = QueryInterfacePtr<IEditBrushCursor>(m_pController, IID_IEditBrushCursor);
        ASSERT_NE(m_pCursor, nullptr);
        m_pCursor->Connect(&m_Sink);
    }
    // The order matters: the undo manager is read while the world's registration still holds it,
    // the sink is disconnected while the cursor is still there, and both references are given back
    // before the world is torn down.
    void TearDown() override {
        EXPECT_EQ(m_pUndo->m_OpenActions, 0) << "every undo action begun was ended";
        m_pCursor->Disconnect(&m_Sink);
        m_pCursor->Release();
        m_pController->Release();
        CobristWorldTest::TearDown();
    }

    // A solid box of side 1 in the space; the world holds it.
    IEditBrush* Box(const vec3f& center, int32_t space = 0, const vec3f& size = vec3f(1, 1, 1)) {
        // MakeBox hands over a reference and this gives it back, so the returned pointer is
        // borrowed. It is good only while the world keeps the brush; a test that destroys brushes
        // has to save their IDs first.
        IEditBrush* box = MakeBox(WR(), space, center, size);
        box->Release();
        return box;
    }
    // Adds to whatever is already selected rather than replacing it; a test that needs an exact
    // selection calls SelectNone first. The final Forget means that counts checked later cover
    // only what follows the selecting.
    void Select(std::initializer_list<IEditBrush*> brushes) {
        for (IEditBrush* brush : brushes)
            m_pCursor->AddToSelection(brush);
        Forget();
    }
    // Clears the announcements and undo counts seen so far.
    void Forget() {
        m_Log.clear();
        m_pUndo->ResetCounts();
    }
    // Returns the brushes in the order of the selection, as pointers without references, so they
    // must not be used once a brush is destroyed.
    std::vector<IEditBrush*> Selected() {
        cAutoIPtr<IBrushSet> selection(m_pCursor->GetSelection());
        std::vector<IEditBrush*> brushes;
        for (int32_t i = 0; i < selection->GetNumBrushes(); ++i)
            brushes.push_back(selection->AccessBrush(i));
        return brushes;
    }
    // Counts every entry in the list, including "camera" entries when a cCameraSink is connected
    // to it.
    size_t Announcements() const { return m_Log.size(); }
    size_t AllBrushCount() { return AllBrushes(WR()).size(); }
    bool Exists(int32_t id) {
        cAutoIPtr<IEditBrush> brush(WR()->GetBrush(id, nullptr));
        return brush != nullptr;
    }

    // Borrowed: the reference from new was released at once, so this is valid only until the world
    // is torn down.
    cCountingUndoManager* m_pUndo = nullptr;
    std::vector<std::string> m_Log;
    // Declared after m_Log, so it is destroyed before the list it points to.
    cCursorSink m_Sink{&m_Log};
    IUnknown* m_pController = nullptr;
    IEditBrushCursor* m_pCursor = nullptr;
};

void ExpectNear(const vec3f& a, const vec3f& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// Two interfaces belong to one object when their IUnknown is the same, which is what the first
// comparisons rest on.
TEST_F(EditBrushCursorTest, TheControllerIsOneObjectWithFourInterfaces) {
    cAutoIPtr<IUnknown> unknown(QueryInterfacePtr<IUnknown>(m_pController, IID_IUnknown));
    cAutoIPtr<IGeomViewCamera> camera(QueryInterfacePtr<IGeomViewCamera>(m_pCursor, IID_IGeomViewCamera));
    cAutoIPtr<IGeomViewOptions> options(QueryInterfacePtr<IGeomViewOptions>(m_pCursor, IID_IGeomViewOptions));
    cAutoIPtr<IEditorWRSink> sink(QueryInterfacePtr<IEditorWRSink>(m_pCursor, IID_IEditorWRSink));
    EXPECT_EQ(static_cast<IUnknown*>(unknown), m_pController);
    EXPECT_EQ(static_cast<IUnknown*>(camera), m_pController);
    // Only their presence is checked. Where an object has several interface bases, converting one
    // of them to IUnknown by a cast need not give the address that QueryInterface gives for
    // IUnknown.
    EXPECT_NE(options, nullptr);
    EXPECT_NE(sink, nullptr);
    cAutoIPtr<IUnknown> another(WR()->CreateEditController());
    EXPECT_NE(static_cast<IUnknown*>(another), m_pController);
    cAutoIPtr<IBrushSet> selection(m_pCursor->GetSelection());
    EXPECT_EQ(selection->GetNumBrushes(), 0);
}

// --- creating and destroying --------------------------------------------------

struct sCreateCase {
    int32_t type;
    HRESULT result;
    bool makesBrush;
    // Read only when logsInvalid is false; the other cases get the stricter check that no action
    // was begun at all.
    int brackets;  // undo actions begun outside any other
    size_t announcements;
    // Used as a yes or no: the test searches for the literal text of type 2, not for this string.
    const char* critical;  // NULL for none
    bool logsInvalid;
};

TEST_F(EditBrushCursorTest, CreateBrushMakesOnlySolidBrushesAndSelectsThem) {
    // Type 2 stands apart from the other refusals: it returns S_OK and goes through an undo
    // action, yet makes nothing, keeps the selection and raises a critical message. The rest fail
    // before any action and only write to the log.
    const sCreateCase cases[] = {
        {kEBT_Solid, S_OK, true, 1, 2, nullptr, false}, {2, S_OK, false, 1, 0, "Brush type 2 not supported!", false},
        {kEBT_Qmx, E_FAIL, false, 0, 0, nullptr, true}, {kEBT_Group, E_FAIL, false, 0, 0, nullptr, true},
        {3, E_FAIL, false, 0, 0, nullptr, true},        {0, E_FAIL, false, 0, 0, nullptr, true},
    };
    IEditBrush* before = Box(vec3f(5, 0, 0));
    for (const sCreateCase& c : cases) {
        SCOPED_TRACE(c.type);
        // The solid case leaves its new brush selected. Without this, Select would add to it and
        // the later check for exactly one selected brush would fail.
        m_pCursor->SelectNone();
        Select({before});
        // Counted afresh in each case, since the brush made by the solid case stays in the world.
        const size_t brushes = AllBrushCount();
        // Both captures live for one pass of the loop, so a message from one case cannot be
        // counted in the next.
        cCritMsgCapture messages;
        cConsoleCapture log(cConsoleCapture::kLog);
        EXPECT_EQ(m_pCursor->CreateBrush(static_cast<eEditBrushType>(c.type)), c.result);
        EXPECT_EQ(log.Text().find("Invalid brush type\n") != std::string::npos, c.logsInvalid);
        if (!c.logsInvalid)
            EXPECT_EQ(m_pUndo->m_Outermost, c.brackets);
        else
            EXPECT_EQ(m_pUndo->m_Begins, 0) << "the undo manager is not touched";
        EXPECT_EQ(Announcements(), c.announcements);
        EXPECT_EQ(messages.CountOf("Brush type 2 not supported!"), c.critical ? 1u : 0u);
        const std::vector<IEditBrush*> selected = Selected();
        ASSERT_EQ(selected.size(), 1u);
        if (c.makesBrush) {
            EXPECT_NE(selected[0], before);
            EXPECT_EQ(selected[0]->GetType(), kEBT_Solid);
            EXPECT_EQ(selected[0]->GetEditSpaceID(), 0);
            EXPECT_EQ(AllBrushCount(), brushes + 1);
        } else {
            EXPECT_EQ(selected[0], before);
            EXPECT_EQ(AllBrushCount(), brushes);
        }
    }
}

TEST_F(EditBrushCursorTest, DestroySelDestroysEverySelectedBrushInOneAction) {
    // With nothing selected the call is refused before an undo action is begun.
    EXPECT_EQ(m_pCursor->DestroySel(), E_FAIL);
    EXPECT_EQ(m_pUndo->m_Begins, 0);

    IEditBrush* a = Box(vec3f(0, 0, 0));
    IEditBrush* b = Box(vec3f(5, 0, 0));
    IEditBrush* kept = Box(vec3f(10, 0, 0));
    // The IDs are taken now because the pointers are no longer usable after DestroySel.
    const int32_t ids[] = {a->GetID(), b->GetID()};
    Select({a, b});
    EXPECT_EQ(m_pCursor->DestroySel(), S_OK);
    EXPECT_FALSE(Exists(ids[0]));
    EXPECT_FALSE(Exists(ids[1]));
    EXPECT_TRUE(Exists(kept->GetID()));
    EXPECT_TRUE(Selected().empty());
    // The selection is emptied without telling the sinks, unlike SelectNone, which announces
    // itself once.
    EXPECT_EQ(Announcements(), 0u);
    EXPECT_EQ(m_pUndo->m_Outermost, 1);
}

// While locked, the world refuses to destroy brushes. A DestroySel that looped until destruction
// had emptied the selection would hang here, so the call must return and leave nothing selected
// even so.
TEST_F(EditBrushCursorTest, DestroySelEndsWhenTheWorldIsNotifyLocked) {
    IEditBrush* a = Box(vec3f(0, 0, 0));
    Select({a});
    cCritMsgCapture messages;
    WR()->LockBrushNotifications();
    EXPECT_EQ(m_pCursor->DestroySel(), S_OK);
    // Unlocked before the fixture is torn down, so that the lock does not outlast the call under
    // test.
    WR()->UnlockBrushNotifications();
    EXPECT_GE(messages.CountOf("Attempt to create or destroy brush while notify locked!"), 1u);
    EXPECT_TRUE(Selected().empty());
}

TEST_F(EditBrushCursorTest, CloneSelSelectsCopiesOfTheSelectedBrushesInTheirOrder) {
    // The third box is wider, so the scale comparison below would notice a copy that lost its
    // size, and the different centers show a change of order.
    IEditBrush* sources[] = {Box(vec3f(0, 0, 0)), Box(vec3f(5, 0, 0)), Box(vec3f(0, 5, 0), 0, vec3f(2, 1, 1))};
    Select({sources[0], sources[1], sources[2]});
    EXPECT_EQ(m_pCursor->CloneSel(), S_OK);
    // Three brushes give four announcements, one more than the number of clones; creating a single
    // brush likewise gives two.
    EXPECT_EQ(Announcements(), 4u);
    EXPECT_EQ(m_pUndo->m_Outermost, 1);
    const std::vector<IEditBrush*> clones = Selected();
    ASSERT_EQ(clones.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NE(clones[i], sources[i]);
        EXPECT_NE(clones[i]->GetID(), sources[i]->GetID());
        ExpectNear(clones[i]->GetCenter(), sources[i]->GetCenter());
        ExpectNear(clones[i]->GetScale(), sources[i]->GetScale());
    }
}

TEST_F(EditBrushCursorTest, CloneSelCopiesAGroupWithCopiesOfItsMembers) {
    IEditBrush* a = Box(vec3f(0, 0, 0));
    IEditBrush* b = Box(vec3f(4, 0, 0));
    Select({a, b});
    ASSERT_EQ(m_pCursor->GroupSel(), S_OK);
    IEditBrush* group = Selected().at(0);
    ASSERT_EQ(m_pCursor->CloneSel(), S_OK);
    const std::vector<IEditBrush*> clones = Selected();
    ASSERT_EQ(clones.size(), 1u);
    EXPECT_EQ(clones[0]->GetType(), kEBT_Group);
    EXPECT_NE(clones[0], group);
    cAutoIPtr<IBrushGroup> copy(QueryInterfacePtr<IBrushGroup>(clones[0], IID_IBrushGroup));
    ASSERT_EQ(copy->GetNumBrushes(), 2);
    // A member other than the original shows that the copy has its own brushes and does not share
    // those of the source group. The next check compares the second members, both expected at (4,
    // 0, 0), so the order is kept too.
    EXPECT_NE(copy->AccessBrush(0), a);
    ExpectNear(copy->AccessBrush(1)->GetCenter(), b->GetCenter());
}

// --- editing the selection ---------------------------------------------------

TEST_F(EditBrushCursorTest, FlagTranslateAndRotateActOnEveryBrushInOneAction) {
    IEditBrush* a = Box(vec3f(2, 0, 0));
    IEditBrush* b = Box(vec3f(0, 2, 0));
    Select({a, b});

    EXPECT_EQ(m_pCursor->SetSelFlag(kBF_Hollow, 1), S_OK);
    EXPECT_NE(a->GetFlags() & kBF_Hollow, 0);
    EXPECT_NE(b->GetFlags() & kBF_Hollow, 0);
    EXPECT_EQ(m_pUndo->m_Outermost, 1);
    // Takes the flag off again before the moves; the Forget that follows drops the undo action
    // this causes.
    m_pCursor->SetSelFlag(kBF_Hollow, 0);

    Forget();
    EXPECT_EQ(m_pCursor->TranslateSel(vec3f(1, 0, 3)), S_OK);
    // The offset is added to each center: (2, 0, 0) + (1, 0, 3) = (3, 0, 3).
    ExpectNear(a->GetCenter(), vec3f(3, 0, 3));
    ExpectNear(b->GetCenter(), vec3f(1, 2, 3));
    EXPECT_EQ(m_pUndo->m_Outermost, 1);

    Forget();
    // A quarter turn about the z axis through (0, 0, 3) takes (x, y) to (-y, x) and keeps z: a
    // goes from (3, 0, 3) to (0, 3, 3), and b from (1, 2, 3) to (-2, 1, 3).
    EXPECT_EQ(m_pCursor->RotateSel(vec3f(0, 0, 3), vec3f(0, 0, 1), 1.5707963f), S_OK);
    ExpectNear(a->GetCenter(), vec3f(0, 3, 3));
    ExpectNear(b->GetCenter(), vec3f(-2, 1, 3));
    EXPECT_EQ(m_pUndo->m_Outermost, 1);
    // Covers the rotation alone, because Forget was called just before it.
    EXPECT_EQ(Announcements(), 0u);
}

TEST_F(EditBrushCursorTest, ScaleSelGrowsTheSelectionsBoundsOrRefuses) {
    IEditBrush* a = Box(vec3f(0, 0, 0));
    IEditBrush* b = Box(vec3f(3, 0, 0));
    EXPECT_EQ(m_pCursor->ScaleSel(vec3f(0, 0, 0), vec3f(1, 1, 1), 1), E_FAIL) << "nothing selected";
    Select({a, b});
    // This set is read again after the scaling, so it has to follow the live selection.
    cAutoIPtr<IBrushSet> selection(m_pCursor->GetSelection());
    vec3f min, max;
    selection->GetBounds(&min, &max);
    // The boxes reach from -0.5 to 0.5 and from 2.5 to 3.5 in x, which gives 4 in all; y and z
    // span 1 each.
    const vec3f size = max - min;  // (4, 1, 1)

    struct sCase {
        vec3f change;
        HRESULT result;
    };
    // The change is added to the size of the bounds. The first case leaves a width of 4 - 4 = 0
    // and the second a height of 1 - 2 = -1; both are refused and neither box may move.
    for (const sCase& c : {sCase{vec3f(-size.x, 0, 0), E_FAIL}, sCase{vec3f(0, -2, 0), E_FAIL}}) {
        Forget();
        EXPECT_EQ(m_pCursor->ScaleSel(min, c.change, 1), c.result);
        EXPECT_EQ(m_pUndo->m_Outermost, 1) << "the action is begun and ended all the same";
        ExpectNear(a->GetCenter(), vec3f(0, 0, 0));
        ExpectNear(b->GetCenter(), vec3f(3, 0, 0));
    }
    // The first argument is the point that stays put. Adding 4 to the width of 4 doubles it, so
    // the bounds still start at -0.5 in x and now end at 7.5.
    EXPECT_EQ(m_pCursor->ScaleSel(min, vec3f(size.x, 0, 0), 1), S_OK);
    vec3f newMin, newMax;
    selection->GetBounds(&newMin, &newMax);
    ExpectNear(newMin, min);
    ExpectNear(newMax - newMin, vec3f(2 * size.x, size.y, size.z));
}

TEST_F(EditBrushCursorTest, HardSnapSelSnapsTheVerticesOfEverySelectedBrushWithoutAnAction) {
    // Off-center on purpose: the x sides of this box lie at -0.2 and 0.8, and the y sides of the
    // next at -0.4 and 0.6.
    IEditBrush* a = Box(vec3f(0.3f, 0, 0));
    IEditBrush* b = Box(vec3f(0, 0.1f, 0));
    Select({a, b});
    EXPECT_EQ(m_pCursor->HardSnapSel(), S_OK);
    for (IEditBrush* brush : {a, b}) {
        cDynClassArray<vec3f> vertices;
        brush->GetVertices(vertices);
        // std::remainder gives the signed distance to the nearest multiple, so a vertex a hair
        // below a grid line still counts as on it. With a step of 1, 0.99999 gives -0.00001, where
        // fmod would give 0.99999.
        for (unsigned i = 0; i < vertices.Size(); ++i)
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(std::remainder(vertices[i][axis], Space(0)->GetVertexSnapSize()), 0.0f, 1e-4f);
    }
    EXPECT_NE(m_pUndo->m_Outermost, 1) << "each brush's change is an action of its own";
}

TEST_F(EditBrushCursorTest, DestructifySelBakesEverySelectedSubtraction) {
    // The pairs lie 20 apart, so each cutter meets only its own box. The first box spans -2 to 2
    // in x and its cutter 1 to 3, so the cut goes in through one side.
    IEditBrush* boxes[] = {Box(vec3f(0, 0, 0), 0, vec3f(4, 4, 4)), Box(vec3f(20, 0, 0), 0, vec3f(4, 4, 4))};
    IEditBrush* cutters[] = {Box(vec3f(2, 0, 0), 0, vec3f(2, 2, 2)), Box(vec3f(22, 0, 0), 0, vec3f(2, 2, 2))};
    for (IEditBrush* cutter : cutters)
        cutter->SetFlag(kBF_Subtraction, 1);
    // Cutters and boxes are both destroyed by the call, so their IDs must be saved beforehand.
    const int32_t cutterIDs[] = {cutters[0]->GetID(), cutters[1]->GetID()};
    const int32_t boxIDs[] = {boxes[0]->GetID(), boxes[1]->GetID()};
    ASSERT_NE(boxes[0]->GetFlags() & kBF_HasSubResults, 0) << "the box is cut";
    Select({cutters[0], cutters[1]});

    EXPECT_EQ(m_pCursor->DestructifySel(), S_OK);
    EXPECT_EQ(m_pUndo->m_Outermost, 1);
    // Both subtractions went, with the boxes they cut; the fragments became
    // plain brushes.
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(Exists(cutterIDs[i]));
        EXPECT_FALSE(Exists(boxIDs[i]));
    }
    cAutoIPtr<IEditBrush> fragment(Space(0)->GetFirstBrush(-1, kBF_SubResult | kBF_Subtraction, 0));
    EXPECT_EQ(fragment, nullptr);
    // Without this, the null fragment above could simply mean that nothing was left in the world.
    EXPECT_GT(AllBrushCount(), 0u);
    EXPECT_TRUE(Selected().empty());
}

// --- groups -----------------------------------------------------------------

TEST_F(EditBrushCursorTest, UngroupSelPutsTheMembersInTheGroupsPlace) {
    IEditBrush* members[] = {Box(vec3f(0, 0, 0)), Box(vec3f(3, 0, 0)), Box(vec3f(6, 0, 0))};
    Select({members[0], members[1], members[2]});
    ASSERT_EQ(m_pCursor->GroupSel(), S_OK);
    const std::vector<IEditBrush*> grouped = Selected();
    ASSERT_EQ(grouped.size(), 1u);
    // Saved because the group is gone after UngroupSel and can then be looked up only by ID.
    const int32_t groupID = grouped[0]->GetGroupID();
    Forget();

    EXPECT_EQ(m_pCursor->UngroupSel(), S_OK);
    // The selection goes from one group to three members, yet the sinks are not told.
    EXPECT_EQ(Announcements(), 0u);
    EXPECT_EQ(m_pUndo->m_Outermost, 1);
    cAutoIPtr<IBrushGroup> group(WR()->GetGroup(groupID));
    EXPECT_EQ(group, nullptr);
    std::vector<IEditBrush*> selected = Selected();
    ASSERT_EQ(selected.size(), 3u);
    for (IEditBrush* member : members) {
        EXPECT_EQ(m_pCursor->IsSelected(member), 1);
        EXPECT_EQ(member->GetGroupID(), kNoGroup);
        EXPECT_EQ(member->GetFlags() & kBF_Grouped, 0);
    }
}

TEST_F(EditBrushCursorTest, GroupSelDissolvesSelectedGroupsFirstAndSelectsTheNewGroup) {
    // With nothing selected the answer is S_FALSE, and an action is begun and ended all the same;
    // DestroySel begins none in that case.
    EXPECT_EQ(m_pCursor->GroupSel(), S_FALSE);
    EXPECT_EQ(m_pUndo->m_Outermost, 1);

    IEditBrush* inner[] = {Box(vec3f(0, 0, 0)), Box(vec3f(3, 0, 0))};
    IEditBrush* others[] = {Box(vec3f(0, 4, 0)), Box(vec3f(3, 4, 0))};
    Select({inner[0], inner[1]});
    ASSERT_EQ(m_pCursor->GroupSel(), S_OK);
    const int32_t oldGroupID = Selected().at(0)->GetGroupID();
    // The first group is still selected, so the selection is now that group and two loose boxes.
    Select({others[0], others[1]});

    EXPECT_EQ(m_pCursor->GroupSel(), S_OK);
    EXPECT_EQ(m_pUndo->m_Outermost, 1);
    const std::vector<IEditBrush*> selected = Selected();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0]->GetType(), kEBT_Group);
    EXPECT_NE(selected[0]->GetGroupID(), oldGroupID);
    cAutoIPtr<IBrushGroup> oldGroup(WR()->GetGroup(oldGroupID));
    EXPECT_EQ(oldGroup, nullptr);
    cAutoIPtr<IBrushGroup> group(QueryInterfacePtr<IBrushGroup>(selected[0], IID_IBrushGroup));
    // The two old members and the two loose boxes lie side by side in the new group; the old group
    // does not become a member of it.
    EXPECT_EQ(group->GetNumBrushes(), 4);
    for (IEditBrush* brush : {inner[0], inner[1], others[0], others[1]})
        EXPECT_EQ(brush->GetGroupID(), selected[0]->GetGroupID());
}

// --- the selection ------------------------------------------------------------

TEST_F(EditBrushCursorTest, SelectionChangesAreAnnouncedAndRefusalsPassedOn) {
    IEditBrush* a = Box(vec3f(0, 0, 0));
    IEditBrush* b = Box(vec3f(3, 0, 0));
    EXPECT_EQ(m_pCursor->AddToSelection(a), S_OK);
    EXPECT_EQ(m_pCursor->AddToSelection(a), E_FAIL);
    EXPECT_EQ(m_pCursor->RemoveFromSelection(b), E_FAIL);
    // One announcement for each of the three calls: the sinks are told even when the selection
    // refuses the change.
    EXPECT_EQ(Announcements(), 3u);
    EXPECT_EQ(m_pCursor->IsSelected(a), 1);
    EXPECT_EQ(m_pCursor->IsSelected(b), 0);

    // The box a is still selected, so this makes two, and the announcements counted so far are
    // dropped.
    Select({b});
    EXPECT_EQ(m_pCursor->ToggleSelection(a), S_OK);
    EXPECT_EQ(m_pCursor->IsSelected(a), 0);
    EXPECT_EQ(m_pCursor->ToggleSelection(a), S_OK);
    EXPECT_EQ(m_pCursor->IsSelected(a), 1);
    EXPECT_EQ(m_pCursor->IsSelected(b), 1);
    EXPECT_EQ(Selected().size(), 2u);
    // Each toggle tells the sinks once, whether it removes or adds.
    EXPECT_EQ(Announcements(), 2u);

    Forget();
    EXPECT_EQ(m_pCursor->SelectNone(), S_OK);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(Announcements(), 1u);
    // Changing the selection is not an undoable step, so not even a nested action may be begun.
    EXPECT_EQ(m_pUndo->m_Begins, 0);
}

TEST_F(EditBrushCursorTest, TheCameraIsReaimedBeforeTheSinksAreTold) {
    // Writes to the same list as the cursor sink, so the list shows which of the two was called
    // first.
    cCameraSink cameraSink(&m_Log);
    cAutoIPtr<IGeomViewCamera> camera(QueryInterfacePtr<IGeomViewCamera>(m_pCursor, IID_IGeomViewCamera));
    camera->Connect(&cameraSink);
    camera->SetTrackMode(kTM_Camera2d);
    // Drops whatever connecting and setting the track mode have logged, leaving only what the
    // selection causes.
    Forget();
    m_pCursor->AddToSelection(Box(vec3f(0, 0, 0)));
    EXPECT_EQ(m_Log, (std::vector<std::string>{"camera", "cursor"}));
    // The sink lives on the stack, so it must be disconnected before the test returns.
    camera->Disconnect(&cameraSink);
}

TEST_F(EditBrushCursorTest, SelectNextStepsThroughTheSpaceInIDOrderSkippingGroupMembers) {
    IEditBrush* a = Box(vec3f(0, 0, 0));
    IEditBrush* b = Box(vec3f(3, 0, 0));
    // Made after a and b, and its group brush later still, so in ID order the member comes before
    // its group and has to be stepped over.
    IEditBrush* member = Box(vec3f(6, 0, 0));
    Select({member});
    ASSERT_EQ(m_pCursor->GroupSel(), S_OK);
    IEditBrush* group = Selected().at(0);
    ASSERT_NE(member->GetFlags() & kBF_Grouped, 0);
    m_pCursor->SelectNone();

    // From nothing: the first brush of edit space 0; then on in ID order,
    // over the member to its group, and round to the first again.
    const std::vector<IEditBrush*> expected = {a, b, group, a};
    for (IEditBrush* next : expected) {
        Forget();
        EXPECT_EQ(m_pCursor->SelectNext(), S_OK);
        EXPECT_EQ(Selected(), std::vector<IEditBrush*>{next});
        EXPECT_EQ(Announcements(), 1u);
    }
    // Several selected: the step is taken from the first.
    m_pCursor->SelectNone();
    // b is put first on purpose: the step from b leads to the group, whereas a step from a would
    // lead to b.
    Select({b, a});
    m_pCursor->SelectNext();
    EXPECT_EQ(Selected(), std::vector<IEditBrush*>{group});
}

TEST_F(EditBrushCursorTest, SelectNextStaysOnALoneBrushAndInItsOwnSpace) {
    int space = -1;
    WR()->CreateEditSpace(&space);
    // The only brush in the new space, so the step comes round to itself. The box made next in
    // space 0 would be selected if the step left the space.
    IEditBrush* lone = Box(vec3f(0, 0, 0), space);
    Box(vec3f(0, 0, 0), 0);
    Select({lone});
    m_pCursor->SelectNext();
    EXPECT_EQ(Selected(), std::vector<IEditBrush*>{lone});
}

TEST_F(EditBrushCursorTest, SelectNextInAnEmptySpaceSelectsNothingAndStillTells) {
    EXPECT_EQ(m_pCursor->SelectNext(), S_OK);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(Announcements(), 1u);
}

}  // namespace
