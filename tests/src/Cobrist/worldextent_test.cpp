// The edge of the world: an edit that would take a brush out of the world,
// or give it a value that is no number or an orientation that is no
// rotation, is refused with one message and changes nothing; a load takes
// what lies within the world's reach and refuses the rest; what a save
// writes, its load takes back.
#include <gtest/gtest.h>

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Cobrist/BrushSolid.h"
#include "Cobrist/ibrushgrp.h"
#include "Cobrist/ibrushset.h"
#include "Cobrist/icursor.h"
#include "Cobrist/iedspace.h"
#include "Cobrist/iobjbrush.h"
#include "Cobrist/ivbrush.h"
#include "cobrist_world.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/vecinl.h"
#include "object/objpos.h"
#include "object/objsys.h"
#include "persist_support.h"
#include "quillon/appobj.h"
#include "quillon/critmsg.h"
#include "undo_support.h"
#include "world_check.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kPi = 3.14159265f;

// A half turn about z.
mat3f HalfTurnZ() { return mat3f(vec3f(0, 0, 1), kPi); }

mat3f Diagonal(float x, float y, float z) {
    mat3f m;
    m.SetRow(0, vec3f(x, 0, 0));
    m.SetRow(1, vec3f(0, y, 0));
    m.SetRow(2, vec3f(0, 0, z));
    return m;
}

// Replaces every stored copy of one float by another; the number replaced.
int ReplaceFloat(tBytes* bytes, float from, float to) {
    int replaced = 0;
    for (size_t i = 0; i + 4 <= bytes->size(); ++i)
        if (std::memcmp(&(*bytes)[i], &from, 4) == 0) {
            std::memcpy(&(*bytes)[i], &to, 4);
            ++replaced;
        }
    return replaced;
}

// A test name from a case's name.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

class WorldEdgeTest : public CobristWorldTest {
protected:
    void TearDown() override {
        for (IUnknown* held : m_Held)
            held->Release();
        CobristWorldTest::TearDown();
    }

    // A box from -1 to 1 in edit space 0 (the start primitive), moved by
    // `at`.
    IEditBrush* NewSolid(const vec3f& at = vec3f()) {
        IEditBrush* brush = WR()->CreateBrush(kEBT_Solid, 0);
        m_Held.push_back(brush);
        brush->Translate(at);
        return brush;
    }
    IEditBrush* NewGroupOf(const std::vector<IEditBrush*>& members) {
        IBrushGroup* group = WR()->CreateGroup(0);
        m_Held.push_back(group);
        cAutoIPtr<IBrushSet> set(WR()->CreateBrushSet());
        for (IEditBrush* member : members)
            set->AddBrush(member);
        group->AddBrushes(set);
        IEditBrush* brush = QueryInterfacePtr<IEditBrush>(group, IID_IEditBrush);
        m_Held.push_back(brush);
        return brush;
    }
    // The brush of a new object placed at `location`, made by the
    // object-to-brush map.
    IEditBrush* NewObjectBrush(const vec3f& location) {
        cAutoIPtr<IObjectSystem> objects(AppGetObj<IObjectSystem>(IID_IObjectSystem));
        cAutoIPtr<IObjPosProperty> positions(AppGetObj<IObjPosProperty>(IID_IObjPosProperty));
        ObjID id = OBJ_NULL;
        objects->CreateObject(&id);
        const sObjPos position{location, ang3f()};
        positions->Set(id, &position);
        for (IEditBrush* brush = Space(0)->GetFirstBrush(kEBT_Object, -1, 0); brush != nullptr;
             brush = Space(0)->GetNextBrush(brush, kEBT_Object, -1, 0)) {
            cAutoIPtr<IObjectBrush> object(QueryInterfacePtr<IObjectBrush>(brush, IID_IObjectBrush));
            ObjID of = OBJ_NULL;
            if (*object->GetObjID(&of) == id) {
                m_Held.push_back(brush);
                return brush;
            }
        }
        ADD_FAILURE() << "no brush for the object";
        return nullptr;
    }

    // Everything the world holds: its record, and the corners of every
    // brush, which for an object brush are its object's frame.
    tBytes State() {
        tBytes state = BytesWritten([this](INxStream* s) { WR()->Write(s); });
        cAutoIPtr<IEditBrushIter> iter(Space(0)->CreateIter(-1, -1, 0));
        for (; !iter->Done(); iter->Next()) {
            cDynClassArray<vec3f> vertices;
            iter->AccessBrush()->GetVertices(vertices);
            for (unsigned i = 0; i < vertices.Size(); ++i) {
                const auto* bytes = reinterpret_cast<const uint8_t*>(&vertices[i]);
                state.insert(state.end(), bytes, bytes + sizeof(sVec3f));
            }
        }
        return state;
    }

