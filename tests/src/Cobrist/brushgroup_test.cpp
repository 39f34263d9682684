// Group brushes: fitting the box around the members, members following the
// box, membership changes and their notifications, undo of group changes,
// destruction, copying and the group record.
#include <functional>
#include <vector>

#include "Cobrist/BBrushConv.h"
#include "Cobrist/BrushGroup.h"
#include "Cobrist/BrushObj.h"
#include "Cobrist/BrushPersist.h"
#include "Cobrist/EditWRUndo.h"
#include "Cobrist/ibrushobjmap.h"
#include "Cobrist/ibrushset.h"
#include "cobrist_recorders.h"
#include "cobrist_testbrush.h"
#include "cobrist_world.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/vecinl.h"
#include "geomtest.h"
#include "object/objpos.h"
#include "object/objsys.h"
#include "quillon/appobj.h"
#include "quillon/critmsg.h"
#include "quillon/idman.h"

namespace {

// A type that no component of the brush database reacts to.
constexpr auto kMemberType = static_cast<eEditBrushType>(0x1000);

// A plain box as a group member: its corners follow its frame.
class cMemberBox : public cEditBoxBrush {
public:
    cMemberBox() { SetType(kMemberType); }
};

// Hears every group change with the IDs of the brushes it names.
// Logs the membership changes the group announces; the announcements before
// a change go to a log of their own.
class cGroupEditSink : public cDefaultEditorWRSink {
public:
    // Keeps IDs rather than brush pointers, so an entry holds no references and can still be
    // compared after the brushes it names have been destroyed.
    struct sEdit {
        int32_t kind;
        std::vector<int32_t> ids;
    };
    // Adds one entry for each call, also when `count` is 0: the tests rely on an empty ID list to
    // see a removal that had nothing to remove. Since kGE_PreMembers goes to its own log, the
    // indices into m_Edits count only the other announcements.
    HRESULT OnGroupEdit(IBrushGroup*, int32_t count, IEditBrush** brushes, int32_t kind) override {
        sEdit edit{kind, {}};
        for (int32_t i = 0; i < count; ++i)
            edit.ids.push_back(brushes[i]->GetID());
        (kind == kGE_PreMembers ? m_PreEdits : m_Edits).push_back(edit);
        return S_OK;
    }
    std::vector<sEdit> m_Edits;
    std::vector<sEdit> m_PreEdits;
};

// The recording undo manager, counting the derived-change brackets too.
class cBracketUndo : public cFakeUndoManager {
public:
    cBracketUndo() : cFakeUndoManager(nullptr) {}
    // Each opening raises both counters, but only m_OpenDerived comes down again at the matching
    // end. After a finished call m_Derived tells how many brackets there were, and m_OpenDerived
    // must be back at 0.
    HRESULT BeginDerivedChange() override {
        ++m_OpenDerived;
        ++m_Derived;
        return cFakeUndoManager::BeginDerivedChange();
    }
    HRESULT EndDerivedChange() override {
        --m_OpenDerived;
        return cFakeUndoManager::EndDerivedChange();
    }
    // The current nesting depth. An AddBrushes call that returned early with E_FAIL and left its
    // bracket open would leave this at 1, which is what the refusal tests look for.
    int m_OpenDerived = 0;
    int m_Derived = 0;
};

// A brush set that hands out whatever list it is given, repeats included.
class cListSet : public cCTSAO1<IBrushSet, &IID_IBrushSet> {
public:
    // Stores plain pointers without taking references, so the brushes must outlive the set. The
    // methods that would change the set return E_NOTIMPL, so the list stays exactly as given, in
    // order.
    explicit cListSet(std::vector<IEditBrush*> brushes) : m_Brushes(std::move(brushes)) {}
    HRESULT AddBrush(IEditBrush*) override { return E_NOTIMPL; }
    HRESULT RemoveBrush(IEditBrush*) override { return E_NOTIMPL; }
    HRESULT RemoveAll() override { return E_NOTIMPL; }
    HRESULT AddSet(IBrushSet*) override { return E_NOTIMPL; }
    int32_t GetEditSpace() override { return 0; }
    vec3f GetCenter() override { return vec3f(); }
    HRESULT GetBounds(vec3f*, vec3f*) override { return E_NOTIMPL; }
    int32_t GetNumBrushes() override { return static_cast<int32_t>(m_Brushes.size()); }
    // Hands out a reference that the caller must release, unlike AccessBrush below, which lends
    // the pointer. Neither checks the index: it must lie between 0 and GetNumBrushes() - 1.
    IEditBrush* GetBrush(int32_t i) override {
        m_Brushes[i]->AddRef();
        return m_Brushes[i];
    }
    IEditBrush* AccessBrush(int32_t i) override { return m_Brushes[i]; }

private:
    std::vector<IEditBrush*> m_Brushes;
};

// The entries are only 0, 1 and -1, so turning small whole or half coordinates loses nothing in
// floating point and the tests can compare results exactly, with no tolerance.
mat3f QuarterTurnX() { return mat3f(vec3f(1, 0, 0), vec3f(0, 0, 1), vec3f(0, -1, 0)); }

// Copies the corners out, so the result is a snapshot that stays as it was when the brush is moved
// or turned afterwards.
std::vector<vec3f> Corners(IEditBrush* brush) {
    cDynClassArray<vec3f> corners;
    brush->GetVertices(corners);
    std::vector<vec3f> out;
    for (unsigned i = 0; i < corners.Size(); ++i)
        out.push_back(corners[i]);
    return out;
}

void ExpectSameCorners(const std::vector<vec3f>& actual, const std::vector<vec3f>& expected) {
    // The size check guards the access to expected[i] below. A failed ASSERT leaves only this
    // helper, not the test that called it, so the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectVecExact(actual[i], expected[i].x, expected[i].y, expected[i].z);
    }
}

