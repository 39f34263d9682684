// Undo and redo through the editor's undo manager in a whole world: what one
// edit records, and that undo and redo give back exactly the world before and
// after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "Cobrist/Brush.h"
#include "Cobrist/ibrushgrp.h"
#include "Cobrist/ibrushobjmap.h"
#include "Cobrist/ibrushset.h"
#include "Cobrist/icursor.h"
#include "Cobrist/iobjbrush.h"
#include "Cobrist/isolid.h"
#include "cobrist_recorders.h"
#include "comtools/apis/ipointer.h"
#include "csg_support.h"
#include "geomtest.h"
#include "object/objpos.h"
#include "object/objsys.h"
#include "object/property.h"
#include "persist_support.h"
#include "quillon/appobj.h"
#include "quillon/cmdman.h"
#include "quillon/critmsg.h"
#include "undo_support.h"
#include "world_check.h"

namespace {

class UndoWorldTest : public CSGWorldTest {
protected:
    void SetUp() override {
        CSGWorldTest::SetUp();
        m_pUndo = AppGetObj<IUndoManager>(IID_IUndoManager);
        ASSERT_NE(m_pUndo, nullptr);
    }
    void TearDown() override {
        m_pUndo->Release();
        CSGWorldTest::TearDown();
    }

    IEditBrush* Subtraction(const vec3f& center, const vec3f& size) {
        IEditBrush* s = Box(center, size);
        s->SetFlag(kBF_Subtraction, 1);
        return s;
    }
    // The world as it is now.
    sWorldImage Image() { return TakeWorldImage(WR()); }
    // Runs the edit as one action, then checks that undo gives back the world
    // from before it and redo the world after it, each once more after a
    // second round.
    template <class F>
    void ExpectExactUndo(F edit) {
        const sWorldImage before = Image();
        const int64_t history = m_pUndo->GetHistorySize();
        AsOneAction(m_pUndo, edit);
        const sWorldImage after = Image();
        m_EditBytes = m_pUndo->GetHistorySize() - history;
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(m_pUndo->Undo(), S_OK);
            ASSERT_EQ(Image(), before) << DescribeDifference(before, Image());
            ASSERT_EQ(m_pUndo->Redo(), S_OK);
            ASSERT_EQ(Image(), after) << DescribeDifference(after, Image());
        }
    }
    static int32_t RecordSize(IEditBrush* brush) {
        return static_cast<int32_t>(BytesWritten([brush](INxStream* s) { brush->Write(s); }).size());
    }
    IBrushGroup* Group(IEditBrush* a, IEditBrush* b) {
        IBrushGroup* group = Hold(WR()->CreateGroup(0));
        cAutoIPtr<IBrushSet> set(WR()->CreateBrushSet());
        set->AddBrush(a);
        set->AddBrush(b);
        group->AddBrushes(set);
        return group;
    }

    IUndoManager* m_pUndo = nullptr;
    int64_t m_EditBytes = 0;
};

TEST_F(UndoWorldTest, AMoveUnderASubtractionRecordsTheBoxOnlyAndUndoRebuildsTheCut) {
    IEditBrush* box = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    Subtraction(vec3f(2, 0, 0), vec3f(2, 2, 2));
    ASSERT_GT(CountWithFlags(kBF_SubResult), 0);
    m_pUndo->Clear();
    ExpectExactUndo([&] { box->Translate(vec3f(0.5f, 0.25f, 0)); });
    // One record: the box's, none of the fragments'.
    EXPECT_GE(m_EditBytes, RecordSize(box));
    EXPECT_LT(m_EditBytes, 2 * RecordSize(box));
    EXPECT_GT(CountWithFlags(kBF_SubResult), 0);
}

