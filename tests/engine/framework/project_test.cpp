/*
 * Checks that the project manager loads a project only from an existing file and names save files
 * by number. Each test gets a new application object and a scratch directory, which is removed
 * after the application object is destroyed.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "framework/create.h"
#include "framework/project.h"
#include "quillon/appobj.h"

namespace {

class cProjectManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppObjCreate();
        FrameworkCreateObjects();
        m_pProjects = AppGetObj<IProjectManager>(IID_IProjectManager);
        ASSERT_NE(m_pProjects, nullptr);
        // The process id keeps test processes running at the same time out of each other's
        // directory.
        m_Dir = std::filesystem::temp_directory_path() / ("vrk_project_test_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_Dir);
    }
    void TearDown() override {
        m_pProjects->Release();
        AppObjDestroy();
        std::filesystem::remove_all(m_Dir);
    }

    IProjectManager* m_pProjects = nullptr;
    std::filesystem::path m_Dir;
};

TEST_F(cProjectManagerTest, AProjectLoadsWhenItExistsAsAFile) {
    const std::string file = (m_Dir / "world.prj").string();
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // LoadProject looks for it.
    std::ofstream(file) << "project\n";

    EXPECT_EQ(m_pProjects->LoadProject(cFileSpec(file.c_str())), S_OK);
    EXPECT_LT(m_pProjects->LoadProject(cFileSpec((m_Dir / "missing.prj").string().c_str())), 0);
    EXPECT_LT(m_pProjects->LoadProject(cFileSpec(m_Dir.string().c_str())), 0);
    EXPECT_LT(m_pProjects->LoadProject(cFileSpec("")), 0);
}

TEST_F(cProjectManagerTest, SaveFilesAreNamedAfterTheirID) {
    ISaveFileNamer* namer = m_pProjects->GetSaveFileNamer();
    ASSERT_NE(namer, nullptr);
    cFileSpec file;
    // The same file spec is reused below, so each call must replace the earlier name.
    EXPECT_EQ(namer->GetFileSpec(7, &file), S_OK);
    EXPECT_STREQ(file.GetName(), "save7.sav");
    EXPECT_EQ(namer->GetFileSpec(0, &file), S_OK);
    EXPECT_STREQ(file.GetName(), "save0.sav");
    EXPECT_EQ(namer->GetFileSpec(1, nullptr), E_FAIL);
    namer->Release();
}

}  // namespace
