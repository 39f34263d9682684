// A folder of its own under the temporary folder, for one test: made with a
// name no other test or process uses, and removed with everything in it when
// the object goes.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

class cTestFolder {
public:
    explicit cTestFolder(const std::string& prefix) {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "cannot make a test folder from " << pattern;
        else
            m_Path = pattern;
    }
    ~cTestFolder() {
        std::error_code ignored;
        if (!m_Path.empty())
            std::filesystem::remove_all(m_Path, ignored);
    }
    cTestFolder(const cTestFolder&) = delete;
    cTestFolder& operator=(const cTestFolder&) = delete;

    const std::filesystem::path& Path() const { return m_Path; }

private:
    std::filesystem::path m_Path;
};