    std::vector<IUnknown*> m_Held;
};

// --- edits ------------------------------------------------------------------

enum eSubject { kSolid, kGroup, kObject };

struct sEdit {
    const char* name;
    eSubject subject;
    std::function<HRESULT(IEditBrush*)> edit;
    bool refused;
};

const sEdit kEdits[] = {
    // The start box, from -1 to 1, at the origin.
    {"translated past x", kSolid, [](IEditBrush* b) { return b->Translate(vec3f(7999.75f, 0, 0)); }, true},
    {"translated to the edge", kSolid, [](IEditBrush* b) { return b->Translate(vec3f(7999, 0, 0)); }, false},
    {"translated past z", kSolid, [](IEditBrush* b) { return b->Translate(vec3f(0, 0, -3999.75f)); }, true},
    {"translated by 5e37", kSolid, [](IEditBrush* b) { return b->Translate(vec3f(5e37f, 0, 0)); }, true},
    {"translated by no number", kSolid, [](IEditBrush* b) { return b->Translate(vec3f(0, kNaN, 0)); }, true},
    {"placed past y", kSolid, [](IEditBrush* b) { return b->SetPosition(vec3f(0, -8000, 0)); }, true},
    {"scaled past x", kSolid, [](IEditBrush* b) { return b->Scale(vec3f(16001, 1, 1), vec3f(), 0); }, true},
    {"scaled by infinity", kSolid, [](IEditBrush* b) { return b->Scale(vec3f(1, kInf, 1), vec3f(), 1); }, true},
    {"given a scale past z", kSolid, [](IEditBrush* b) { return b->SetScale(vec3f(1, 1, 8001)); }, true},
    {"turned around a far pivot", kSolid, [](IEditBrush* b) { return b->Rotate(HalfTurnZ(), vec3f(4000.5f, 0, 0)); },
     true},
    {"turned about an axis around a far pivot", kSolid,
     [](IEditBrush* b) { return b->RotateAxis(vec3f(0, 0, 1), kPi, vec3f(0, 4000.5f, 0)); }, true},
    {"turned by no rotation", kSolid, [](IEditBrush* b) { return b->Rotate(Diagonal(1, 1, 0), vec3f()); }, true},
    {"oriented by no rotation", kSolid, [](IEditBrush* b) { return b->SetOrientation(Diagonal(2, 2, 2)); }, true},
    {"oriented by -1.7e38", kSolid, [](IEditBrush* b) { return b->SetOrientation(Diagonal(-1.7e38f, 1, 1)); }, true},
    {"a vertex moved past x", kSolid,
     [](IEditBrush* b) {
         cAutoIPtr<IEditVertexBrush> v(QueryInterfacePtr<IEditVertexBrush>(b, IID_IEditVertexBrush));
         return v->TranslateVertex(0, vec3f(9000, 0, 0));
     },
     true},
    {"a vertex set to no number", kSolid,
     [](IEditBrush* b) {
         cAutoIPtr<IEditVertexBrush> v(QueryInterfacePtr<IEditVertexBrush>(b, IID_IEditVertexBrush));
         return v->SetVertex(3, vec3f(0, 0, kInf));
     },
     true},
    // Two start boxes at x = -7990 and 7990, grouped.
    {"group translated past x", kGroup, [](IEditBrush* b) { return b->Translate(vec3f(10, 0, 0)); }, true},
    {"group translated inside", kGroup, [](IEditBrush* b) { return b->Translate(vec3f(9, 0, 0)); }, false},
    {"group widened past x", kGroup, [](IEditBrush* b) { return b->Scale(vec3f(1.01f, 1, 1), vec3f(), 0); }, true},
    {"group turned into y", kGroup, [](IEditBrush* b) { return b->RotateAxis(vec3f(0, 0, 1), kPi / 2, vec3f()); },
     false},
    {"group turned into z", kGroup, [](IEditBrush* b) { return b->RotateAxis(vec3f(0, 1, 0), kPi / 2, vec3f()); },
     true},
    {"group oriented by no rotation", kGroup, [](IEditBrush* b) { return b->SetOrientation(Diagonal(1, 0, 1)); }, true},
    {"group placed at no number", kGroup, [](IEditBrush* b) { return b->SetPosition(vec3f(kNaN, 0, 0)); }, true},
    // The brush of an object at the origin.
    {"object placed past x", kObject, [](IEditBrush* b) { return b->SetPosition(vec3f(8000, 0, 0)); }, true},
    {"object translated inside", kObject, [](IEditBrush* b) { return b->Translate(vec3f(7999.5f, 0, 0)); }, false},
    {"object turned around a far pivot", kObject,
     [](IEditBrush* b) { return b->Rotate(HalfTurnZ(), vec3f(0, 4000.5f, 0)); }, true},
    {"object scaled past z", kObject, [](IEditBrush* b) { return b->Scale(vec3f(1, 1, 9000), vec3f(), 0); }, true},
};