void ExpectMat(const mat3f& actual, const mat3f& expected) {
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(actual.el[i], expected.el[i]) << "element " << i;
}

class GroupBrushTest : public CobristWorldTest {
protected:
    // Turns off the world's own undo manager and puts a cBracketUndo in its place, made while the
    // application's members are being assembled, so that the tests can read its packets and
    // counters directly.
    cCobristWorld::sOptions WorldOptions() override {
        cCobristWorld::sOptions options;
        options.undoManager = false;
        options.extraMembers = [this] {
            m_pUndo = new cBracketUndo;
            m_pUndo->Release();  // the application object holds it
        };
        return options;
    }
    void SetUp() override {
        CobristWorldTest::SetUp();
        WR()->Connect(&m_Sink);
        m_pGroup = WR()->CreateGroup(0);
        ASSERT_NE(m_pGroup, nullptr);
        // A second interface on the same group, with a reference of its own: TearDown has to
        // release m_pGroupBrush and m_pGroup separately.
        m_pGroupBrush = QueryInterfacePtr<IEditBrush>(m_pGroup, IID_IEditBrush);
        // The sink was connected before the group was made, so anything logged during creation is
        // dropped here and the tests can count from index 0. m_PreEdits is left alone; a test that
        // counts it must clear it first.
        m_Sink.m_Edits.clear();
    }
    void TearDown() override {
        for (IEditBrush* box : m_Boxes)
            box->Release();
        m_pGroupBrush->Release();
        m_pGroup->Release();
        // The sink is a member of the fixture, not a separately allocated object, so it has to be
        // disconnected before the fixture goes away. The group and box references are given up
        // first, while the world still exists.
        WR()->Disconnect(&m_Sink);
        CobristWorldTest::TearDown();
    }

    // A box in edit space 0, made as the world representation makes brushes;
    // the fixture keeps the creator's reference.
    IEditBrush* AddBox(const vec3f& position, const mat3f& orientation = mat3f(), const vec3f& scale = vec3f(1, 1, 1)) {
        // The order matters: the brush gets its ID and edit space first, then the pre-creation
        // notice, then it enters the space, and only then is its creation announced. The frame is
        // set last, so position, orientation and scale are changes to a brush that already exists.
        auto* box = new cMemberBox;
        cAutoIPtr<IIDManager> ids(WR()->GetBrushIDManager());
        box->SetID(ids->NewID());
        box->SetEditSpaceID(0);
        box->NotifyChange(kBM_PreCreate);
        Space(0)->AddBrush(box);
        WR()->PostCreateBrush(box);
        box->SetPosition(position);
        box->SetOrientation(orientation);
        box->SetScale(scale);
        // Takes over the reference from `new` without adding one. Tests must not release the
        // returned brush; TearDown does it.
        m_Boxes.push_back(box);
        return box;
    }

    // Passes the brushes on in the order of the list, which becomes the member order the tests
    // check by index. With no `group` given, the fixture's own group is used. The result is
    // returned unchecked so that tests of refusals can look at it.
    HRESULT Group(const std::vector<IEditBrush*>& brushes, IBrushGroup* group = nullptr) {
        cAutoIPtr<IBrushSet> set(WR()->CreateBrushSet());
        for (IEditBrush* brush : brushes)
            set->AddBrush(brush);
        return (group != nullptr ? group : m_pGroup)->AddBrushes(set);
    }

    // An object brush, made by the object-to-brush map for a new object
    // placed at `location`; the fixture keeps a reference.
    IEditBrush* AddObjectBrush(const vec3f& location, ObjID* object = nullptr) {
        cAutoIPtr<IObjectSystem> objects(AppGetObj<IObjectSystem>(IID_IObjectSystem));
        cAutoIPtr<IObjPosProperty> positions(AppGetObj<IObjPosProperty>(IID_IObjPosProperty));
        cAutoIPtr<IBrushObjMap> map(AppGetObj<IBrushObjMap>(IID_IBrushObjMap));
        ObjID id = OBJ_NULL;
        objects->CreateObject(&id);
        const sObjPos position{location, ang3f()};
        // The object is placed before the map is asked for its brush, so that the brush is made
        // for an object that already has its position.
        positions->Set(id, &position);
        cAutoIPtr<IObjectBrush> brush(map->GetBrush(id));
        if (object != nullptr)
            *object = id;
        if (brush == nullptr)
            return nullptr;
        // QueryInterface adds a reference, and that one is kept in m_Boxes. The reference held by
        // `brush` is released when this function returns.
        m_Boxes.push_back(QueryInterfacePtr<IEditBrush>(brush, IID_IEditBrush));
        return m_Boxes.back();
    }

