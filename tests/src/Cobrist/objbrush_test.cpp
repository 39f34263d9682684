// Object brushes and the object-to-brush map: brushes following their
// objects' positions, the frame read from and written to the object system,
// destruction on either side, the map's table and the object brush record.
#include <cmath>
#include <vector>

#include "Cobrist/BrushObj.h"
#include "Cobrist/BrushObjMap.h"
#include "Cobrist/BrushPersist.h"
#include "Cobrist/ibrushobjmap.h"
#include "cobrist_recorders.h"
#include "cobrist_testbrush.h"
#include "cobrist_world.h"
#include "comtools/apis/ipointer.h"
#include "geomtest.h"
#include "object/objpos.h"
#include "object/objsys.h"
#include "object/property.h"
#include "quillon/appobj.h"
#include "quillon/critmsg.h"

namespace {

// Drives object brushes through a live world and checks that three views of one object agree: its
// position record, its brush in edit space 0 and its entry in the object-to-brush map. Writing a
// position through the position property makes the mapped brush or moves it, and brush setters
// write back to the same record. A recording sink connected to the world logs the change bits, so
// tests clear the log just before the step they measure. Reference counts are compared as exact
// numbers, so each test accounts for every reference it takes.
class ObjectBrushTest : public CobristWorldTest {
protected:
    // Without an undo manager nothing is recorded, so every reference
    // counted below is the system's own.
    cCobristWorld::sOptions WorldOptions() override {
        cCobristWorld::sOptions options;
        options.undoManager = false;
        return options;
    }
    // The base set-up runs first because the world and the application object must exist before
    // interfaces can be fetched. The sink is connected last, so the log starts with the test's own
    // changes.
    void SetUp() override {
        CobristWorldTest::SetUp();
        m_pObjects = AppGetObj<IObjectSystem>(IID_IObjectSystem);
        m_pPositions = AppGetObj<IObjPosProperty>(IID_IObjPosProperty);
        m_pMap = AppGetObj<IBrushObjMap>(IID_IBrushObjMap);
        ASSERT_NE(m_pObjects, nullptr);
        ASSERT_NE(m_pPositions, nullptr);
        ASSERT_NE(m_pMap, nullptr);
        WR()->Connect(&m_Sink);
    }
    // Undoes SetUp in reverse: the sink stops listening and the three interface references are
    // given back while the world still exists, then the base class takes it down.
    void TearDown() override {
        WR()->Disconnect(&m_Sink);
        m_pMap->Release();
        m_pPositions->Release();
        m_pObjects->Release();
        CobristWorldTest::TearDown();
    }

    // The new object has no position yet, and so no brush: GetBrush on such an ID returns null
    // until Place or an explicit map call gives it one.
    ObjID NewObject() {
        ObjID id = OBJ_NULL;
        m_pObjects->CreateObject(&id);
        return id;
    }
    void Place(ObjID id, const vec3f& location, const ang3f& facing = ang3f()) {
        const sObjPos position{location, facing};
        m_pPositions->Set(id, &position);
    }
    // A placed object's brush, made by the map; the caller owns the reference.
    IObjectBrush* PlacedBrush(ObjID id, const vec3f& location) {
        // The position has to be set first, since that is what makes the map create the brush;
        // GetBrush then adds the reference handed to the caller.
        Place(id, location);
        return m_pMap->GetBrush(id);
    }
    // The two interfaces are separate bases of cObjectBrush, so the cast goes down to the class
    // and up again, adjusting the pointer on the way. It adds no reference, and it holds only for
    // brushes that really are cObjectBrush.
    static IEditBrush* AsEditBrush(IObjectBrush* brush) { return static_cast<cObjectBrush*>(brush); }

    int ObjectBrushesInSpace0() {
        int n = 0;
        cAutoIPtr<IEditBrushIter> iter(Space(0)->CreateIter(kEBT_Object, -1, 0));
        for (; !iter->Done(); iter->Next())
            ++n;
        return n;
    }
    // Compares whole log entries, so only a notification with exactly these bits counts;
    // kBM_Destroy sent together with another bit would not match kBM_Destroy alone. The "s" in the
    // prefix must stay the name given to m_Sink.
    size_t SinkHeard(IEditBrush* brush, int32_t bits) const {
        size_t n = 0;
        for (const std::string& entry : m_Log.Entries())
            if (entry == cEventLog::Entry("sink:s", brush->GetID(), bits))
                ++n;
        return n;
    }

