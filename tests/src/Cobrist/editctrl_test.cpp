// The geometry-view camera and view options: camera records and the sync
// lock, rotation with its odd constants, target tracking, and the options
// with their sinks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Cobrist/EditCtrl.h"
#include "Cobrist/ibrushset.h"
#include "cobrist_testbrush.h"
#include "cobrist_world.h"
#include "comtools/apis/aggmember.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/vecinl.h"
#include "editor/editorapp.h"
#include "quillon/appmember.h"
#include "quillon/critmsg.h"

namespace {

using Strings = std::vector<std::string>;

// Logs the camera type as a number: the tests below see 0 for the 3D camera and 1 for the 2D one.
class cCameraSinkRecorder : public cCTSAO1<IGeomViewCameraSink, &IID_IGeomViewCameraSink> {
public:
    explicit cCameraSinkRecorder(Strings* log) : m_pLog(log) {}
    HRESULT OnCameraChange(int32_t type) override {
        m_pLog->push_back("camera " + std::to_string(type));
        return S_OK;
    }

private:
    // Borrowed from the fixture, whose log outlives the sink.
    Strings* m_pLog;
};

// Shares one log with the camera recorder, so a test also notices calls that arrive at the wrong
// sink.
class cOptionsSinkRecorder : public cCTSAO1<IGeomViewOptionsSink, &IID_IGeomViewOptionsSink> {
public:
    explicit cOptionsSinkRecorder(Strings* log) : m_pLog(log) {}
    HRESULT OnZoomChange() override { return Log("zoom"); }
    HRESULT OnGridSizeChange() override { return Log("grid"); }
    HRESULT OnSnapSizeChange() override { return Log("snap"); }
    HRESULT OnDrawFlagsChange() override { return Log("draw"); }

private:
    HRESULT Log(const char* what) {
        m_pLog->push_back(what);
        return S_OK;
    }
    Strings* m_pLog;
};

// A cursor that only hands out its selection (which may be NULL).
class cFakeCursor : public cCTSAO1<IEditBrushCursor, &IID_IEditBrushCursor> {
public:
    explicit cFakeCursor(IBrushSet* selection) : m_pSelection(selection) {
        if (m_pSelection != nullptr)
            m_pSelection->AddRef();
    }
    ~cFakeCursor() override {
        if (m_pSelection != nullptr)
            m_pSelection->Release();
    }

    // Hands the caller a reference to release, in the way a COM getter does; a null selection is
    // passed on as null.
    IBrushSet* GetSelection() override {
        if (m_pSelection != nullptr)
            m_pSelection->AddRef();
        return m_pSelection;
    }
    // The remaining methods exist because the interface is abstract. They change nothing and,
    // apart from IsSelected, report E_NOTIMPL.
    HRESULT CreateBrush(eEditBrushType) override { return E_NOTIMPL; }
    HRESULT DestroySel() override { return E_NOTIMPL; }
    HRESULT CloneSel() override { return E_NOTIMPL; }
    HRESULT SetSelFlag(int32_t, int32_t) override { return E_NOTIMPL; }
    HRESULT TranslateSel(const vec3f&) override { return E_NOTIMPL; }
    HRESULT RotateSel(const vec3f&, const vec3f&, float) override { return E_NOTIMPL; }
    HRESULT ScaleSel(const vec3f&, const vec3f&, int32_t) override { return E_NOTIMPL; }
    HRESULT HardSnapSel() override { return E_NOTIMPL; }
    HRESULT DestructifySel() override { return E_NOTIMPL; }
    HRESULT GroupSel() override { return E_NOTIMPL; }
    HRESULT UngroupSel() override { return E_NOTIMPL; }
    HRESULT AddToSelection(IEditBrush*) override { return E_NOTIMPL; }
    HRESULT RemoveFromSelection(IEditBrush*) override { return E_NOTIMPL; }
    HRESULT ToggleSelection(IEditBrush*) override { return E_NOTIMPL; }
    HRESULT IsSelected(IEditBrush*) const override { return 0; }
    HRESULT SelectNext() override { return E_NOTIMPL; }
    HRESULT SelectNone() override { return E_NOTIMPL; }
    HRESULT Connect(IEditBrushCursorSink*) override { return E_NOTIMPL; }
    HRESULT Disconnect(IEditBrushCursorSink*) override { return E_NOTIMPL; }

private:
    IBrushSet* m_pSelection;  // reference held, or NULL
};

// An editor application whose active cursor the test sets (NULL: none).
class cFakeEditorApp : public cCTCM1<IEditorApp, &IID_IEditorApp> {
public:
    // Covers an application that was never terminated; after Term the cursor is already null and
    // this does nothing.
    ~cFakeEditorApp() override { SetCursor(nullptr); }