    // The group packets the recorder handed to the undo manager, newest last.
    std::vector<cFakeUndoManager::sPacket> GroupPackets(eUndoType type) const {
        std::vector<cFakeUndoManager::sPacket> found;
        for (const auto& p : m_pUndo->m_Packets)
            if (static_cast<sEditWRUndoData*>(p.packet)->type == type)
                found.push_back(p);
        return found;
    }

    cGroupEditSink m_Sink;
    // Borrowed: the application object holds the only lasting reference, so the pointer is good
    // only while the world is up.
    cBracketUndo* m_pUndo = nullptr;
    IBrushGroup* m_pGroup = nullptr;
    IEditBrush* m_pGroupBrush = nullptr;
    // One reference for each brush, released in TearDown. This is why tests may still call a
    // member after the world has destroyed it.
    std::vector<IEditBrush*> m_Boxes;
};

TEST_F(GroupBrushTest, AddingFitsTheBoxAndRecordsTheOffsets) {
    IEditBrush* a = AddBox(vec3f(0, 0, 0));
    IEditBrush* b = AddBox(vec3f(4, 0, 0));
    ASSERT_EQ(Group({a, b}), S_OK);

    // Unit boxes centred at x = 0 and x = 4 reach from -0.5 to 4.5, so the fitted box is centred
    // at 2 and is 5 wide. Along y and z both cover the same unit, hence 1.
    ExpectVecExact(m_pGroupBrush->GetPosition(), 2, 0, 0);
    ExpectVecExact(m_pGroupBrush->GetScale(), 5, 1, 1);
    for (IEditBrush* member : {a, b}) {
        EXPECT_EQ(member->GetGroupID(), m_pGroup->GetGroupID());
        EXPECT_EQ(member->GetFlags() & kBF_Grouped, kBF_Grouped);
    }
    ASSERT_EQ(m_pGroup->GetNumBrushes(), 2);
    EXPECT_EQ(m_pGroup->AccessBrush(0), a);
    EXPECT_EQ(m_pGroup->AccessBrush(1), b);
    EXPECT_EQ(m_pGroup->AccessBrush(2), nullptr);
    EXPECT_EQ(m_pGroup->GetBrush(-1), nullptr);

    // AddBrushes replaces the membership, so a removal is announced first even when the group was
    // empty, with an empty list.
    ASSERT_EQ(m_Sink.m_Edits.size(), 2u);
    EXPECT_EQ(m_Sink.m_Edits[0].kind, kGE_RemoveBrushes);
    EXPECT_TRUE(m_Sink.m_Edits[0].ids.empty());
    EXPECT_EQ(m_Sink.m_Edits[1].kind, kGE_AddBrushes);
    EXPECT_EQ(m_Sink.m_Edits[1].ids, (std::vector<int32_t>{a->GetID(), b->GetID()}));
    // The removal of the old members and the adding of the new ones.
    EXPECT_EQ(m_pUndo->m_Derived, 2);
    EXPECT_EQ(m_pUndo->m_OpenDerived, 0);

    // Grouping turned nothing.
    ExpectVecExact(a->GetPosition(), 0, 0, 0);
    ExpectVecExact(b->GetPosition(), 4, 0, 0);
}

TEST_F(GroupBrushTest, MembersFollowMoveAndScale) {
    IEditBrush* a = AddBox(vec3f(0, 0, 0));
    IEditBrush* b = AddBox(vec3f(4, 0, 0));
    ASSERT_EQ(Group({a, b}), S_OK);

    m_pGroupBrush->Translate(vec3f(1, 0, 0));
    ExpectVecExact(a->GetCenter(), 1, 0, 0);
    ExpectVecExact(b->GetCenter(), 5, 0, 0);

    // The group is centred at 3 after the move, so scaling by 2 along x about x = 3 takes a from 1
    // to 3 + 2 * (1 - 3) = -1 and b from 5 to 3 + 2 * (5 - 3) = 7. The width goes from 5 to 10,
    // and each member doubles in x.
    m_pGroupBrush->Scale(vec3f(2, 1, 1), vec3f(3, 0, 0), 0);
    ExpectVecExact(m_pGroupBrush->GetScale(), 10, 1, 1);
    ExpectVecExact(a->GetCenter(), -1, 0, 0);
    ExpectVecExact(b->GetCenter(), 7, 0, 0);
    ExpectVecExact(a->GetScale(), 2, 1, 1);
    ExpectVecExact(b->GetScale(), 2, 1, 1);
}