class WorldEdgeEditTest : public WorldEdgeTest, public ::testing::WithParamInterface<sEdit> {};

TEST_P(WorldEdgeEditTest, AnEditOutsideTheWorldIsRefusedAndChangesNothing) {
    const sEdit& c = GetParam();
    IEditBrush* subject = nullptr;
    switch (c.subject) {
    case kSolid:
        subject = NewSolid();
        break;
    case kGroup:
        subject = NewGroupOf({NewSolid(vec3f(-7990, 0, 0)), NewSolid(vec3f(7990, 0, 0))});
        break;
    case kObject:
        subject = NewObjectBrush(vec3f());
        break;
    }
    ASSERT_NE(subject, nullptr);
    const tBytes before = State();
    cCritMsgCapture messages;
    const HRESULT result = c.edit(subject);
    if (!c.refused) {
        EXPECT_EQ(result, S_OK);
        EXPECT_EQ(messages.Count(), 0u);
        EXPECT_NE(State(), before);
        return;
    }
    EXPECT_EQ(result, E_FAIL);
    ASSERT_EQ(messages.Count(), 1u);
    const std::string& text = messages.Messages()[0].text;
    EXPECT_NE(text.find("the edit is refused"), std::string::npos) << text;
    EXPECT_NE(text.find("Brush "), std::string::npos) << text;
    EXPECT_EQ(State(), before);
}

INSTANTIATE_TEST_SUITE_P(Edits, WorldEdgeEditTest, ::testing::ValuesIn(kEdits), CaseName<sEdit>);

TEST_F(WorldEdgeTest, TheRefusalNamesTheBrushAndTheLimit) {
    IEditBrush* brush = NewSolid();
    cCritMsgCapture messages;
    brush->Translate(vec3f(9000, 0, 0));
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Messages()[0].text,
              "Brush " + std::to_string(brush->GetID()) +
                  " would reach (8999, -1, 1), outside the world (|x| and |y| at most 8000, |z| at most 4000): "
                  "the edit is refused");
}

// Snapping to a coarse grid takes a vertex up to half a step out of the
// world; made the raw one, it would be out.
TEST_F(WorldEdgeTest, HardSnapPastTheEdgeIsRefused) {
    IEditBrush* brush = NewSolid(vec3f(7998.5f, 0, 0));
    Space(0)->SetVertexSnapSize(7.0f);
    const tBytes before = State();
    cAutoIPtr<IEditVertexBrush> vertices(QueryInterfacePtr<IEditVertexBrush>(brush, IID_IEditVertexBrush));
    cCritMsgCapture messages;
    EXPECT_EQ(vertices->HardSnap(), E_FAIL);
    EXPECT_EQ(messages.Count(), 1u);
    EXPECT_EQ(State(), before);
}

// Fragments, walls and the temporaries of the CSG follow brushes inside the
// world; copies of them may reach a little beyond it, but not past the
// reach.
TEST_F(WorldEdgeTest, ACopyIsHeldToTheReach) {
    IEditBrush* brush = NewSolid();
    cAutoIPtr<IEditBrush> source(WR()->CreateBrush(kEBT_Solid, kNoEditSpace));
    ASSERT_EQ(source->Translate(vec3f(8100, 0, 0)), S_OK);
    EXPECT_EQ(brush->CopyFrom(source), S_OK);
    EXPECT_FLOAT_EQ(brush->GetCenter().x, 8100.0f);

    {
        cCritMsgCapture refusal;
        EXPECT_EQ(source->Translate(vec3f(100, 0, 0)), E_FAIL);
    }
    {
        const cWorldCheckHold unchecked(source);
        ASSERT_EQ(source->Translate(vec3f(100, 0, 0)), S_OK);
    }
    const tBytes before = State();
    cCritMsgCapture messages;
    EXPECT_EQ(brush->CopyFrom(source), E_FAIL);
    EXPECT_EQ(messages.Count(), 1u);
    EXPECT_EQ(State(), before);
}