    HRESULT Start() override { return S_OK; }
    HRESULT Stop() override { return S_OK; }
    IEditBrushCursor* GetCurrentCursor() override {
        if (m_pCursor != nullptr)
            m_pCursor->AddRef();
        return m_pCursor;
    }
    HRESULT Term() override {
        SetCursor(nullptr);
        return S_OK;
    }

    // Takes the new reference before dropping the old one, so setting the same cursor again cannot
    // destroy it in between.
    void SetCursor(IEditBrushCursor* cursor) {
        if (cursor != nullptr)
            cursor->AddRef();
        if (m_pCursor != nullptr)
            m_pCursor->Release();
        m_pCursor = cursor;
    }

private:
    IEditBrushCursor* m_pCursor = nullptr;  // reference held
};

// The view options with their draw flags open to the test.
class cTestView : public cGeomViewOptions {
public:
    using cGeomViewOptions::m_DrawFlags;
};

// Absolute distance, meant for the small coordinates and unit vectors used here. A quarter turn in
// single precision leaves errors of about 1e-7, well inside it.
bool Near(const vec3f& a, const vec3f& b) { return Dist(a, b) < 1e-5f; }

// One view object is driven through its camera and options interfaces, with a recorder connected
// to each. Setters called while preparing a test are logged too, so many tests clear m_Log just
// before the step they check.
class GeomViewTest : public CobristWorldTest {
protected:
    void SetUp() override {
        CobristWorldTest::SetUp();
        m_pView = new cTestView;
        m_pCameraSink = new cCameraSinkRecorder(&m_Log);
        m_pOptionsSink = new cOptionsSinkRecorder(&m_Log);
        Camera()->Connect(m_pCameraSink);
        Options()->Connect(m_pOptionsSink);
    }

    void TearDown() override {
        // Term comes while the world still exists, so the view can disconnect from it. Both
        // interfaces share one count, so a single Release through the camera is enough, and the
        // brushes also go before the world.
        Camera()->Term();
        Camera()->Release();
        m_pCameraSink->Release();
        m_pOptionsSink->Release();
        for (cTestBrush* brush : m_Brushes)
            brush->Release();
        CobristWorldTest::TearDown();
    }

    IGeomViewCamera* Camera() { return m_pView; }
    IGeomViewOptions* Options() { return m_pView; }

    // The x axis of the 3D camera's frame.
    vec3f Forward3d() {
        // Leaves the 3D camera selected, which matters to code that runs after it.
        Camera()->SetCamera(kCT_3d);
        return mat3f(Camera()->GetDir()).Row(0);
    }

    // The fixture keeps the reference and releases it in TearDown; the returned pointer is
    // borrowed. Index i of m_Brushes is the i-th brush made, from 0.
    cTestBrush* NewBrushAt(const vec3f& position) {
        m_Brushes.push_back(CreateTestBrush(WR(), 0));
        m_Brushes.back()->SetPosition(position);
        return m_Brushes.back();
    }