    cEventLog m_Log;
    // Declared after m_Log, whose address it keeps: members are destroyed in reverse order, so the
    // log outlives the sink.
    cRecordingSink m_Sink{"s", &m_Log};
    // These three hold references taken in SetUp and released in TearDown.
    IObjectSystem* m_pObjects = nullptr;
    IObjPosProperty* m_pPositions = nullptr;
    IBrushObjMap* m_pMap = nullptr;
};

TEST_F(ObjectBrushTest, APlacedObjectGetsOneMappedBrushThatFollowsIt) {
    const ObjID id = NewObject();
    Place(id, vec3f(1, 2, 3));
    ASSERT_EQ(ObjectBrushesInSpace0(), 1);
    cAutoIPtr<IObjectBrush> brush(m_pMap->GetBrush(id));
    ASSERT_NE(brush.Get(), nullptr);
    IEditBrush* edit = AsEditBrush(brush);
    EXPECT_EQ(edit->GetType(), kEBT_Object);
    EXPECT_EQ(edit->GetEditSpaceID(), 0);
    ObjID mapped = OBJ_NULL;
    // GetObjID fills the variable and also returns a pointer to an ID, which is why the result is
    // dereferenced.
    EXPECT_EQ(*brush->GetObjID(&mapped), id);
    EXPECT_TRUE(brush->IsMapped());
    ExpectVecExact(edit->GetPosition(), 1, 2, 3);

    // Drops what was logged while the brush was made, so the count below covers the second
    // placement only.
    m_Log.Clear();
    Place(id, vec3f(4, 5, 6));
    EXPECT_EQ(ObjectBrushesInSpace0(), 1);
    EXPECT_EQ(SinkHeard(edit, kBM_Geometry), 1u);
    ExpectVecExact(edit->GetCenter(), 4, 5, 6);
}

TEST_F(ObjectBrushTest, TheFrameIsTheObjects) {
    const ObjID id = NewObject();
    const ang3f facing(0.0f, 0.0f, 1.0f);
    Place(id, vec3f(1, 0, 0), facing);
    cAutoIPtr<IObjectBrush> brush(m_pMap->GetBrush(id));
    IEditBrush* edit = AsEditBrush(brush);
    const mat3f expected(facing);
    // Exact comparison is right here because both matrices are built from the same angles.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(edit->GetOrientation().el[i], expected.el[i]);

    // Without a "Scale" value the scale is the unit and cannot be set.
    ExpectVecExact(edit->GetScale(), 1, 1, 1);
    EXPECT_EQ(edit->SetScale(vec3f(2, 2, 2)), E_FAIL);
    ExpectVecExact(edit->GetScale(), 1, 1, 1);
    // Half the diagonal of a unit cube: 0.5 * sqrt(1 + 1 + 1), about 0.866.
    EXPECT_FLOAT_EQ(edit->GetRadius(), std::sqrt(3.0f) / 2.0f);

    cAutoIPtr<IPropertyManager> properties(AppGetObj<IPropertyManager>(IID_IPropertyManager));
    cAutoIPtr<IProperty> scaleProperty(properties->GetProperty("Scale"));
    cAutoIPtr<IVectorProperty> scale(QueryInterfacePtr<IVectorProperty>(scaleProperty, IID_IVectorProperty));
    const vec3f value(2, 3, 4);
    // Set on the object, not on the brush: the brush shows the new scale because it reads the
    // property.
    scale->Set(id, &value);
    ExpectVecExact(edit->GetScale(), 2, 3, 4);
    EXPECT_EQ(edit->SetScale(vec3f(5, 5, 5)), S_OK);
    // Reading back through the property shows that SetScale wrote the object's value, replacing 2,
    // 3, 4, and not a copy inside the brush.
    const vec3f* stored = nullptr;
    ASSERT_TRUE(scale->Get(id, &stored));
    ExpectVecExact(*stored, 5, 5, 5);

    // The setters write the object's record; the listener brings the change
    // back as the brush's geometry change.
    m_Log.Clear();
    // From (1, 0, 0) this leads to (1, 1, 0). A count of one shows that the setter and the
    // listener do not both report the move.
    edit->Translate(vec3f(0, 1, 0));
    ExpectVecExact(m_pPositions->Get(id)->location, 1, 1, 0);
    EXPECT_EQ(SinkHeard(edit, kBM_Geometry), 1u);
    EXPECT_EQ(ObjectBrushesInSpace0(), 1);

    cAutoIPtr<IObjectNameService> names(AppGetObj<IObjectNameService>(IID_IObjectNameService));
    names->SetName(id, "Torch");
    cAnsiStr name;
    EXPECT_STREQ(edit->GetDefaultName(name), "Torch");
}

TEST_F(ObjectBrushTest, SettersMakeARecordForAnObjectWithoutOne) {
    // Made by the world and not by the map, so the brush starts with no object and no map entry.
    cAutoIPtr<IEditBrush> edit(WR()->CreateBrush(kEBT_Object, 0));
    cAutoIPtr<IObjectBrush> brush(QueryInterfacePtr<IObjectBrush>(edit, IID_IObjectBrush));
    // No object, no record: the brush sits at the origin.
    ExpectVecExact(edit->GetPosition(), 0, 0, 0);
    EXPECT_EQ(brush->GetObjPos(), nullptr);

    const ObjID first = NewObject(), second = NewObject();
    m_Log.Clear();
    EXPECT_EQ(brush->SetObjID(first), S_OK);
    // Setting the same ID again is a no-op: S_FALSE, and the geometry count below stays at one for
    // both calls.
    EXPECT_EQ(brush->SetObjID(first), S_FALSE);
    EXPECT_EQ(SinkHeard(edit, kBM_Geometry), 1u);

    edit->SetPosition(vec3f(1, 2, 3));
    ASSERT_NE(m_pPositions->Get(first), nullptr);
    ExpectVecExact(m_pPositions->Get(first)->location, 1, 2, 3);
    EXPECT_EQ(m_pPositions->Get(first)->facing.tz, 0.0f);

    // The second object has no record either. The one made by SetOrientation starts at the origin,
    // so the first object's (1, 2, 3) is not carried over.
    brush->SetObjID(second);
    const mat3f turn(ang3f(0.0f, 0.0f, 0.5f));
    edit->SetOrientation(turn);
    ASSERT_NE(m_pPositions->Get(second), nullptr);
    ExpectVecExact(m_pPositions->Get(second)->location, 0, 0, 0);
    // The angle has gone into a matrix and back out, so it is compared with float tolerance.
    EXPECT_FLOAT_EQ(m_pPositions->Get(second)->facing.tz, 0.5f);
}

TEST_F(ObjectBrushTest, DestroyingAMappedBrushDestroysItsObject) {
    const ObjID id = NewObject();
    IObjectBrush* brush = PlacedBrush(id, vec3f(1, 0, 0));
    ASSERT_NE(brush, nullptr);
    IEditBrush* edit = AsEditBrush(brush);
    const int32_t brushID = edit->GetID();
    // Ours, the edit space's and the map's.
    EXPECT_EQ(RefCount(brush), 3u);

    // The edit space and the map both let go, taking the count from 3 to 1. The test's own
    // reference keeps the brush alive for the queries that follow.
    ASSERT_EQ(WR()->DestroyBrush(edit), S_OK);
    EXPECT_FALSE(m_pObjects->ObjectExists(id));
    EXPECT_EQ(m_pMap->GetBrush(id), nullptr);
    EXPECT_EQ(WR()->GetBrush(brushID, nullptr), nullptr);
    // Starts as the old ID, so a null answer cannot be left over from the initial value.
    ObjID now = id;
    EXPECT_EQ(*brush->GetObjID(&now), OBJ_NULL);
    EXPECT_EQ(RefCount(brush), 1u);
    brush->Release();
}

TEST_F(ObjectBrushTest, OnlyAPlainDestructionOfAMappedBrushTakesTheObject) {
    const ObjID id = NewObject();
    cAutoIPtr<IObjectBrush> mapped(PlacedBrush(id, vec3f(1, 0, 0)));
    // Destroy combined with another bit is not a plain destruction, so the object survives it.
    AsEditBrush(mapped)->NotifyChange(kBM_Destroy | kBM_Geometry);
    EXPECT_TRUE(m_pObjects->ObjectExists(id));

    cAutoIPtr<IEditBrush> loose(WR()->CreateBrush(kEBT_Object, 0));
    cAutoIPtr<IObjectBrush> looseBrush(QueryInterfacePtr<IObjectBrush>(loose, IID_IObjectBrush));
    const ObjID other = NewObject();
    // The brush knows its object but has no map entry, and without the entry its destruction
    // leaves the object alone.
    looseBrush->SetObjID(other);
    ASSERT_EQ(WR()->DestroyBrush(loose), S_OK);
    EXPECT_TRUE(m_pObjects->ObjectExists(other));
}

TEST_F(ObjectBrushTest, AnObjectLosingItsPositionLosesItsBrush) {
    struct sCase {
        const char* what;
        bool destroyObject;
    };
    // Both ways of losing the position must end alike, and each round uses a fresh object and
    // brush.
    for (const sCase& c : {sCase{"position removed", false}, sCase{"object destroyed", true}}) {
        SCOPED_TRACE(c.what);
        const ObjID id = NewObject();
        IObjectBrush* brush = PlacedBrush(id, vec3f(2, 0, 0));
        ASSERT_NE(brush, nullptr);
        const int32_t brushID = AsEditBrush(brush)->GetID();
        m_Log.Clear();
        if (c.destroyObject)
            m_pObjects->DestroyObject(id);
        else
            m_pPositions->Remove(id);
        // The brush can still be asked for its ID after leaving the world because the test holds a
        // reference.
        EXPECT_EQ(SinkHeard(AsEditBrush(brush), kBM_Destroy), 1u);
        EXPECT_EQ(WR()->GetBrush(brushID, nullptr), nullptr);
        EXPECT_EQ(m_pMap->GetBrush(id), nullptr);
        EXPECT_FALSE(brush->IsMapped());
        EXPECT_EQ(RefCount(brush), 1u);
        brush->Release();
        // The entry is already gone, so removing it again reports S_FALSE and not an error.
        EXPECT_EQ(m_pMap->RemoveBrush(id), S_FALSE);
    }
}

TEST_F(ObjectBrushTest, TheMapRefusesSecondEntriesAndAnswersForNull) {
    const ObjID id = NewObject();
    cAutoIPtr<IObjectBrush> placed(PlacedBrush(id, vec3f(0, 0, 0)));
    EXPECT_EQ(RefCount(placed), 3u);
    cAutoIPtr<IObjectBrush> again(m_pMap->GetBrush(id));
    // Each GetBrush hands out one more reference, here the fourth.
    EXPECT_EQ(RefCount(placed), 4u);

    cAutoIPtr<IEditBrush> loose(WR()->CreateBrush(kEBT_Object, 0));
    cAutoIPtr<IObjectBrush> looseBrush(QueryInterfacePtr<IObjectBrush>(loose, IID_IObjectBrush));
    // A null brush gives S_FALSE even though the ID is taken. The next three fail because the
    // object already has a brush or, for placed, because the brush already belongs to another
    // object.
    EXPECT_EQ(m_pMap->AddBrush(id, nullptr), S_FALSE);
    EXPECT_EQ(m_pMap->AddBrush(id, looseBrush), E_FAIL);
    EXPECT_EQ(m_pMap->AddBrush(NewObject(), placed), E_FAIL);
    EXPECT_EQ(m_pMap->CreateBrush(id, nullptr), E_FAIL);
    // A refused AddBrush must not leave the brush marked as mapped.
    EXPECT_FALSE(looseBrush->IsMapped());

    const ObjID other = NewObject();
    ASSERT_EQ(m_pMap->AddBrush(other, looseBrush), S_OK);
    EXPECT_TRUE(looseBrush->IsMapped());
    ObjID got{99};
    EXPECT_EQ(*m_pMap->GetObjID(&got, looseBrush), other);
    EXPECT_EQ(*m_pMap->GetObjID(&got, nullptr), OBJ_NULL);
    EXPECT_EQ(m_pMap->GetBrush(NewObject()), nullptr);

    IObjectBrush* made = nullptr;
    const ObjID third = NewObject();
    ASSERT_EQ(m_pMap->CreateBrush(third, &made), S_OK);
    ASSERT_NE(made, nullptr);
    // The caller, the edit space and the map hold one each, even though this object was never
    // given a position.
    EXPECT_EQ(RefCount(made), 3u);
    made->Release();
    // The placed brush, the loose one and the one just made.
    EXPECT_EQ(ObjectBrushesInSpace0(), 3);
}

TEST_F(ObjectBrushTest, ClearingReleasesEveryBrushAndKeepsTheMarks) {
    std::vector<ObjID> ids;
    std::vector<IObjectBrush*> brushes;
    for (int i = 0; i < 12; ++i) {
        ids.push_back(NewObject());
        brushes.push_back(PlacedBrush(ids.back(), vec3f(static_cast<float>(i), 0, 0)));
    }
    // Clear gives up only the map's reference, so each count falls from 3 to 2 and the brushes
    // stay in their edit space.
    ASSERT_EQ(m_pMap->Clear(), S_OK);
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(m_pMap->GetBrush(ids[i]), nullptr);
        EXPECT_EQ(RefCount(brushes[i]), 2u);  // ours and the edit space's
        // The mark is kept by the brush and not looked up in the table, so it outlasts the entry.
        EXPECT_TRUE(brushes[i]->IsMapped());
    }
    // The empty table takes entries again.
    cAutoIPtr<IObjectBrush> fresh(PlacedBrush(NewObject(), vec3f(0, 0, 9)));
    EXPECT_NE(fresh.Get(), nullptr);
    for (IObjectBrush* brush : brushes)
        brush->Release();
}