TEST_F(UndoWorldTest, EveryKindOfPrimaryEditUndoesExactly) {
    IEditBrush* box = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    IEditBrush* hollow = Box(vec3f(10, 0, 0), vec3f(4, 4, 4));
    hollow->SetFlag(kBF_Hollow, 1);
    IEditBrush* s = Subtraction(vec3f(2, 0, 0), vec3f(2, 2, 2));
    cAutoIPtr<ISolidBrush> solid(QueryInterfacePtr<ISolidBrush>(box, IID_ISolidBrush));
    ExpectExactUndo([&] { s->Translate(vec3f(8, 0, 0)); });
    ExpectExactUndo([&] { hollow->RotateAxis(vec3f(0, 0, 1), 0.3f, vec3f(1, 2, 3)); });
    ExpectExactUndo([&] { box->Scale(vec3f(1.5f, 0.5f, 1), vec3f(1, 0, 0), 0); });
    ExpectExactUndo([&] { solid->SetFaceMaterial(2, 77); });
    ExpectExactUndo([&] {
        sBrushMaterialAttribs attribs{};
        solid->GetFaceAttribs(1, &attribs);
        attribs.rotation = 0.5f;
        solid->SetFaceAttribs(1, &attribs);
    });
    ExpectExactUndo([&] { box->SetFlag(kBF_Hollow, 1); });
    ExpectExactUndo([&] { s->SetFlag(kBF_Subtraction, 0); });
    ExpectExactUndo([&] { m_pRel->ToggleRelation(s, box); });
    ExpectExactUndo([&] { Box(vec3f(0, 3, 0), vec3f(2, 2, 2))->SetFlag(kBF_Subtraction, 1); });
    ExpectExactUndo([&] { WR()->DestroyBrush(hollow); });
}

// Grouping is one action; undoing it leaves the members where they were and
// takes the group out of the world's groups (which a save writes: a group
// left there would be saved as a null group).
TEST_F(UndoWorldTest, UndoingAGroupingLeavesTheMembersInPlace) {
    IEditBrush* a = Box(vec3f(10, 0, 0), vec3f(2, 2, 2));
    IEditBrush* b = Box(vec3f(14, 0, 0), vec3f(2, 2, 2));
    int32_t groupID = kNoGroup;
    ExpectExactUndo([&] { groupID = Group(a, b)->GetGroupID(); });
    m_pUndo->Undo();
    EXPECT_FLOAT_EQ(a->GetCenter().x, 10.0f);
    EXPECT_FLOAT_EQ(b->GetCenter().x, 14.0f);
    EXPECT_EQ(cAutoIPtr<IBrushGroup>(WR()->GetGroup(groupID)), nullptr);
    m_pUndo->Redo();
    EXPECT_NE(cAutoIPtr<IBrushGroup>(WR()->GetGroup(groupID)), nullptr);
    EXPECT_EQ(a->GetGroupID(), groupID);
    EXPECT_FLOAT_EQ(b->GetCenter().x, 14.0f);
}

TEST_F(UndoWorldTest, UngroupingAndGroupDestructionUndoWithTheGroupTable) {
    IEditBrush* a = Box(vec3f(10, 0, 0), vec3f(2, 2, 2));
    IEditBrush* b = Box(vec3f(14, 0, 0), vec3f(2, 2, 2));
    IBrushGroup* group = Group(a, b);
    const int32_t groupID = group->GetGroupID();
    cAutoIPtr<IEditBrush> groupBrush(QueryInterfacePtr<IEditBrush>(group, IID_IEditBrush));
    ExpectExactUndo([&] { groupBrush->Translate(vec3f(0, 5, 0)); });
    ExpectExactUndo([&] { group->RemoveAllBrushes(); });
    m_pUndo->Undo();
    ExpectExactUndo([&] {
        group->RemoveAllBrushes();
        WR()->DestroyGroup(group);
    });
    m_pUndo->Undo();
    EXPECT_EQ(cAutoIPtr<IBrushGroup>(WR()->GetGroup(groupID)), group);
    EXPECT_EQ(group->GetNumBrushes(), 2);
    EXPECT_EQ(a->GetGroupID(), groupID);
    ExpectExactUndo([&] { WR()->DestroyGroup(group); });  // with its members
}