// Undo puts an object's frame back one value after the other: on the way,
// the object may pass beyond the edge where neither end of the turn lies.
TEST_F(WorldEdgeTest, UndoOfATurnAtTheEdgeGivesTheObjectItsFrameBack) {
    IEditBrush* object = NewObjectBrush(vec3f(7999.4f, 0, 0));
    ASSERT_NE(object, nullptr);
    cAutoIPtr<IUndoManager> undo(AppGetObj<IUndoManager>(IID_IUndoManager));
    const tBytes before = State();
    AsOneAction(undo,
                [object] { EXPECT_EQ(object->RotateAxis(vec3f(0, 0, 1), kPi / 4, vec3f(7999.4f, -10, 0)), S_OK); });
    const tBytes turned = State();
    cCritMsgCapture messages;
    ASSERT_EQ(undo->Undo(), S_OK);
    EXPECT_EQ(State(), before);
    ASSERT_EQ(undo->Redo(), S_OK);
    EXPECT_EQ(State(), turned);
    EXPECT_EQ(messages.Count(), 0u);
}

// --- the cursor -------------------------------------------------------------

struct sCursorEdit {
    const char* name;
    std::function<HRESULT(IEditBrushCursor*)> edit;
    bool refused;
};

// A selection of a box at y = -10, an object's brush, a group of two boxes
// and, last, a box at x = 7998.5.
const sCursorEdit kCursorEdits[] = {
    {"moved past x", [](IEditBrushCursor* c) { return c->TranslateSel(vec3f(2, 0, 0)); }, true},
    {"moved to the edge", [](IEditBrushCursor* c) { return c->TranslateSel(vec3f(0.5f, 0, 0)); }, false},
    {"turned into z", [](IEditBrushCursor* c) { return c->RotateSel(vec3f(), vec3f(0, 1, 0), kPi / 2); }, true},
    {"turned into y", [](IEditBrushCursor* c) { return c->RotateSel(vec3f(), vec3f(0, 0, 1), kPi / 2); }, false},
    {"widened past x", [](IEditBrushCursor* c) { return c->ScaleSel(vec3f(-100, 0, 0), vec3f(100, 0, 0), 0); }, true},
    {"narrowed", [](IEditBrushCursor* c) { return c->ScaleSel(vec3f(-100, 0, 0), vec3f(-100, 0, 0), 0); }, false},
    {"snapped past x",
     [](IEditBrushCursor* c) {
         cAutoIPtr<IEditorWR> wr(AppGetObj<IEditorWR>(IID_IEditorWR));
         wr->AccessEditSpace(0)->SetVertexSnapSize(7.0f);
         return c->HardSnapSel();
     },
     true},
};

class WorldEdgeCursorTest : public WorldEdgeTest, public ::testing::WithParamInterface<sCursorEdit> {};

// The brushes that fit move only when every brush does: an edit of the
// selection that the world refuses for one brush changes nothing, the undo
// history included, and says so once.
TEST_P(WorldEdgeCursorTest, AnEditOfTheSelectionIsTakenWholeOrNotAtAll) {
    const sCursorEdit& c = GetParam();
    cAutoIPtr<IUnknown> controller(WR()->CreateEditController());
    cAutoIPtr<IEditBrushCursor> cursor(QueryInterfacePtr<IEditBrushCursor>(controller, IID_IEditBrushCursor));
    const std::vector<IEditBrush*> selected = {NewSolid(vec3f(0, -10, 0)), NewObjectBrush(vec3f(0, 10, 0)),
                                               NewGroupOf({NewSolid(vec3f(0, 20, 0)), NewSolid(vec3f(0, 30, 0))}),
                                               NewSolid(vec3f(7998.5f, 0, 0))};
    for (IEditBrush* brush : selected)
        ASSERT_EQ(cursor->AddToSelection(brush), S_OK);
    cAutoIPtr<IUndoManager> undo(AppGetObj<IUndoManager>(IID_IUndoManager));
    undo->Clear();
    const tBytes before = State();
    std::vector<vec3f> centres;
    for (IEditBrush* brush : selected)
        centres.push_back(brush->GetCenter());

    cCritMsgCapture messages;
    const HRESULT result = c.edit(cursor);
    if (!c.refused) {
        EXPECT_EQ(result, S_OK);
        EXPECT_EQ(messages.Count(), 0u);
        for (size_t i = 0; i < selected.size(); ++i)
            EXPECT_GT(Mag(selected[i]->GetCenter() - centres[i]), 0.0f) << "brush " << i << " stayed";
        EXPECT_TRUE(undo->CanUndo());
        return;
    }
    EXPECT_EQ(result, E_FAIL);
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_NE(messages.Messages()[0].text.find("Brush " + std::to_string(selected.back()->GetID())), std::string::npos)
        << messages.Messages()[0].text;
    EXPECT_EQ(State(), before);
    EXPECT_FALSE(undo->CanUndo());
    EXPECT_EQ(CheckWorld(WR(), kWCP_All), "");
}