TEST_F(ObjectBrushTest, CopyingCopiesTheObjectAndMapsTheCopy) {
    const ObjID id = NewObject();
    cAutoIPtr<IObjectBrush> source(PlacedBrush(id, vec3f(3, 0, 0)));
    cAutoIPtr<IEditBrush> copy(WR()->CreateBrush(kEBT_Object, 0));
    // The copy gets a new object of its own, with the source's position, and is entered in the map
    // under that object's ID.
    ASSERT_EQ(copy->CopyFrom(AsEditBrush(source)), S_OK);

    cAutoIPtr<IObjectBrush> copyBrush(QueryInterfacePtr<IObjectBrush>(copy, IID_IObjectBrush));
    ObjID copied = OBJ_NULL;
    copyBrush->GetObjID(&copied);
    EXPECT_NE(copied, OBJ_NULL);
    EXPECT_NE(copied, id);
    EXPECT_TRUE(m_pObjects->ObjectExists(copied));
    ExpectVecExact(copy->GetPosition(), 3, 0, 0);
    cAutoIPtr<IObjectBrush> mapped(m_pMap->GetBrush(copied));
    EXPECT_EQ(mapped.Get(), copyBrush.Get());

    // The copy's object moves its brush and nothing else.
    Place(copied, vec3f(0, 7, 0));
    ExpectVecExact(copy->GetPosition(), 0, 7, 0);
    ExpectVecExact(AsEditBrush(source)->GetPosition(), 3, 0, 0);
    // Two, not three: neither making the copied object nor moving it produced an extra brush
    // beside the copy.
    EXPECT_EQ(ObjectBrushesInSpace0(), 2);
}