// Undoing a change of a group gives the members back their own records: the
// group does not first place them from its restored frame, one property at a
// time, through states that never were.
TEST_F(UndoWorldTest, UndoingAGroupChangeRestoresTheMembersFromTheirRecords) {
    IEditBrush* a = Box(vec3f(10, 0, 0), vec3f(2, 2, 2));
    IEditBrush* b = Box(vec3f(14, 0, 0), vec3f(2, 2, 2));
    cAutoIPtr<IEditBrush> groupBrush(QueryInterfacePtr<IEditBrush>(Group(a, b), IID_IEditBrush));
    AsOneAction(m_pUndo, [&] { groupBrush->Scale(vec3f(2, 1, 1), groupBrush->GetCenter(), 0); });
    cEventLog log;
    auto* sink = Hold(new cRecordingSink("world", &log));
    WR()->Connect(sink);
    ASSERT_EQ(m_pUndo->Undo(), S_OK);
    WR()->Disconnect(sink);
    // A record read over a brush is announced as a change of geometry and
    // material together; a placement moves it alone.
    int placements = 0;
    for (const std::string& entry : log.Entries())
        placements += entry == cEventLog::Entry("sink:world", a->GetID(), kBM_Geometry) ? 1 : 0;
    EXPECT_EQ(placements, 0);
    EXPECT_FLOAT_EQ(a->GetCenter().x, 10.0f);
}

// A destroyed brush comes back with the restriction that named it, and the
// restricted subtraction cuts it again.
TEST_F(UndoWorldTest, UndoingADestructionBringsBackItsRelations) {
    IEditBrush* target = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    Box(vec3f(0, 3, 0), vec3f(4, 2, 4));
    IEditBrush* s = Subtraction(vec3f(0, 2, 0), vec3f(2, 2, 2));
    m_pRel->ToggleRelation(s, target);
    ASSERT_NE(target->GetFlags() & kBF_HasSubResults, 0);
    ExpectExactUndo([&] { WR()->DestroyBrush(target); });
    m_pUndo->Undo();
    EXPECT_TRUE(m_pRel->HasRelation(kBrushRel_AppliesTo, s, target));
    EXPECT_NE(target->GetFlags() & kBF_HasSubResults, 0);
    ExpectExactUndo([&] { WR()->DestroyBrush(s); });
}

// Destructify makes plain copies of what the CSG made; what a copy goes
// through before its creation is announced (its looks, its flags) is undone
// with its creation, so undo takes away the copies whole.
TEST_F(UndoWorldTest, DestructifyOfEachKindUndoesExactly) {
    cWorldCheck check(WR());
    float x = 0;
    for (const int32_t flags : {int32_t{kBF_Hollow}, int32_t{kBF_Subtraction}, int32_t{kBF_Hollow | kBF_Subtraction}}) {
        SCOPED_TRACE(flags);
        IEditBrush* brush = Box(vec3f(x, 0, 0), vec3f(4, 4, 4));
        Box(vec3f(x + 1, 0, 0), vec3f(4, 4, 4));
        brush->SetFlags(flags);
        ExpectExactUndo([&] { m_pCSG->Destructify(brush); });
        EXPECT_EQ(check.Check(), "");
        x += 20;
    }
    // The copies of a hollow brush's walls take the restrictions that named
    // it; redo gives them back with the copies.
    IEditBrush* hollow = Box(vec3f(x, 0, 0), vec3f(4, 4, 4));
    hollow->SetFlag(kBF_Hollow, 1);
    m_pRel->ToggleRelation(Subtraction(vec3f(x + 2, 0, 0), vec3f(1, 1, 1)), hollow);
    ExpectExactUndo([&] { m_pCSG->Destructify(hollow); });
    EXPECT_GT(CountWithFlags(kBF_SubResult), 0);
    EXPECT_EQ(check.Check(), "");
    // A subtraction restricted to the brush it cuts: the copies of the cut
    // pieces take the restriction too, and undo takes it away with them.
    x += 20;
    IEditBrush* target = Box(vec3f(x, 0, 0), vec3f(4, 4, 4));
    IEditBrush* restricted = Subtraction(vec3f(x + 1, 0, 0), vec3f(4, 4, 4));
    m_pRel->ToggleRelation(restricted, target);
    ExpectExactUndo([&] { m_pCSG->Destructify(restricted); });
    EXPECT_EQ(check.Check(), "");
}