TEST_F(GroupBrushTest, MembersTurnRigidlyWithTheGroup) {
    // A member turned on its own and a plain one; the group turns about an
    // axis of its own.
    IEditBrush* a = AddBox(vec3f(1, 2, 0), QuarterTurnZ(), vec3f(1, 2, 4));
    IEditBrush* b = AddBox(vec3f(-3, 0, 1));
    ASSERT_EQ(Group({a, b}), S_OK);
    const vec3f pivot(0, 1, 0);
    const mat3f turn = QuarterTurnX();
    // The expected corners are worked out from the members' own corners before the group turns, by
    // turning each point about the pivot. The check therefore does not depend on how the group
    // stores its offsets.
    std::vector<std::vector<vec3f>> expected;
    for (IEditBrush* member : {a, b}) {
        std::vector<vec3f> corners = Corners(member);
        for (vec3f& c : corners)
            c = pivot + turn * (c - pivot);
        expected.push_back(corners);
    }

    m_pGroupBrush->Rotate(turn, pivot);
    ExpectSameCorners(Corners(a), expected[0]);
    ExpectSameCorners(Corners(b), expected[1]);
    mat3f turnedA;
    // The group's turn is the first factor and the member's own orientation the second. The two
    // quarter turns do not commute, so swapping them would give a different matrix.
    Mult(turn, QuarterTurnZ(), &turnedA);
    ExpectMat(a->GetOrientation(), turnedA);

    // Turned back, everything is where it started.
    mat3f back;
    // The transpose of a rotation matrix is its inverse, so this is the same quarter turn the
    // other way.
    Transpose(turn, &back);
    m_pGroupBrush->Rotate(back, pivot);
    ExpectVecExact(a->GetPosition(), 1, 2, 0);
    ExpectMat(a->GetOrientation(), QuarterTurnZ());
    ExpectVecExact(a->GetScale(), 1, 2, 4);
    ExpectVecExact(b->GetPosition(), -3, 0, 1);
}

TEST_F(GroupBrushTest, ATurnedGroupFitsItsBoxAlongItsOwnAxes) {
    // The group is turned while it is still empty, so no member turns with it. Adding members then
    // keeps this orientation and fits the box along the turned axes.
    m_pGroupBrush->SetOrientation(QuarterTurnZ());
    IEditBrush* a = AddBox(vec3f(0, 0, 0));
    IEditBrush* b = AddBox(vec3f(4, 0, 0));
    ASSERT_EQ(Group({a, b}), S_OK);
    // The group's first axis is the world's y axis: the long side is its
    // second axis.
    ExpectVecExact(m_pGroupBrush->GetPosition(), 2, 0, 0);
    ExpectVecExact(m_pGroupBrush->GetScale(), 1, 5, 1);
    m_pGroupBrush->Translate(vec3f(0, 1, 0));
    ExpectVecExact(a->GetPosition(), 0, 1, 0);
    ExpectVecExact(b->GetPosition(), 4, 1, 0);
    ExpectMat(a->GetOrientation(), mat3f());
}

TEST_F(GroupBrushTest, RegroupingFirstUngroupsTheOldMembers) {
    IEditBrush* a = AddBox(vec3f(0, 0, 0));
    IEditBrush* b = AddBox(vec3f(2, 0, 0));
    IEditBrush* c = AddBox(vec3f(4, 0, 0));
    ASSERT_EQ(Group({a, b}), S_OK);
    m_Sink.m_Edits.clear();
    m_Sink.m_PreEdits.clear();
    ASSERT_EQ(Group({b, c}), S_OK);

    EXPECT_EQ(a->GetGroupID(), kNoGroup);
    EXPECT_EQ(a->GetFlags() & kBF_Grouped, 0);
    for (IEditBrush* member : {b, c})
        EXPECT_EQ(member->GetGroupID(), m_pGroup->GetGroupID());
    ASSERT_EQ(m_Sink.m_Edits.size(), 2u);
    // The removal names both old members, including b, which comes straight back with the second
    // change. That is also why b appears twice in the single announcement made beforehand: old
    // members first, then the new ones.
    EXPECT_EQ(m_Sink.m_Edits[0].ids, (std::vector<int32_t>{a->GetID(), b->GetID()}));
    EXPECT_EQ(m_Sink.m_Edits[1].ids, (std::vector<int32_t>{b->GetID(), c->GetID()}));
    // Announced once before, with every brush the change concerns.
    ASSERT_EQ(m_Sink.m_PreEdits.size(), 1u);
    EXPECT_EQ(m_Sink.m_PreEdits[0].ids, (std::vector<int32_t>{a->GetID(), b->GetID(), b->GetID(), c->GetID()}));
    ExpectVecExact(m_pGroupBrush->GetPosition(), 3, 0, 0);
}