INSTANTIATE_TEST_SUITE_P(Edits, WorldEdgeCursorTest, ::testing::ValuesIn(kCursorEdits), CaseName<sCursorEdit>);

// --- loads ------------------------------------------------------------------

// A record of one brush, read by edit space 0 after one value in it was
// replaced.
enum eRecord { kMovedSolid, kTurnedSolid, kGroupOfMoved, kGroupOfTurned };

struct sLoad {
    const char* name;
    eRecord record;
    float from, to;
    bool loads;
};

// The moved solid's raw vertices have x = 1.3125 or -0.6875, and the box of
// a group of it has x = 0.3125; the rows of the turned solid's orientation,
// and of its place in a group, hold cos 0.3.
const sLoad kLoads[] = {
    {"a vertex at 9000", kMovedSolid, 1.3125f, 9000.0f, false},
    {"a vertex near 5e29", kMovedSolid, 1.3125f, 5e29f, false},
    {"a vertex at the largest float", kMovedSolid, 1.3125f, FLT_MAX, false},
    {"a vertex beyond the world within the reach", kMovedSolid, -0.6875f, -8191.5f, true},
    {"a vertex at the reach", kMovedSolid, 1.3125f, 8192.0f, false},
    {"an orientation of -1.7e38", kTurnedSolid, 0.95533651f, -1.7e38f, false},
    {"a member turned by -1.7e38", kGroupOfTurned, 0.95533651f, -1.7e38f, false},
    {"a box at 1e30", kGroupOfMoved, 0.3125f, 1e30f, false},
};

class WorldEdgeLoadTest : public WorldEdgeTest, public ::testing::WithParamInterface<sLoad> {};

TEST_P(WorldEdgeLoadTest, ALoadTakesWhatLiesWithinTheReach) {
    const sLoad& c = GetParam();
    Space(0)->DisableVertexSnap();
    IEditBrush* solid = NewSolid(vec3f(0.3125f, 0, 0));
    if (c.record == kTurnedSolid || c.record == kGroupOfTurned)
        solid->RotateAxis(vec3f(0, 0, 1), 0.3f, solid->GetCenter());
    IEditBrush* subject = c.record == kMovedSolid || c.record == kTurnedSolid ? solid : NewGroupOf({solid});
    tBytes record = BytesWritten([subject](INxStream* s) { subject->Write(s); });
    ASSERT_GT(ReplaceFloat(&record, c.from, c.to), 0);
    // The record read must be no other brush's.
    if (subject != solid) {
        cAutoIPtr<IBrushGroup> group(QueryInterfacePtr<IBrushGroup>(subject, IID_IBrushGroup));
        WR()->DestroyGroup(group);
    } else {
        WR()->DestroyBrush(subject);
    }
    cAutoIPtr<INxBufStream> stream(StreamOfBytes(record));
    const tBytes before = State();
    cCritMsgCapture messages;
    cAutoIPtr<IEditBrush> loaded(Space(0)->LoadBrush(subject->GetType(), stream, 8));
    if (c.loads) {
        EXPECT_NE(loaded, nullptr);
        EXPECT_EQ(messages.Count(), 0u);
        return;
    }
    EXPECT_EQ(loaded, nullptr);
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Messages()[0].text.rfind("Brush record refused: ", 0), 0u) << messages.Messages()[0].text;
    EXPECT_EQ(State(), before);
}

INSTANTIATE_TEST_SUITE_P(Records, WorldEdgeLoadTest, ::testing::ValuesIn(kLoads), CaseName<sLoad>);