// A member of a group edited on its own undoes like any brush; moving the
// group afterwards still places it from its group's records.
TEST_F(UndoWorldTest, AGroupMemberEditedOnItsOwnUndoes) {
    IEditBrush* a = Box(vec3f(10, 0, 0), vec3f(2, 2, 2));
    IEditBrush* b = Box(vec3f(14, 0, 0), vec3f(2, 2, 2));
    cAutoIPtr<IEditBrush> group(QueryInterfacePtr<IEditBrush>(Group(a, b), IID_IEditBrush));
    cAutoIPtr<ISolidBrush> faces(QueryInterfacePtr<ISolidBrush>(a, IID_ISolidBrush));
    ExpectExactUndo([&] { a->Translate(vec3f(0, 3, 0)); });
    ExpectExactUndo([&] { a->RotateAxis(vec3f(0, 0, 1), 0.5f, a->GetCenter()); });
    ExpectExactUndo([&] { faces->SetFaceMaterial(1, 9); });
    ExpectExactUndo([&] { a->SetFlag(kBF_Hollow, 1); });
    AsOneAction(m_pUndo, [&] { a->Translate(vec3f(0, 3, 0)); });
    ExpectExactUndo([&] { group->Translate(vec3f(1, 0, 0)); });
}

// A restriction stated on a brush no longer cuts it once the brush is in a
// group (it reaches members through their group brush). Regrouping with the
// cursor dissolves the old group and makes a new one; redo gives the member
// its new group before that group is back, and the member's cut must follow
// the group once it is.
TEST_F(UndoWorldTest, RegroupingRedoesTheCutOfARestrictionStatedOnAMember) {
    cWorldCheck check(WR());
    IEditBrush* member = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    IEditBrush* other = Box(vec3f(10, 0, 0), vec3f(2, 2, 2));
    IEditBrush* s = Subtraction(vec3f(2, 0, 0), vec3f(2, 2, 2));
    m_pRel->ToggleRelation(s, member);
    ASSERT_NE(member->GetFlags() & kBF_HasSubResults, 0);
    cAutoIPtr<IEditBrush> group(QueryInterfacePtr<IEditBrush>(Group(member, other), IID_IEditBrush));
    ASSERT_EQ(member->GetFlags() & kBF_HasSubResults, 0);
    cAutoIPtr<IUnknown> controller(WR()->CreateEditController());
    cAutoIPtr<IEditBrushCursor> cursor(QueryInterfacePtr<IEditBrushCursor>(controller, IID_IEditBrushCursor));
    ExpectExactUndo([&] {
        cursor->SelectNone();
        cursor->AddToSelection(group);
        cursor->GroupSel();
    });
    EXPECT_EQ(member->GetFlags() & kBF_HasSubResults, 0);
    EXPECT_EQ(check.Check(), "");
}

// A refused operation changes nothing and records nothing, so the world
// saves and loads as before: a group member to destroy stays in its edit
// space, its relations and its group; a brush of no known type uses up no
// ID; a set with a group in it leaves the group's members as they were; a
// face that does not exist is no change of material.
TEST_F(UndoWorldTest, RefusedOperationsChangeNothing) {
    IEditBrush* a = Box(vec3f(10, 0, 0), vec3f(2, 2, 2));
    IEditBrush* b = Box(vec3f(14, 0, 0), vec3f(2, 2, 2));
    IEditBrush* c = Box(vec3f(18, 0, 0), vec3f(2, 2, 2));
    IEditBrush* s = Subtraction(vec3f(10, 1, 0), vec3f(1, 1, 1));
    m_pRel->ToggleRelation(s, a);
    IBrushGroup* group = Group(a, b);
    cAutoIPtr<IEditBrush> groupBrush(QueryInterfacePtr<IEditBrush>(group, IID_IEditBrush));
    cAutoIPtr<ISolidBrush> faces(QueryInterfacePtr<ISolidBrush>(c, IID_ISolidBrush));
    const sBrushMaterialAttribs attribs{};
    const struct {
        const char* message;
        std::function<void()> run;
    } refusals[] = {
        {"Attempt to destroy brush that's part of a group!", [&] { WR()->DestroyBrush(a); }},
        {"Brush type 2 not supported!",
         [&] { cAutoIPtr<IEditBrush>(WR()->CreateBrush(static_cast<eEditBrushType>(2), 0)); }},
        {"Attempt to add a group brush to a group",
         [&] {
             cAutoIPtr<IBrushSet> set(WR()->CreateBrushSet());
             set->AddBrush(c);
             set->AddBrush(groupBrush);
             group->AddBrushes(set);
         }},
        {"Attempt to set material on nonexistant face 9", [&] { faces->SetFaceMaterial(9, 4); }},
        {"Attempt to set brush material attributes on nonexistant face 9", [&] { faces->SetFaceAttribs(9, &attribs); }},
    };
    m_pUndo->Clear();
    cWorldCheck check(WR());
    const sWorldImage before = Image();
    const std::vector<uint8_t> saved = SaveIntoMemory();
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.message);
        cCritMsgCapture messages;
        AsOneAction(m_pUndo, refusal.run);
        EXPECT_EQ(messages.CountOf(refusal.message), 1u);
        EXPECT_EQ(messages.Count(), 1u);
        EXPECT_EQ(Image(), before) << DescribeDifference(before, Image());
        EXPECT_EQ(SaveIntoMemory(), saved);
        EXPECT_EQ(m_pUndo->CanUndo(), 0);
        EXPECT_EQ(check.Check(), "");
    }
}