TEST_F(GroupBrushTest, RemovingAllNotifiesInSwapOrderAndReleasesTheMembers) {
    std::vector<IEditBrush*> boxes;
    for (int i = 0; i < 4; ++i)
        boxes.push_back(AddBox(vec3f(static_cast<float>(2 * i), 0, 0)));
    // Nothing is recorded, so the references counted are the group's alone.
    m_pUndo->m_Busy = true;
    std::vector<ULONG> counts;
    for (IEditBrush* box : boxes)
        counts.push_back(RefCount(box));
    ASSERT_EQ(Group(boxes), S_OK);
    // The group holds exactly one reference to each member. The counts taken before grouping must
    // be reached again once the members are out.
    EXPECT_EQ(RefCount(boxes[1]), counts[1] + 1);
    const vec3f position = m_pGroupBrush->GetPosition();
    m_Sink.m_Edits.clear();

    ASSERT_EQ(m_pGroup->RemoveAllBrushes(), S_OK);
    ASSERT_EQ(m_Sink.m_Edits.size(), 1u);
    EXPECT_EQ(m_Sink.m_Edits[0].kind, kGE_RemoveBrushes);
    // Each step takes out the member at index 0 and moves the last one into its place: 0 1 2 3
    // becomes 3 1 2, then 2 1, then 1. The brushes are therefore named in the order 0, 3, 2, 1.
    EXPECT_EQ(m_Sink.m_Edits[0].ids,
              (std::vector<int32_t>{boxes[0]->GetID(), boxes[3]->GetID(), boxes[2]->GetID(), boxes[1]->GetID()}));
    EXPECT_EQ(m_pGroup->GetNumBrushes(), 0);
    // An empty group keeps its place and shrinks to nothing.
    ExpectVecExact(m_pGroupBrush->GetPosition(), position.x, position.y, position.z);
    ExpectVecExact(m_pGroupBrush->GetScale(), 0, 0, 0);
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(boxes[i]->GetGroupID(), kNoGroup);
        EXPECT_EQ(boxes[i]->GetFlags() & kBF_Grouped, 0);
        EXPECT_EQ(RefCount(boxes[i]), counts[i]);
    }

    // A shrunken group moved and scaled moves nothing and divides by nothing.
    m_pGroupBrush->Scale(vec3f(2, 2, 2), vec3f(0, 0, 0), 0);
    // Removing from an empty group succeeds and is still announced, with no IDs. The scaling just
    // before added no entry of its own, so the log grows from one to two.
    ASSERT_EQ(m_pGroup->RemoveAllBrushes(), S_OK);
    ASSERT_EQ(m_Sink.m_Edits.size(), 2u);
    EXPECT_TRUE(m_Sink.m_Edits[1].ids.empty());
}

TEST_F(GroupBrushTest, AFlatGroupScalesItsMembersOnlyAlongItsExtent) {
    // Two boxes of no height: the reference scale is 0 along z.
    IEditBrush* a = AddBox(vec3f(0, 0, 0), mat3f(), vec3f(1, 1, 0));
    IEditBrush* b = AddBox(vec3f(4, 0, 0), mat3f(), vec3f(1, 1, 0));
    ASSERT_EQ(Group({a, b}), S_OK);
    ExpectVecExact(m_pGroupBrush->GetScale(), 5, 1, 0);
    // Members scale by the ratio of the new scale to the reference scale: 10 / 5 = 2 along x and 1
    // / 1 = 1 along y. Along z the reference is 0, so there is no ratio and the members stay flat.
    // About the centre at 2, a goes to 2 + 2 * (0 - 2) = -2 and b to 6.
    m_pGroupBrush->SetScale(vec3f(10, 1, 3));
    ExpectVecExact(a->GetScale(), 2, 1, 0);
    ExpectVecExact(a->GetPosition(), -2, 0, 0);
    ExpectVecExact(b->GetPosition(), 6, 0, 0);
}

// A set the group cannot take is refused before anything changes: the group
// keeps its members, and no sink hears of a change.
TEST_F(GroupBrushTest, ASetWithADuplicateIsRefusedWhole) {
    IEditBrush* a = AddBox(vec3f(0, 0, 0));
    IEditBrush* b = AddBox(vec3f(4, 0, 0));
    IEditBrush* c = AddBox(vec3f(8, 0, 0));
    ASSERT_EQ(Group({c}), S_OK);
    m_Sink.m_Edits.clear();
    // A cListSet makes sure that the repeat reaches AddBrushes. Two acceptable brushes come before
    // it, so adding them one by one would leave a and b grouped, and c shows whether the old
    // members were dropped too early.
    cAutoIPtr<IBrushSet> set(new cListSet({a, b, a}));
    cCritMsgCapture messages;
    EXPECT_EQ(m_pGroup->AddBrushes(set), E_FAIL);
    EXPECT_EQ(messages.CountOf("Attempt to doubly add group brush"), 1u);
    EXPECT_EQ(m_pUndo->m_OpenDerived, 0);
    ASSERT_EQ(m_pGroup->GetNumBrushes(), 1);
    EXPECT_EQ(m_pGroup->AccessBrush(0), c);
    EXPECT_EQ(a->GetGroupID(), kNoGroup);
    EXPECT_EQ(b->GetGroupID(), kNoGroup);
    EXPECT_TRUE(m_Sink.m_Edits.empty());
}

TEST_F(GroupBrushTest, AGroupIsNeverAMember) {
    cAutoIPtr<IBrushGroup> other(WR()->CreateGroup(0));
    cAutoIPtr<IEditBrush> otherBrush(QueryInterfacePtr<IEditBrush>(other, IID_IEditBrush));
    // Remembered because becoming a member would overwrite the other group's ID, and the world
    // could then no longer find that group under it.
    const int32_t otherID = other->GetGroupID();
    IEditBrush* a = AddBox(vec3f(0, 0, 0));
    IEditBrush* b = AddBox(vec3f(4, 0, 0));
    ASSERT_EQ(Group({b}), S_OK);
    cCritMsgCapture messages;
    // The acceptable box comes first, so a check made only while adding would leave it grouped.
    // The next call tries the group as its own member.
    EXPECT_EQ(Group({a, otherBrush}), E_FAIL);
    EXPECT_EQ(Group({m_pGroupBrush}), E_FAIL);
    EXPECT_EQ(messages.CountOf("Attempt to add a group brush to a group"), 2u);
    EXPECT_EQ(other->GetGroupID(), otherID);
    ASSERT_EQ(m_pGroup->GetNumBrushes(), 1);
    EXPECT_EQ(m_pGroup->AccessBrush(0), b);
    EXPECT_EQ(a->GetGroupID(), kNoGroup);
    EXPECT_EQ(m_pUndo->m_OpenDerived, 0);
    cAutoIPtr<IBrushGroup> filed(WR()->GetGroup(otherID));
    EXPECT_EQ(filed.Get(), other.Get());
}

