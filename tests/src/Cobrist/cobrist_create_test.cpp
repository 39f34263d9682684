// The library's creation function and the world representation's life as a
// member of the application object.
#include <gtest/gtest.h>

#include "Cobrist/cobrist.h"
#include "Cobrist/ieditwr.h"
#include "Cobrist/iedspace.h"
#include "cobrist_testbrush.h"
#include "comtools/apis/ipointer.h"
#include "framework/persist.h"
#include "quillon/appobj.h"

namespace {

TEST(CobristCreate, CreatesTheWorldRepresentationWhichInitAndTermDrive) {
    ASSERT_EQ(AppObjCreate(), S_OK);
    PersistClientManagerCreate();
    EXPECT_EQ(_AppGetObj(IID_IEditorWR), nullptr);
    EXPECT_EQ(CobristCreateObjects(), S_OK);
    IEditorWR* wr = AppGetObj<IEditorWR>(IID_IEditorWR);
    ASSERT_NE(wr, nullptr);
    // The application object's reference and ours; the creation reference
    // was given back.
    EXPECT_EQ(RefCount(wr), 2u);
    EXPECT_EQ(wr->AccessEditSpace(0), nullptr);

    ASSERT_EQ(AppObjInit(), S_OK);
    ASSERT_NE(wr->AccessEditSpace(0), nullptr);
    EXPECT_EQ(wr->AccessEditSpace(0)->GetID(), 0);
    EXPECT_EQ(wr->AccessEditSpace(1), nullptr);
    {
        cAutoIPtr<IPersistClientManager> persist(AppGetObj<IPersistClientManager>(IID_IPersistClientManager));
        ASSERT_EQ(persist->GetNumClients(), 1);
        EXPECT_STREQ(persist->AccessClient(0)->GetName(), "Cobrist");
    }

    AppObjTerm();
    EXPECT_EQ(wr->AccessEditSpace(0), nullptr);
    wr->Release();
    AppObjDestroy();
    EXPECT_EQ(_AppGetObj(IID_IEditorWR), nullptr);
}

TEST(CobristCreate, WorksWithoutTheOptionalServices) {
    ASSERT_EQ(AppObjCreate(), S_OK);
    CobristCreateObjects();
    ASSERT_EQ(AppObjInit(), S_OK);
    cAutoIPtr<IEditorWR> wr(AppGetObj<IEditorWR>(IID_IEditorWR));
    ASSERT_NE(wr->AccessEditSpace(0), nullptr);
    // Without a renderer world manager a space has no renderer world.
    EXPECT_EQ(wr->AccessEditSpace(0)->AccessRendererWorld(), nullptr);
    cTestBrush* brush = CreateTestBrush(wr, 0);
    EXPECT_EQ(wr->DestroyBrush(brush), S_OK);
    brush->Release();
    wr->Release();
    wr = nullptr;
    AppObjTerm();
    AppObjDestroy();
}

TEST(CobristCreate, AnIteratorMayOutliveTheApplicationObject) {
    ASSERT_EQ(AppObjCreate(), S_OK);
    CobristCreateObjects();
    ASSERT_EQ(AppObjInit(), S_OK);
    IEditBrushIter* iter = nullptr;
    {
        cAutoIPtr<IEditorWR> wr(AppGetObj<IEditorWR>(IID_IEditorWR));
        iter = wr->AccessEditSpace(0)->CreateIter(-1, -1, 0);
    }
    AppObjTerm();
    AppObjDestroy();
    // The iterator still holds its space and the world representation, and
    // leaves both cleanly.
    EXPECT_TRUE(iter->Done());
    EXPECT_EQ(iter->Release(), 0u);
}

}  // namespace