// Walls and fragments are a function of the brushes they come from: each
// wall is built whole for the face it serves, whatever it served before, and
// neither keeps anything of the start primitive it was made as.
TEST_F(UndoWorldTest, DerivedBrushesComeBackWhateverTheyWereMadeAs) {
    cConfigKeys keys;
    keys.SetKey("solid_create_mode", 2);
    keys.SetKey("solid_side_count", 3);
    IEditBrush* prism = Hold(WR()->CreateBrush(kEBT_Solid, 0));
    prism->SetFlag(kBF_Hollow, 1);
    ASSERT_EQ(CountWithFlags(kBF_HollowResult), 5);
    cAutoIPtr<ISolidBrush> faces(QueryInterfacePtr<ISolidBrush>(prism, IID_ISolidBrush));
    ExpectExactUndo([&] { faces->SetFaceMaterial(1, 7); });
    ExpectExactUndo([&] { prism->Translate(vec3f(1, 0, 0)); });

    keys.SetKey("solid_create_mode", 0);
    Box(vec3f(10, 0, 0), vec3f(4, 4, 4));
    IEditBrush* s = Subtraction(vec3f(12, 0, 0), vec3f(2, 2, 2));
    ASSERT_GT(CountWithFlags(kBF_SubResult), 0);
    keys.SetKey("solid_side_count", 8);
    keys.SetKey("solid_create_mode", 2);
    ExpectExactUndo([&] { s->Translate(vec3f(0, 0.5f, 0)); });
}

// A Qmx brush's cell is made again by every geometry change, undo and redo
// included: the brush names its new cell, and no cell is left over, also for
// Qmx brushes moved by their group.
TEST_F(UndoWorldTest, QmxBrushesComeBackWithTheirCellsAndPortals) {
    cAutoIPtr<IEditBrush> a(WR()->CreateBrush(kEBT_Qmx, 0));
    cAutoIPtr<IEditBrush> b(WR()->CreateBrush(kEBT_Qmx, 0));
    b->Translate(vec3f(1, 0, 0));
    cAutoIPtr<IEditBrush> c(WR()->CreateBrush(kEBT_Qmx, 0));
    c->Translate(vec3f(6, 0, 0));
    cAutoIPtr<IEditBrush> group(QueryInterfacePtr<IEditBrush>(Group(b, c), IID_IEditBrush));
    ASSERT_EQ(Image().portals.portals.size(), 1u);
    ExpectExactUndo([&] { a->Translate(vec3f(0.5f, 0.25f, 0)); });
    ExpectExactUndo([&] { group->Translate(vec3f(-0.5f, 0, 0)); });
    ExpectExactUndo([&] { group->RotateAxis(vec3f(0, 0, 1), 0.5f, group->GetCenter()); });
    ExpectExactUndo([&] { WR()->DestroyBrush(a); });
    EXPECT_EQ(Image().orphanCells, 0);
}

