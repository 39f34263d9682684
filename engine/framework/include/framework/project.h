// The project manager: loads projects and names the save files.
#pragma once

#include <cstdint>

#include "quillon/iids.h"
#include "quillon/str.h"
#include "quillon/types.h"

struct ISaveFileNamer : IUnknown {
    // The file of the save with that ID: "save<id>.sav" in the current folder.
    virtual HRESULT GetFileSpec(int32_t saveFileID, cFileSpec* file) = 0;
};

struct IProjectManager : IUnknown {
    // 0 when the project exists as a file, else a negative result.
    virtual HRESULT LoadProject(const cFileSpec& project) = 0;
    // With a reference.
    virtual ISaveFileNamer* GetSaveFileNamer() = 0;
};
