/*
 * Builds a complete application object around the world representation for each test and takes it
 * down afterwards. Members are created first, then initialised together, and termination comes
 * before destruction. The fixture's helpers look brushes up through the running world.
 */
#include "cobrist_world.h"

#include "Cobrist/cobrist.h"
#include "cobrist_testbrush.h"
#include "comtools/apis/ipointer.h"
#include "editor/editconfig.h"
#include "editor/undo.h"
#include "framework/persist.h"
#include "object/objsys.h"
#include "qmx/conwr.h"
#include "quillon/appobj.h"
#include "renderer/rendworld.h"

cCobristWorld::cCobristWorld(const sOptions& options) {
    AppObjCreate();
    if (options.undoManager)
        UndoManagerCreate();
    EditConfigCreate();
    PersistClientManagerCreate();
    RendWorldManagerCreate();
    ObjectSystemCreate();
    ConWRCreate();
    // Runs before AppObjInit, so members registered here are initialised with the rest.
    if (options.extraMembers)
        options.extraMembers();
    CobristCreateObjects();
    AppObjInit();
    // The application object keeps the world representation alive; the
    // pointer is borrowed.
    m_pEditorWR = AppGetObj<IEditorWR>(IID_IEditorWR);
    if (m_pEditorWR != nullptr)
        m_pEditorWR->Release();
}

cCobristWorld::~cCobristWorld() {
    AppObjTerm();
    AppObjDestroy();
}

void CobristWorldTest::SetUp() {
    m_pWorld = new cCobristWorld(WorldOptions());
    ASSERT_NE(m_pWorld->WR(), nullptr);
}

void CobristWorldTest::TearDown() {
    // The world must go first, since references it holds would keep test brushes counted as live.
    delete m_pWorld;
    m_pWorld = nullptr;
    EXPECT_EQ(cTestBrush::gm_Live, 0) << "a test brush outlived its world";
}

// Compares pointers, so another brush under the same ID does not count. The caller needs a valid
// brush, as its ID is read here.
bool CobristWorldTest::Alive(IEditBrush* brush) const {
    cAutoIPtr<IEditBrush> found(WR()->GetBrush(brush->GetID(), nullptr));
    return found == brush;
}

// Looks at space 0 only; the iterator does the filtering by flags.
int CobristWorldTest::CountWithFlags(int32_t flags) const {
    int n = 0;
    cAutoIPtr<IEditBrushIter> iter(Space(0)->CreateIter(-1, flags, 0));
    for (; !iter->Done(); iter->Next())
        ++n;
    return n;
}