// An object placed through the object system, and its brush destroyed in the
// editor (which destroys the object): undo and redo bring back the object
// with its name, position and scale, and the brush that stands for it.
TEST_F(UndoWorldTest, PlacedObjectsAndTheirBrushesComeBack) {
    cAutoIPtr<IObjectSystem> objects(AppGetObj<IObjectSystem>(IID_IObjectSystem));
    cAutoIPtr<IObjectNameService> names(AppGetObj<IObjectNameService>(IID_IObjectNameService));
    cAutoIPtr<IPropertyManager> properties(AppGetObj<IPropertyManager>(IID_IPropertyManager));
    cAutoIPtr<IVectorProperty> scale(QueryInterfacePtr<IVectorProperty>(
        cAutoIPtr<IProperty>(properties->GetProperty("Scale")), IID_IVectorProperty));
    cAutoIPtr<IObjPosProperty> positions(AppGetObj<IObjPosProperty>(IID_IObjPosProperty));
    cAutoIPtr<IBrushObjMap> map(AppGetObj<IBrushObjMap>(IID_IBrushObjMap));
    ObjID id = OBJ_NULL;
    ExpectExactUndo([&] {
        objects->CreateObject(&id);
        names->SetName(id, "lamp");
        const vec3f size(2, 1, 3);
        scale->Set(id, &size);
        // A facing that a frame matrix does not give back bit for bit.
        const sObjPos placed{vec3f(1, 2, 3), ang3f(-1.5707961f, -0.3207943f, -3.1415927f)};
        positions->Set(id, &placed);
    });
    cAutoIPtr<IObjectBrush> object(map->GetBrush(id));
    ASSERT_NE(object, nullptr);
    cAutoIPtr<IEditBrush> brush(QueryInterfacePtr<IEditBrush>(object, IID_IEditBrush));
    ExpectExactUndo([&] { brush->Translate(vec3f(0, 1, 0)); });
    ExpectExactUndo([&] { brush->RotateAxis(vec3f(0, 1, 0), 0.7f, brush->GetCenter()); });
    ExpectExactUndo([&] { WR()->DestroyBrush(brush); });
    EXPECT_FALSE(objects->ObjectExists(id));
    m_pUndo->Undo();
    EXPECT_TRUE(objects->ObjectExists(id));
    EXPECT_EQ(brush->GetPosition().y, 3.0f);
}

TEST_F(UndoWorldTest, AnObjectBrushMoveUndoes) {
    cAutoIPtr<IObjectSystem> objects(AppGetObj<IObjectSystem>(IID_IObjectSystem));
    cAutoIPtr<IBrushObjMap> map(AppGetObj<IBrushObjMap>(IID_IBrushObjMap));
    ObjID id = OBJ_NULL;
    objects->CreateObject(&id);
    const sObjPos placed{vec3f(1, 2, 3), ang3f()};
    cAutoIPtr<IObjPosProperty> positions(AppGetObj<IObjPosProperty>(IID_IObjPosProperty));
    positions->Set(id, &placed);
    cAutoIPtr<IObjectBrush> object(map->GetBrush(id));
    ASSERT_NE(object, nullptr);
    cAutoIPtr<IEditBrush> brush(QueryInterfacePtr<IEditBrush>(object, IID_IEditBrush));
    m_pUndo->Clear();
    AsOneAction(m_pUndo, [&] {
        brush->SetPosition(vec3f(5, 6, 7));
        brush->RotateAxis(vec3f(0, 0, 1), 0.5f, brush->GetCenter());
    });
    m_pUndo->Undo();
    EXPECT_EQ(brush->GetPosition().x, 1.0f);
    EXPECT_EQ(brush->GetPosition().z, 3.0f);
    EXPECT_NEAR(brush->GetOrientation().Row(0).x, 1.0f, 1e-6f);
    m_pUndo->Redo();
    EXPECT_EQ(brush->GetPosition().y, 6.0f);
    EXPECT_LT(brush->GetOrientation().Row(0).x, 0.9f);
}