TEST_F(ObjectBrushTest, RecordsComeBackUnderTheLiveObjectID) {
    const ObjID id = NewObject();
    cAutoIPtr<IObjectBrush> brush(PlacedBrush(id, vec3f(1, 1, 1)));
    AsEditBrush(brush)->SetName("lamp");
    cAutoIPtr<INxBufStream> saved(CreateEmptyNxBufStream(0, 0x1000));
    ASSERT_EQ(WR()->Write(saved), S_OK);
    // The record is the base record (5 ints, the name) and the object ID.
    const std::vector<uint8_t> bytes = StreamBytes(saved);

    WR()->Reset();
    EXPECT_EQ(m_pMap->GetBrush(id), nullptr);
    ObjID live = OBJ_NULL;
    // Gives the saved ID a live counterpart. The two must differ, or the test could not tell a
    // translated ID from one taken straight from the record.
    m_pObjects->LoadObject(&live, id);
    ASSERT_NE(live, id);
    // Writing and StreamBytes leave the stream at its end, so it is rewound before reading.
    saved->Seek(0, 0);
    ASSERT_EQ(WR()->MergeRead(saved, static_cast<int32_t>(gBrushPersistVersion.minor)), S_OK);

    cAutoIPtr<IObjectBrush> loaded(m_pMap->GetBrush(live));
    ASSERT_NE(loaded.Get(), nullptr);
    EXPECT_TRUE(loaded->IsMapped());
    ObjID got = OBJ_NULL;
    EXPECT_EQ(*loaded->GetObjID(&got), live);
    EXPECT_STREQ(AsEditBrush(loaded)->GetName(), "lamp");
    EXPECT_EQ(AsEditBrush(loaded)->GetEditSpaceID(), 0);

    // A record cut inside the object ID is refused.
    cAutoIPtr<INxBufStream> cut(CreateEmptyNxBufStream(0, 0x1000));
    AsEditBrush(loaded)->Write(cut);
    const std::vector<uint8_t> record = StreamBytes(cut);
    cAutoIPtr<INxBufStream> shortened(CreateEmptyNxBufStream(0, 0x1000));
    // The object ID is the last field, so dropping two bytes leaves the base record whole and cuts
    // the ID.
    shortened->Write(record.data(), static_cast<int32_t>(record.size() - 2));
    shortened->Seek(0, 0);
    cObjectBrush* fresh = new cObjectBrush;
    // Has to exist before the read, so that the message is there to be counted.
    cCritMsgCapture messages;
    EXPECT_EQ(fresh->Read(shortened, static_cast<int32_t>(gBrushPersistVersion.minor)), E_FAIL);
    EXPECT_EQ(messages.CountOf("Object brush record is cut short"), 1u);
    fresh->SetID(-1);  // the brush ID in the record is the loaded brush's
    EXPECT_FALSE(fresh->IsMapped());
    fresh->Release();
}

}  // namespace
