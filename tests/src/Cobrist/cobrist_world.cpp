#include "cobrist_world.h"

#include "Cobrist/cobrist.h"
#include "cobrist_testbrush.h"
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
    delete m_pWorld;
    m_pWorld = nullptr;
    EXPECT_EQ(cTestBrush::gm_Live, 0) << "a test brush outlived its world";
}