// One user operation is one undo step: a brush made with its first faces,
// every cursor operation, a console command.
TEST_F(UndoWorldTest, OneUserOperationIsOneUndoStep) {
    IEditBrush* box = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    IEditBrush* other = Box(vec3f(6, 0, 0), vec3f(2, 2, 2));
    Subtraction(vec3f(2, 0, 0), vec3f(2, 2, 2));
    cAutoIPtr<IUnknown> controller(WR()->CreateEditController());
    cAutoIPtr<IEditBrushCursor> cursor(QueryInterfacePtr<IEditBrushCursor>(controller, IID_IEditBrushCursor));
    auto select = [&](std::initializer_list<IEditBrush*> brushes) {
        cursor->SelectNone();
        for (IEditBrush* brush : brushes)
            cursor->AddToSelection(brush);
    };
    const std::string faceCommand = "hack_set_face_rot " + std::to_string(box->GetID()) + " 2 0.75";
    struct sOperation {
        const char* name;
        std::function<void()> run;
    };
    const sOperation operations[] = {
        {"world creation", [&] { cAutoIPtr<IEditBrush>(WR()->CreateBrush(kEBT_Solid, 0)); }},
        {"cursor creation", [&] { cursor->CreateBrush(kEBT_Solid); }},
        {"flag",
         [&] {
             select({box, other}), cursor->SetSelFlag(kBF_Hollow, 1);
         }},
        {"translate",
         [&] {
             select({box, other}), cursor->TranslateSel(vec3f(1, 0.5f, 0));
         }},
        {"rotate", [&] { select({box}), cursor->RotateSel(vec3f(0, 0, 0), vec3f(0, 0, 1), 0.4f); }},
        {"scale",
         [&] {
             select({box, other}), cursor->ScaleSel(vec3f(0, 0, 0), vec3f(1, 2, 0), 0);
         }},
        {"clone",
         [&] {
             select({box, other}), cursor->CloneSel();
         }},
        {"destroy", [&] { select({other}), cursor->DestroySel(); }},
        {"group",
         [&] {
             select({box, other}), cursor->GroupSel();
         }},
        {"console", [&] { CmdExecute(faceCommand.c_str()); }},
    };
    for (const sOperation& operation : operations) {
        SCOPED_TRACE(operation.name);
        m_pUndo->Clear();
        const sWorldImage before = TakeWorldImage(WR(), false);
        operation.run();
        ASSERT_EQ(m_pUndo->Undo(), S_OK);
        EXPECT_EQ(TakeWorldImage(WR(), false), before) << DescribeDifference(before, TakeWorldImage(WR(), false));
        EXPECT_EQ(m_pUndo->CanUndo(), 0);
        m_pUndo->Redo();
    }
}

// However many changes one action makes to a brush, it keeps one record of
// it, the one from before the action: undo reads that record and redo the
// one from after the action, never a state between.
TEST_F(UndoWorldTest, OneActionKeepsOneRecordOfEachBrush) {
    IEditBrush* box = Box(vec3f(0, 0, 0), vec3f(4, 4, 4));
    IEditBrush* other = Box(vec3f(0, 8, 0), vec3f(2, 3, 2));
    other->RotateAxis(vec3f(0, 0, 1), 0.4f, other->GetCenter());
    Subtraction(vec3f(2, 0, 0), vec3f(2, 2, 2));
    cAutoIPtr<ISolidBrush> faces(QueryInterfacePtr<ISolidBrush>(box, IID_ISolidBrush));
    struct sCase {
        const char* name;
        std::function<void()> edit;
    };
    const sCase cases[] = {
        {"moves, turns, scale and faces",
         [&] {
             box->Translate(vec3f(0.5f, 0, 0));
             box->RotateAxis(vec3f(0, 0, 1), 0.3f, box->GetCenter());
             box->SetOrientation(mat3f(Norm(vec3f(1, 1, 0)), Norm(vec3f(-1, 1, 0)), vec3f(0, 0, 1)));
             box->Scale(vec3f(1.5f, 0.5f, 1), box->GetCenter(), 0);
             faces->SetFaceMaterial(2, 77);
         }},
        {"a flag, then a move",
         [&] {
             box->SetFlag(kBF_Hollow, 1);
             box->Translate(vec3f(0, 0.5f, 0));
         }},
        {"a move, then a flag",
         [&] {
             box->Translate(vec3f(0, -0.5f, 0));
             box->SetFlag(kBF_Subtraction, 1);
         }},
        {"a copy of another brush", [&] { box->CopyFrom(other); }},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_pUndo->Clear();
        const int32_t record = RecordSize(box);
        ExpectExactUndo(c.edit);
        EXPECT_LT(m_EditBytes, 2 * record);
        m_pUndo->Undo();
    }
}