TEST_F(GroupBrushTest, ArchetypeIsNeverSet) {
    EXPECT_EQ(m_pGroup->GetArchetypeIndex(), -1);
    // Starts from a value other than OBJ_NULL, so the check below shows that the call really wrote
    // to it.
    ObjID archetype{7};
    EXPECT_EQ(m_pGroup->GetArchetype(&archetype), &archetype);
    EXPECT_EQ(archetype, OBJ_NULL);
    cCritMsgCapture messages;
    EXPECT_EQ(m_pGroup->BuildFromArchetype(3), E_FAIL);
    EXPECT_EQ(messages.CountOf("cGroupBrush::BuildFromArchetype() Not implemented!"), 1u);
}

TEST_F(GroupBrushTest, DestroyingTheGroupDestroysItsMembers) {
    IEditBrush* a = AddBox(vec3f(0, 0, 0));
    IEditBrush* b = AddBox(vec3f(4, 0, 0));
    ASSERT_EQ(Group({a, b}), S_OK);
    const int32_t ids[] = {a->GetID(), b->GetID()};
    cCritMsgCapture messages;
    ASSERT_EQ(WR()->DestroyGroup(m_pGroup), S_OK);
    EXPECT_EQ(messages.Count(), 0u);
    for (int32_t id : ids)
        EXPECT_EQ(WR()->GetBrush(id, nullptr), nullptr);
    EXPECT_EQ(a->GetGroupID(), kNoGroup);
    EXPECT_EQ(WR()->GetGroup(m_pGroup->GetGroupID()), nullptr);
    // Earlier entries come from the grouping, so only the tail is checked: the members leave the
    // group before the group itself is announced as destroyed.
    ASSERT_GE(m_Sink.m_Edits.size(), 2u);
    EXPECT_EQ(m_Sink.m_Edits[m_Sink.m_Edits.size() - 2].kind, kGE_RemoveBrushes);
    EXPECT_EQ(m_Sink.m_Edits.back().kind, kGE_Destroy);
}

// A removal is recorded before it as the group's record with its members':
// undoing it puts back the group and every member exactly, also after the
// group turned.
TEST_F(GroupBrushTest, UndoingARemovalPutsBackTheGroupAndItsMembersExactly) {
    IEditBrush* a = AddBox(vec3f(1, 2, 0), QuarterTurnZ(), vec3f(1, 2, 4));
    IEditBrush* b = AddBox(vec3f(-3, 0, 1));
    ASSERT_EQ(Group({a, b}), S_OK);
    m_pGroupBrush->Rotate(QuarterTurnX(), vec3f(0, 1, 0));
    const std::vector<vec3f> cornersA = Corners(a), cornersB = Corners(b);
    const vec3f groupScale = m_pGroupBrush->GetScale();

    // Making, grouping and turning the boxes has already left packets, so the count is compared
    // with this baseline: the whole removal must be one single packet.
    const size_t before = m_pUndo->m_Packets.size();
    ASSERT_EQ(m_pGroup->RemoveAllBrushes(), S_OK);
    ASSERT_EQ(m_pUndo->m_Packets.size(), before + 1);
    // Copied by value, because undoing appends the inverse packet to m_Packets and may move the
    // vector's storage. A reference into it would then dangle.
    const cFakeUndoManager::sPacket removal = m_pUndo->m_Packets.back();
    auto* record = static_cast<sEditWRUndoModify*>(static_cast<sEditWRUndoData*>(removal.packet)->data);
    EXPECT_EQ(record->pBrush, m_pGroupBrush);
    ASSERT_EQ(record->followers.Size(), 2u);
    m_pUndo->m_Busy = true;
    ASSERT_EQ(removal.owner->OnUndo(removal.packet), S_OK);
    m_pUndo->m_Busy = false;

    ASSERT_EQ(m_pGroup->GetNumBrushes(), 2);
    EXPECT_EQ(a->GetGroupID(), m_pGroup->GetGroupID());
    EXPECT_NE(b->GetFlags() & kBF_Grouped, 0);
    ExpectMat(m_pGroupBrush->GetOrientation(), QuarterTurnX());
    ExpectVecExact(m_pGroupBrush->GetScale(), groupScale.x, groupScale.y, groupScale.z);
    ExpectSameCorners(Corners(a), cornersA);
    ExpectSameCorners(Corners(b), cornersB);

    // The inverse went into the redo list; applying it ungroups again.
    const cFakeUndoManager::sPacket inverse = m_pUndo->m_Packets.back();
    EXPECT_EQ(inverse.list, kURT_Redo);
    m_pUndo->m_Busy = true;
    inverse.owner->OnRedo(inverse.packet);
    m_pUndo->m_Busy = false;
    EXPECT_EQ(m_pGroup->GetNumBrushes(), 0);
    EXPECT_EQ(a->GetGroupID(), kNoGroup);
    ExpectSameCorners(Corners(a), cornersA);
}