// --- what a save writes, its load takes back ------------------------------

tBytes SavedBlock() {
    return BytesWritten([](INxStream* s) { BrushPersistClient()->Save(0, s); });
}

// Loads the block into an empty world; false when it was refused.
bool LoadsIntoAnEmptyWorld(const tBytes& block) {
    PersistManager()->ResetAll();
    cAutoIPtr<INxBufStream> stream(StreamOfBytes(block));
    cCritMsgCapture messages;
    BrushPersistClient()->Load(0, stream);
    BrushPersistClient()->PostLoad(0);
    for (const sCritMsgRecord& message : messages.Messages())
        ADD_FAILURE() << message.text;
    return messages.Count() == 0;
}

// The edits that used to leave a world whose save its own load refused:
// each is refused now, or its save loads.
TEST_F(WorldEdgeTest, WhatASaveWritesItsLoadTakesBack) {
    const struct {
        const char* name;
        std::function<void()> edit;
    } cases[] = {
        {"a move by 5e37", [this] { NewSolid()->Translate(vec3f(5e37f, 0, 0)); }},
        {"a vertex at the largest float",
         [this] {
             cAutoIPtr<IEditVertexBrush> v(QueryInterfacePtr<IEditVertexBrush>(NewSolid(), IID_IEditVertexBrush));
             v->SetVertex(0, vec3f(FLT_MAX, 0, 0));
         }},
        {"a member turned by -1.7e38, then its group moved",
         [this] {
             IEditBrush* member = NewSolid();
             IEditBrush* group = NewGroupOf({member});
             member->SetOrientation(Diagonal(-1.7e38f, 1, 1));
             group->Translate(vec3f(1, 0, 0));
         }},
        {"a brush at the edge scaled", [this] { NewSolid(vec3f(7999, 0, 0))->Scale(vec3f(3, 3, 3), vec3f(), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            cCritMsgCapture refusals;
            c.edit();
        }
        // Let go before the reset: a brush that outlives its world would
        // give its ID back in the next.
        for (IUnknown* held : m_Held)
            held->Release();
        m_Held.clear();
        EXPECT_TRUE(LoadsIntoAnEmptyWorld(SavedBlock()));
    }
}

// --- shapes without volume --------------------------------------------------

TEST_F(WorldEdgeTest, ALoadedBrushWithoutVolumeIsInvalid) {
    const struct {
        const char* name;
        std::function<vec3f(const vec3f&)> shape;
    } cases[] = {
        {"all vertices equal", [](const vec3f&) { return vec3f(1, 1, 1); }},
        {"flat", [](const vec3f& v) { return vec3f(0, v.y, v.z); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IEditBrush* brush = NewSolid();
        cAutoIPtr<IEditVertexBrush> vertices(QueryInterfacePtr<IEditVertexBrush>(brush, IID_IEditVertexBrush));
        for (int i = 0; i < vertices->GetNumVertices(); ++i)
            vertices->SetVertex(i, c.shape(vertices->GetVertex(i)));
        EXPECT_NE(brush->GetFlags() & kBF_InvalidGeom, 0);
        // Its record as an older save may hold it: flagged valid.
        tBytes record = BytesWritten([brush](INxStream* s) { brush->Write(s); });
        SetBytesInt32(&record, 12, 0);
        WR()->DestroyBrush(brush);
        cAutoIPtr<INxBufStream> stream(StreamOfBytes(record));
        cAutoIPtr<IEditBrush> loaded(Space(0)->LoadBrush(kEBT_Solid, stream, 8));
        ASSERT_NE(loaded, nullptr);
        EXPECT_NE(loaded->GetFlags() & kBF_InvalidGeom, 0);
        cAutoIPtr<ISolidBrush> solid(QueryInterfacePtr<ISolidBrush>(loaded, IID_ISolidBrush));
        for (int face = 0; face < vertices->GetNumFaces(); ++face)
            EXPECT_EQ(solid->GetFaceMeshMapping(face), nullptr) << face;
        // A subtraction over it leaves it uncut.
        IEditBrush* subtraction = NewSolid();
        subtraction->Scale(vec3f(4, 4, 4), vec3f(), 0);
        subtraction->SetFlag(kBF_Subtraction, 1);
        EXPECT_EQ(loaded->GetFlags() & kBF_HasSubResults, 0);
        WR()->DestroyBrush(subtraction);
        WR()->DestroyBrush(loaded);
    }
}

}  // namespace