// A cursor clone is undone with its creation: no record of what the clone
// went through is kept or read back (the start primitive it was made as has
// faces the copied brush does not have).
TEST_F(UndoWorldTest, ACloneIsUndoneWithItsCreationWhateverItWasMadeAs) {
    cConfigKeys keys;
    keys.SetKey("solid_create_mode", kSCM_Cylinder);
    keys.SetKey("solid_side_count", 5);
    IEditBrush* cylinder = Hold(WR()->CreateBrush(kEBT_Solid, 0));
    keys.SetKey("solid_create_mode", kSCM_Wedge);
    cAutoIPtr<IUnknown> controller(WR()->CreateEditController());
    cAutoIPtr<IEditBrushCursor> cursor(QueryInterfacePtr<IEditBrushCursor>(controller, IID_IEditBrushCursor));
    cursor->AddToSelection(cylinder);
    m_pUndo->Clear();
    cCritMsgCapture messages;
    ExpectExactUndo([&] { cursor->CloneSel(); });
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_LT(m_EditBytes, RecordSize(cylinder));
}

// A new orientation comes back bit for bit on redo: the scale the brush
// derives from it is the one a recalculation finds again.
TEST_F(UndoWorldTest, ANewOrientationRedoesBitForBit) {
    IEditBrush* box = Box(vec3f(0.3f, 1, 2), vec3f(2, 3, 4));
    for (int i = 1; i <= 6; ++i) {
        SCOPED_TRACE(i);
        box->RotateAxis(Norm(vec3f(1, 2, 3)), 0.1f * static_cast<float>(i), box->GetCenter());
        const float t = 0.1f * static_cast<float>(i);
        ExpectExactUndo(
            [&] { box->SetOrientation(mat3f(Norm(vec3f(1, t, 0)), Norm(vec3f(-t, 1, 0)), vec3f(0, 0, 1))); });
    }
}

// A group moved, joined by another brush and one of its members moved on its
// own, all in one action: one record of each brush.
TEST_F(UndoWorldTest, OneActionOnAGroupKeepsOneRecordOfEachBrush) {
    IEditBrush* a = Box(vec3f(10, 0, 0), vec3f(2, 2, 2));
    IEditBrush* b = Box(vec3f(14, 0, 0), vec3f(2, 2, 2));
    IEditBrush* c = Box(vec3f(18, 0, 0), vec3f(2, 2, 2));
    IBrushGroup* group = Group(a, b);
    cAutoIPtr<IEditBrush> groupBrush(QueryInterfacePtr<IEditBrush>(group, IID_IEditBrush));
    m_pUndo->Clear();
    const int32_t records = RecordSize(a) + RecordSize(b) + RecordSize(c) + RecordSize(groupBrush);
    ExpectExactUndo([&] {
        groupBrush->Translate(vec3f(0, 1, 0));
        cAutoIPtr<IBrushSet> joining(WR()->CreateBrushSet());
        joining->AddBrush(c);
        group->AddBrushes(joining);
        a->Translate(vec3f(0, 0, 1));
        groupBrush->RotateAxis(vec3f(0, 0, 1), 0.2f, groupBrush->GetCenter());
    });
    EXPECT_LT(m_EditBytes, 2 * records);
}

// A session that creates and destroys boxes is held within the budget like
// any other: the history counts each destroyed brush it keeps, drops the
// oldest past the budget, and the IDs of the brushes it lets go are issued
// again.
TEST_F(UndoWorldTest, CreatingAndDestroyingBrushesStaysWithinTheBudget) {
    cConfigKeys keys;
    keys.SetKey(kUndoBudgetKey, 16);
    m_pUndo->Clear();
    int32_t highestID = 0;
    for (int i = 0; i < 200; ++i) {
        IEditBrush* box = nullptr;
        AsOneAction(m_pUndo, [&] { box = MakeBox(WR(), 0, vec3f(0, 0, 0), vec3f(2, 2, 2)); });
        highestID = std::max(highestID, box->GetID());
        const int64_t before = m_pUndo->GetHistorySize();
        const int32_t brushBytes = AsEditBrush(box)->HeapBytes();
        AsOneAction(m_pUndo, [&] { WR()->DestroyBrush(box); });
        box->Release();
        if (i == 0) {
            EXPECT_GT(m_pUndo->GetHistorySize() - before, brushBytes);
        }
        EXPECT_LE(m_pUndo->GetHistorySize(), 16 * 1024 + brushBytes + 1024);
    }
    EXPECT_LT(highestID, 50);
}

}  // namespace