TEST_F(GroupBrushTest, UndoingAMoveOfTheGroupPutsTheMembersBack) {
    IEditBrush* a = AddBox(vec3f(0, 0, 0));
    IEditBrush* b = AddBox(vec3f(4, 0, 0));
    ASSERT_EQ(Group({a, b}), S_OK);
    m_pGroupBrush->Translate(vec3f(1, 2, 0));
    ExpectVecExact(a->GetPosition(), 1, 2, 0);

    // The move's packet holds the group's record from before it.
    const cFakeUndoManager::sPacket* move = nullptr;
    // There is no break, so the last match wins: packets recorded for the group before the move
    // may match too, and the newest is the one wanted.
    for (const auto& p : m_pUndo->m_Packets) {
        auto* data = static_cast<sEditWRUndoData*>(p.packet);
        if (data->type == kUT_Modify && static_cast<sEditWRUndoModify*>(data->data)->pBrush == m_pGroupBrush)
            move = &p;
    }
    ASSERT_NE(move, nullptr);
    const cFakeUndoManager::sPacket packet = *move;
    m_pUndo->m_Busy = true;
    ASSERT_EQ(packet.owner->OnUndo(packet.packet), S_OK);
    m_pUndo->m_Busy = false;
    // Only the group's packet was undone, yet a returns from (1, 2, 0) to the origin: the members
    // come back through the group's record.
    ExpectVecExact(m_pGroupBrush->GetPosition(), 2, 0, 0);
    ExpectVecExact(a->GetPosition(), 0, 0, 0);
    ExpectVecExact(b->GetPosition(), 4, 0, 0);
    ASSERT_EQ(m_pGroup->GetNumBrushes(), 2);
    EXPECT_EQ(a->GetGroupID(), m_pGroup->GetGroupID());
}

TEST_F(GroupBrushTest, CopyingMakesCopiesOfTheMembers) {
    // Members that the world representation can make: object brushes.
    cAutoIPtr<IObjectSystem> objects(AppGetObj<IObjectSystem>(IID_IObjectSystem));
    std::vector<IEditBrush*> members;
    std::vector<ObjID> objectsOfMembers;
    for (float x : {0.0f, 4.0f}) {
        ObjID id = OBJ_NULL;
        members.push_back(AddObjectBrush(vec3f(x, 0, 0), &id));
        ASSERT_NE(members.back(), nullptr);
        objectsOfMembers.push_back(id);
    }
    ASSERT_EQ(Group(members), S_OK);
    // Moves the group away from where it was fitted, so the copy has to take over the current
    // placement, with y = 1, and not the one from grouping.
    m_pGroupBrush->Translate(vec3f(0, 1, 0));

    cAutoIPtr<IBrushGroup> copy(WR()->CreateGroup(0));
    cAutoIPtr<IEditBrush> copyBrush(QueryInterfacePtr<IEditBrush>(copy, IID_IEditBrush));
    ASSERT_EQ(copyBrush->CopyFrom(m_pGroupBrush), S_OK);

    ASSERT_EQ(copy->GetNumBrushes(), 2);
    ExpectVecExact(copyBrush->GetPosition(), 2, 1, 0);
    ExpectVecExact(copyBrush->GetScale(), 5, 1, 1);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        IEditBrush* member = copy->AccessBrush(i);
        EXPECT_NE(member, members[i]);
        EXPECT_EQ(member->GetType(), kEBT_Object);
        EXPECT_EQ(member->GetGroupID(), copy->GetGroupID());
        ExpectVecExact(member->GetPosition(), members[i]->GetPosition().x, 1, 0);
        cAutoIPtr<IObjectBrush> objectBrush(QueryInterfacePtr<IObjectBrush>(member, IID_IObjectBrush));
        ObjID object = OBJ_NULL;
        objectBrush->GetObjID(&object);
        // A copied member stands for a new object of its own, not for the object of the original
        // member.
        EXPECT_NE(object, objectsOfMembers[i]);
        EXPECT_TRUE(objects->ObjectExists(object));
    }
    ASSERT_EQ(m_pGroup->GetNumBrushes(), 2);
    ExpectVecExact(members[1]->GetPosition(), 4, 1, 0);
}