    cTestView* m_pView = nullptr;
    cCameraSinkRecorder* m_pCameraSink = nullptr;
    cOptionsSinkRecorder* m_pOptionsSink = nullptr;
    Strings m_Log;
    std::vector<cTestBrush*> m_Brushes;
};

TEST_F(GeomViewTest, NewControllerIsUnlockedUntrackedAtZeroWithDefaultOptions) {
    EXPECT_EQ(Camera()->IsSyncLocked(), 0);
    EXPECT_EQ(Camera()->GetTrackMode(), kTM_Off);
    // The two cameras keep separate records, so both are read. Selecting a camera must not call
    // the sinks, as the empty log below shows.
    for (eCameraType type : {kCT_3d, kCT_2d}) {
        Camera()->SetCamera(type);
        EXPECT_TRUE(Near(Camera()->GetLoc(), vec3f(0, 0, 0)));
        EXPECT_EQ(Camera()->GetDir().tx, 0.0f);
        EXPECT_EQ(Camera()->GetDir().ty, 0.0f);
        EXPECT_EQ(Camera()->GetDir().tz, 0.0f);
    }
    EXPECT_EQ(Options()->GetZoom(), 63.0f);
    EXPECT_EQ(Options()->GetGridSize(), 0.5f);
    EXPECT_EQ(Options()->GetSnapSize(), 0.5f);
    EXPECT_EQ(Options()->GetDrawFlags(), 1);
    EXPECT_TRUE(m_Log.empty());

    // One object on one count; IUnknown is the camera.
    cAutoIPtr<IUnknown> unknown(QueryInterfacePtr<IUnknown>(Options(), IID_IUnknown));
    // COM identity: asking either interface for IUnknown must give the same pointer, here the
    // camera's.
    EXPECT_EQ(unknown.Get(), static_cast<IUnknown*>(Camera()));
    cAutoIPtr<IEditorWRSink> sink(QueryInterfacePtr<IEditorWRSink>(Camera(), IID_IEditorWRSink));
    EXPECT_NE(sink, nullptr);
}

// The world's connection holds one reference, so the count goes from 1 to 2. A second Init must
// not connect again, or one Term would not bring it back to 1.
TEST_F(GeomViewTest, InitConnectsToTheWorldAndTermDisconnects) {
    EXPECT_EQ(RefCount(Camera()), 1u);
    Camera()->Init();
    Camera()->Init();
    EXPECT_EQ(RefCount(Camera()), 2u);
    Camera()->Term();
    EXPECT_EQ(RefCount(Camera()), 1u);
}

struct sRotateCase {
    eMatAxis axis;
    float degrees;
    // The angle in radians after one rotation from 0.
    float expected;
};

class GeomViewRotateTest : public GeomViewTest, public ::testing::WithParamInterface<sRotateCase> {};

TEST_P(GeomViewRotateTest, AddsTheAngleWrappingOnlyAbove6283) {
    const sRotateCase& c = GetParam();
    cCritMsgCapture messages;
    EXPECT_EQ(Camera()->Rotate(c.axis, c.degrees), S_OK);
    const ang3f& dir = Camera()->GetDir();
    const float angles[3] = {dir.tx, dir.ty, dir.tz};
    for (int axis = 0; axis < 3; ++axis) {
        // The other two angles must stay exactly 0, so they are compared without a tolerance.
        if (axis == c.axis)
            EXPECT_NEAR(angles[axis], c.expected, 1e-6f);
        else
            EXPECT_EQ(angles[axis], 0.0f);
    }
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_EQ(m_Log, Strings{"camera 0"});
}

INSTANTIATE_TEST_SUITE_P(Angles, GeomViewRotateTest,
                         ::testing::Values(sRotateCase{kMA_Z, 0.0f, 6.2829999923706f},
                                           sRotateCase{kMA_X, 90.0f, 1.5707502f}, sRotateCase{kMA_Y, -360.0f, 0.0f},
                                           sRotateCase{kMA_Z, -720.0f, -6.283f}));

// Compared exactly, unlike the cases above: the stored angle is the float nearest to 6.283, not an
// approximation of two pi.
TEST_F(GeomViewTest, RotationByZeroKeeps6283AsFloatNotZero) {
    Camera()->Rotate(kMA_Z, 0.0f);
    EXPECT_EQ(Camera()->GetDir().tz, static_cast<float>(6.283));
}

TEST_F(GeomViewTest, RotatingThe2dRecordRaisesAMessageAndRotatesIt) {
    Camera()->SetCamera(kCT_2d);
    cCritMsgCapture messages;
    Camera()->Rotate(kMA_X, 90.0f);
    // The message text is the condition that did not hold. Raising it does not stop the rotation,
    // which goes into the 2D record and leaves the 3D one at 0.
    EXPECT_EQ(messages.CountOf("GetCameraInfo() != &m_CameraInfo[kCT_2d]"), 1u);
    EXPECT_NEAR(Camera()->GetDir().tx, 1.5707502f, 1e-6f);
    Camera()->SetCamera(kCT_3d);
    EXPECT_EQ(Camera()->GetDir().tx, 0.0f);
}

// The valid axes are 0 to 2, so 3 is the first value past them. A refused rotation must not call
// the sinks.
TEST_F(GeomViewTest, RotationAboutAnUnknownAxisIsRefused) {
    cCritMsgCapture messages;
    EXPECT_EQ(Camera()->Rotate(static_cast<eMatAxis>(3), 90.0f), E_FAIL);
    EXPECT_EQ(messages.Count(), 1u);
    EXPECT_TRUE(m_Log.empty());
}

// Under the lock, choosing the 2D camera still reaches the 3D record, which is why Rotate raises
// no message here, unlike in the unlocked 2D test.
TEST_F(GeomViewTest, WhileLockedBothCamerasAreThe3dRecord) {
    Camera()->SyncLock(1);
    Camera()->SetCamera(kCT_2d);
    cCritMsgCapture messages;
    Camera()->SetLoc(vec3f(1, 2, 3));
    Camera()->Rotate(kMA_X, 90.0f);
    EXPECT_EQ(messages.Count(), 0u);

    // The 2D camera is still the chosen one, so from here the getters read its own record again.
    Camera()->SyncLock(0);
    // The 2D record got the location when unlocking, but not the rotation.
    EXPECT_TRUE(Near(Camera()->GetLoc(), vec3f(1, 2, 3)));
    EXPECT_EQ(Camera()->GetDir().tx, 0.0f);
    Camera()->SetCamera(kCT_3d);
    EXPECT_NEAR(Camera()->GetDir().tx, 1.5707502f, 1e-6f);
}

// No lock was taken before: SyncLock(0) copies the location and tells the sinks even then. The log
// names camera 1 although the 3D camera is selected.
TEST_F(GeomViewTest, SyncUnlockCopiesThe3dLocationAndTellsTheSinksWith2d) {
    Camera()->SetLoc(vec3f(4, 5, 6));
    m_Log.clear();
    Camera()->SyncLock(0);
    EXPECT_EQ(m_Log, Strings{"camera 1"});
    Camera()->SetCamera(kCT_2d);
    EXPECT_TRUE(Near(Camera()->GetLoc(), vec3f(4, 5, 6)));
}

TEST_F(GeomViewTest, TranslationIsInTheCameraFrameAndResetKeepsTheLocation) {
    // A heading of a quarter turn about z turns the camera's x axis onto y.
    Camera()->SetDir(ang3f(0.0f, 0.0f, 1.5707963f));
    // The step (1, 0, 0) along the turned x axis becomes (0, 1, 0) in the world.
    Camera()->Translate(vec3f(1, 0, 0));
    EXPECT_TRUE(Near(Camera()->GetLoc(), vec3f(0, 1, 0)));
    Camera()->Reset();
    EXPECT_EQ(Camera()->GetDir().tz, 0.0f);
    EXPECT_TRUE(Near(Camera()->GetLoc(), vec3f(0, 1, 0)));
    // One notice each from SetDir, Translate and Reset.
    EXPECT_EQ(m_Log, (Strings{"camera 0", "camera 0", "camera 0"}));
}

TEST_F(GeomViewTest, TrackingThe2dCameraAimsThe3dCameraAtIt) {
    Camera()->SetCamera(kCT_2d);
    Camera()->SetLoc(vec3f(3, 4, 12));
    Camera()->SetCamera(kCT_3d);
    Camera()->SetLoc(vec3f(1, 1, 1));
    m_Log.clear();

    // The aim is target less camera: (3, 4, 12) - (1, 1, 1) = (2, 3, 11), made unit length.
    // Setting the mode aims at once, without waiting for an update.
    Camera()->SetTrackMode(kTM_Camera2d);
    EXPECT_EQ(m_Log, Strings{"camera 0"});
    EXPECT_TRUE(Near(Forward3d(), Norm(vec3f(2, 3, 11))));
    // A direction alone leaves the roll open. A level side axis and an up axis with positive z
    // settle it.
    const mat3f frame(Camera()->GetDir());
    EXPECT_NEAR(frame.Row(1).z, 0.0f, 1e-5f);  // the side axis stays level
    EXPECT_GT(frame.Row(2).z, 0.0f);

    // Tracking tells the sinks, and so does the setter itself.
    m_Log.clear();
    // Moving the 3D camera aims it again: the difference is now (2, 3, 10).
    Camera()->SetLoc(vec3f(1, 1, 2));
    EXPECT_EQ(m_Log, (Strings{"camera 0", "camera 0"}));
    EXPECT_TRUE(Near(Forward3d(), Norm(vec3f(2, 3, 10))));
}

// With camera and target in one place there is no direction to aim along. The exact comparisons
// show that the angles were left alone, not computed again to nearly the same values.
TEST_F(GeomViewTest, TargetWithinToleranceLeavesTheOrientationButTellsTheSinks) {
    Camera()->SetLoc(vec3f(2, 2, 2));
    Camera()->SetDir(ang3f(0.1f, 0.2f, 0.3f));
    Camera()->SyncLock(1);
    Camera()->SyncLock(0);  // the 2D camera now stands where the 3D one does
    m_Log.clear();
    Camera()->SetTrackMode(kTM_Camera2d);
    EXPECT_EQ(m_Log, Strings{"camera 0"});
    EXPECT_EQ(Camera()->GetDir().tx, 0.1f);
    EXPECT_EQ(Camera()->GetDir().ty, 0.2f);
    EXPECT_EQ(Camera()->GetDir().tz, 0.3f);
}

// The 2D camera stands off at (0, 5, 0), so working tracking would have turned the heading away
// from 0. Neither setting the mode nor Update may aim or tell the sinks.
TEST_F(GeomViewTest, NoTrackingWhileLocked) {
    Camera()->SetCamera(kCT_2d);
    Camera()->SetLoc(vec3f(0, 5, 0));
    Camera()->SetCamera(kCT_3d);
    Camera()->SyncLock(1);
    m_Log.clear();
    Camera()->SetTrackMode(kTM_Camera2d);
    Camera()->Update();
    EXPECT_TRUE(m_Log.empty());
    EXPECT_EQ(Camera()->GetDir().tz, 0.0f);
}

// Tracking must be on and the camera connected by Init before the brush moves, or no notice leads
// to an aim. Making the brush moves it as well, so the log is cleared afterwards.
TEST_F(GeomViewTest, OnlyAnExactGeometryChangeRetracks) {
    Camera()->SetTrackMode(kTM_Camera2d);
    Camera()->Init();
    cTestBrush* brush = NewBrushAt(vec3f(0, 0, 0));
    m_Log.clear();
    // The brush's pair kBM_PreGeometry, kBM_Geometry reaches the camera as a
    // world sink; only the second re-aims it.
    brush->SetPosition(vec3f(1, 0, 0));
    EXPECT_EQ(m_Log, Strings{"camera 0"});

    m_Log.clear();
    cAutoIPtr<IEditorWRSink> sink(QueryInterfacePtr<IEditorWRSink>(Camera(), IID_IEditorWRSink));
    // The geometry bit together with another one is ignored: the bits are compared as a whole
    // value, not masked.
    sink->OnBrushEdit(brush, kBM_Geometry | kBM_Material);
    EXPECT_TRUE(m_Log.empty());
}

// The selection tracker's cases without a target: the 3D camera keeps its
// orientation and the sinks are told all the same.
enum eNoTarget { kNoEditorApp, kNoCursor, kNoSelection };

class GeomViewNoTargetTest : public GeomViewTest, public ::testing::WithParamInterface<eNoTarget> {
protected:
    // The callback captures the fixture and must run before the application object is initialised,
    // since members are registered then. For kNoEditorApp it stays empty and no editor application
    // exists.
    cCobristWorld::sOptions WorldOptions() override {
        cCobristWorld::sOptions options;
        if (GetParam() != kNoEditorApp)
            options.extraMembers = [this] {
                m_pApp = new cFakeEditorApp;
                m_pApp->AddRef();  // kept for the test; the application object holds one more
                AppRegisterMember(m_pApp, "Editor App", 0x8000);
            };
        return options;
    }
    // The view and the world are taken down first; the test's own reference keeps the fake
    // application alive until then. It is null in the kNoEditorApp case.
    void TearDown() override {
        GeomViewTest::TearDown();
        if (m_pApp != nullptr)
            m_pApp->Release();
    }
    cFakeEditorApp* m_pApp = nullptr;
};

TEST_P(GeomViewNoTargetTest, KeepsTheOrientationAndTellsTheSinks) {
    // For kNoCursor the application is left without a cursor; here it gets one whose selection is
    // null, so the search for a target ends one step later.
    if (GetParam() == kNoSelection) {
        cFakeCursor* cursor = new cFakeCursor(nullptr);
        m_pApp->SetCursor(cursor);
        // The application took its own reference in SetCursor, so the test's can go at once.
        cursor->Release();
    }
    Camera()->SetDir(ang3f(0.1f, 0.2f, 0.3f));
    m_Log.clear();
    Camera()->SetTrackMode(kTM_Selection);
    EXPECT_EQ(m_Log, Strings{"camera 0"});
    // Compared exactly, so an aim that was computed again would be noticed.
    EXPECT_EQ(Camera()->GetDir().tz, 0.3f);
}

INSTANTIATE_TEST_SUITE_P(Cases, GeomViewNoTargetTest, ::testing::Values(kNoEditorApp, kNoCursor, kNoSelection));

// The application is registered in each test of this fixture, so TearDown releases it without a
// null check.
class GeomViewSelectionTest : public GeomViewTest {
protected:
    cCobristWorld::sOptions WorldOptions() override {
        cCobristWorld::sOptions options;
        options.extraMembers = [this] {
            m_pApp = new cFakeEditorApp;
            m_pApp->AddRef();
            AppRegisterMember(m_pApp, "Editor App", 0x8000);
        };
        return options;
    }
    void TearDown() override {
        GeomViewTest::TearDown();
        m_pApp->Release();
    }
    cFakeEditorApp* m_pApp = nullptr;
};

// The camera is at the origin, so it aims at the mean of the two positions: (4, 0, 1) and (0, 4,
// 1) give (2, 2, 1).
TEST_F(GeomViewSelectionTest, TrackingTheSelectionAimsAtItsCentre) {
    cAutoIPtr<IBrushSet> selection(WR()->CreateBrushSet());
    selection->AddBrush(NewBrushAt(vec3f(4, 0, 1)));
    selection->AddBrush(NewBrushAt(vec3f(0, 4, 1)));
    cFakeCursor* cursor = new cFakeCursor(selection);
    m_pApp->SetCursor(cursor);
    cursor->Release();

    Camera()->SetTrackMode(kTM_Selection);
    EXPECT_TRUE(Near(Forward3d(), Norm(vec3f(2, 2, 1))));

    // A geometry change of a selected brush re-aims the camera.
    Camera()->Init();
    // This is the second brush made above. Its new place moves the centre to (2, 2, 3), and the
    // aim follows through the world's notice alone.
    m_Brushes[1]->SetPosition(vec3f(0, 4, 5));
    EXPECT_TRUE(Near(Forward3d(), Norm(vec3f(2, 2, 3))));
}

// `flags` are the bits handed to SetDrawFlag, `on` says whether they are set or cleared, and
// `start` and `expected` are the whole flag word before and after.
struct sDrawFlagCase {
    int32_t start;
    int32_t flags;
    int32_t on;
    int32_t expected;
};

class GeomViewDrawFlagTest : public GeomViewTest, public ::testing::WithParamInterface<sDrawFlagCase> {};

// After a call exactly one of the bits 1 and 2 is set. Setting 2 on a start of 1 gives 2, and
// clearing 1 gives 2 as well. When both are passed, bit 1 decides: setting 3 gives 1, clearing 3
// gives 2. Other bits are independent, so 1 with 4 set is 5.
TEST_P(GeomViewDrawFlagTest, KeepsTheLowBitsComplementary) {
    const sDrawFlagCase& c = GetParam();
    // Written straight to the field, which allows a start of 0 with neither bit set and leaves the
    // log empty.
    m_pView->m_DrawFlags = c.start;
    EXPECT_EQ(Options()->SetDrawFlag(c.flags, c.on), S_OK);
    EXPECT_EQ(Options()->GetDrawFlags(), c.expected);
    EXPECT_EQ(m_Log, Strings{"draw"});
}

INSTANTIATE_TEST_SUITE_P(Flags, GeomViewDrawFlagTest,
                         ::testing::Values(sDrawFlagCase{1, 2, 1, 2}, sDrawFlagCase{1, 1, 0, 2},
                                           sDrawFlagCase{1, 4, 1, 5}, sDrawFlagCase{0, 3, 1, 1},
                                           sDrawFlagCase{1, 3, 0, 2}, sDrawFlagCase{5, 4, 0, 1}));

// Values are stored as given, without a range check: a zoom of -5 and a grid of 0 come back
// unchanged.
TEST_F(GeomViewTest, OptionSettersStoreTheValueAndTellOnlyTheirSink) {
    Options()->SetZoom(-5.0f);
    Options()->SetGridSize(0.0f);
    Options()->SetSnapSize(2.0f);
    EXPECT_EQ(Options()->GetZoom(), -5.0f);
    EXPECT_EQ(Options()->GetGridSize(), 0.0f);
    EXPECT_EQ(Options()->GetSnapSize(), 2.0f);
    EXPECT_EQ(m_Log, (Strings{"zoom", "grid", "snap"}));

    m_Log.clear();
    // Snapping is switched off by a snap size of 0, and the sinks hear of it as an ordinary size
    // change. The earlier size of 2 is no longer what GetSnapSize returns.
    Options()->DisableSnap();
    EXPECT_EQ(Options()->GetSnapSize(), 0.0f);
    EXPECT_EQ(m_Log, Strings{"snap"});
}

}  // namespace
