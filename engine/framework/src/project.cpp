// The project manager: a project is a file; loading one only checks that it
// exists. Save files are named after their ID in the current folder.
#include <cstdio>
#include <filesystem>
#include <string>

#include "comtools/apis/aggmember.h"
#include "framework/create.h"
#include "framework/persist.h"
#include "framework/project.h"
#include "quillon/appmember.h"
#include "quillon/creationtrace.h"

namespace {

class cSaveFileNamer final : public cCTSAO1<ISaveFileNamer, &IID_ISaveFileNamer> {
public:
    HRESULT GetFileSpec(int32_t saveFileID, cFileSpec* file) override {
        if (!file)
            return E_FAIL;
        file->SetName(("save" + std::to_string(saveFileID) + ".sav").c_str());
        return S_OK;
    }
};

class cProjectManager final : public cCTCM1<IProjectManager, &IID_IProjectManager> {
public:
    ~cProjectManager() override { m_pNamer->Release(); }

    HRESULT LoadProject(const cFileSpec& project) override {
        std::error_code error;
        return std::filesystem::is_regular_file(project.GetName(), error) ? S_OK : E_FAIL;
    }

    ISaveFileNamer* GetSaveFileNamer() override {
        m_pNamer->AddRef();
        return m_pNamer;
    }

private:
    cSaveFileNamer* m_pNamer = new cSaveFileNamer;
};

}  // namespace

HRESULT FrameworkCreateObjects() {
    EngineNoteCreation("FrameworkCreateObjects");
    PersistClientManagerCreate();
    return AppRegisterMember(new cProjectManager, "Project Manager", 0x8000);
}