TEST_F(GroupBrushTest, MembersSavedAfterTheirGroupComeBackWithIt) {
    // The group was made before its members, so its record comes first.
    std::vector<IEditBrush*> members = {AddObjectBrush(vec3f(0, 0, 0)), AddObjectBrush(vec3f(4, 0, 0))};
    ASSERT_NE(members[1], nullptr);
    ASSERT_EQ(Group(members), S_OK);
    // Guards what the test depends on: if the members had lower IDs than the group, the case of a
    // group read before its members would no longer be covered.
    ASSERT_LT(m_pGroupBrush->GetID(), members[0]->GetID());
    const int32_t groupID = m_pGroup->GetGroupID();
    const int32_t memberIDs[] = {members[0]->GetID(), members[1]->GetID()};
    cAutoIPtr<INxBufStream> saved(CreateEmptyNxBufStream(0, 0x1000));
    ASSERT_EQ(WR()->Write(saved), S_OK);

    WR()->Reset();
    saved->Seek(0, 0);
    cCritMsgCapture messages;
    ASSERT_EQ(WR()->MergeRead(saved, static_cast<int32_t>(gBrushPersistVersion.minor)), S_OK);
    EXPECT_EQ(messages.Count(), 0u);
    cAutoIPtr<IBrushGroup> loaded(WR()->GetGroup(groupID));
    ASSERT_NE(loaded.Get(), nullptr);
    ASSERT_EQ(loaded->GetNumBrushes(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(loaded->AccessBrush(i)->GetID(), memberIDs[i]);
        EXPECT_EQ(loaded->AccessBrush(i)->GetGroupID(), groupID);
    }
    cAutoIPtr<IEditBrush> loadedBrush(QueryInterfacePtr<IEditBrush>(loaded, IID_IEditBrush));
    // Moving the loaded group shows that the offsets came back as well as the member list: the
    // second member goes from (4, 0, 0) to (4, 0, 2).
    loadedBrush->Translate(vec3f(0, 0, 2));
    ExpectVecExact(loaded->AccessBrush(1)->GetPosition(), 4, 0, 2);
}

TEST_F(GroupBrushTest, RecordsRoundTripAndDamagedCountsAreRefused) {
    std::vector<IEditBrush*> boxes = {AddBox(vec3f(0, 0, 0)), AddBox(vec3f(2, 1, 0), QuarterTurnZ()),
                                      AddBox(vec3f(5, 0, 3), mat3f(), vec3f(1, 3, 1))};
    ASSERT_EQ(Group(boxes), S_OK);
    // Scaling after the grouping makes the box's current scale differ from the reference scale, so
    // a record that mixed up the two would not pass.
    m_pGroupBrush->Scale(vec3f(2, 1, 1), m_pGroupBrush->GetPosition(), 0);
    cAutoIPtr<INxBufStream> saved(CreateEmptyNxBufStream(0, 0x1000));
    m_pGroupBrush->Write(saved);
    const std::vector<uint8_t> bytes = StreamBytes(saved);

    cGroupBrush read;
    saved->Seek(0, 0);
    ASSERT_EQ(read.Read(saved, 0xFFFF), S_OK);
    read.SetID(-1);  // the IDs in the record are the group's own
    ASSERT_EQ(read.GetNumBrushes(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(read.AccessBrush(i), boxes[i]);
    // Written again, the record comes out byte for byte the same (the brush
    // ID aside, which `read` no longer owns).
    read.SetID(m_pGroupBrush->GetID());
    cAutoIPtr<INxBufStream> again(CreateEmptyNxBufStream(0, 0x1000));
    read.Write(again);
    EXPECT_EQ(StreamBytes(again), bytes);
    read.SetID(-1);
    // Reading changed no member.
    for (IEditBrush* box : boxes)
        EXPECT_EQ(box->GetGroupID(), m_pGroup->GetGroupID());

    // The member count sits right after the box record: the base record
    // (4 ints and the name length, no name), then 15 floats.
    const size_t countAt = 5 * 4 + 15 * 4;
    struct sDamage {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // The count is at byte 80 and is 3, stored low byte first. Setting its top byte to 0xFF makes
    // it negative; setting the third byte to 1 makes it 65539, far more than the data holds. The
    // third case ends 30 bytes into the first member, and the fourth loses the last float of the
    // reference scale.
    const sDamage damages[] = {
        {"negative count", [&](std::vector<uint8_t>& b) { b[countAt + 3] = 0xFF; }},
        {"count past the data", [&](std::vector<uint8_t>& b) { b[countAt + 2] = 0x01; }},
        {"cut inside a member", [&](std::vector<uint8_t>& b) { b.resize(countAt + 4 + 30); }},
        {"no reference scale", [&](std::vector<uint8_t>& b) { b.resize(b.size() - 4); }},
        // The base record (flags at byte 12) is whole, the box part is not.
        {"other flags, cut inside the box",
         [&](std::vector<uint8_t>& b) {
             // Flipping a flag makes a partial read visible: if Read took over the base record
             // before finding the box cut short, the group would write different bytes afterwards.
             // The cut leaves 72 bytes, 8 short of the end of the box part.
             b[12] ^= 0x40;
             b.resize(countAt - 8);
         }},
    };
    for (const sDamage& d : damages) {
        SCOPED_TRACE(d.what);
        std::vector<uint8_t> damaged = bytes;
        d.damage(damaged);
        cAutoIPtr<INxBufStream> stream(CreateEmptyNxBufStream(0, 0x1000));
        stream->Write(damaged.data(), static_cast<int32_t>(damaged.size()));
        stream->Seek(0, 0);
        cCritMsgCapture messages;
        // The real group reads the damaged record: it must stay as it was.
        EXPECT_EQ(m_pGroupBrush->Read(stream, 0xFFFF), E_FAIL);
        EXPECT_GE(messages.Count(), 1u);
        ASSERT_EQ(m_pGroup->GetNumBrushes(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(m_pGroup->AccessBrush(i), boxes[i]);
        // Comparing the whole written record also catches changes that the member checks above
        // cannot see, such as flags, frame, offsets or reference scale. It also keeps one case
        // from spoiling the next, since they all use the same group.
        cAutoIPtr<INxBufStream> now(CreateEmptyNxBufStream(0, 0x1000));
        m_pGroupBrush->Write(now);
        EXPECT_EQ(StreamBytes(now), bytes);
    }
}

}  // namespace
