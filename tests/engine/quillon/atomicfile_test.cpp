// Atomic file replacement: the new contents appear whole or not at all.
#include "quillon/atomicfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Each test works in a folder of its own, so the number of entries in it shows whether a write
// left a temporary file behind.
class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps concurrent runs apart and the test name keeps the tests of one run
        // apart.
        m_Folder =
            std::filesystem::temp_directory_path() / ("quillon-atomic-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_Folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_Folder); }

    // Reads in binary so that the comparison is byte for byte. A file that cannot be opened also
    // reads as an empty string.
    static std::string Contents(const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    static HRESULT Write(const std::filesystem::path& path, const std::string& text, std::string* why = nullptr) {
        return WriteFileAtomically(cFileSpec(path.string().c_str()), text.data(), text.size(), why);
    }
    // Counts the direct entries only, subfolders included; a default-constructed iterator marks
    // the end.
    size_t Entries() const {
        return static_cast<size_t>(
            std::distance(std::filesystem::directory_iterator(m_Folder), std::filesystem::directory_iterator()));
    }

    std::filesystem::path m_Folder;
};

TEST_F(AtomicFileTest, ReplacesTheContentsAndKeepsThePermissions) {
    const auto path = m_Folder / "level.wld";
    // The unnamed stream closes at the end of the statement, so the file is complete before its
    // mode changes. The old contents are longer than the new ones, so a leftover tail would show.
    std::ofstream(path, std::ios::binary) << std::string(5000, 'o');
    ::chmod(path.c_str(), 0640);

    EXPECT_EQ(Write(path, "new"), S_OK);
    EXPECT_EQ(Contents(path), "new");
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits of st_mode and keeps the permission bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(Entries(), 1u) << "no temporary file is left";

    EXPECT_EQ(Write(path, ""), S_OK);
    EXPECT_EQ(Contents(path), "");
}

TEST_F(AtomicFileTest, ANewFileGetsTheUmasksPermissions) {
    const auto path = m_Folder / "new.wld";
    // With this mask a mode of 0666 becomes 0640. The umask belongs to the whole process, so it is
    // put back right after the write.
    const mode_t mask = ::umask(0027);
    EXPECT_EQ(Write(path, "abc"), S_OK);
    ::umask(mask);
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(Contents(path), "abc");
}

TEST_F(AtomicFileTest, FailuresLeaveWhatWasThereAndSayWhy) {
    const auto folderTarget = m_Folder / "a-folder";
    std::filesystem::create_directories(folderTarget);
    std::string why;
    EXPECT_LT(Write(folderTarget, "x", &why), 0);
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(std::filesystem::is_directory(folderTarget));

    why.clear();
    // The parent folder does not exist, so the reason has to name the temporary file.
    EXPECT_LT(Write(m_Folder / "missing" / "file.wld", "x", &why), 0);
    EXPECT_NE(why.find("temporary"), std::string::npos) << why;
    EXPECT_LT(WriteFileAtomically(cFileSpec(), "x", 1, nullptr), 0);
    // The one entry is a-folder itself: no temporary file remains and the absent parent was not
    // created.
    EXPECT_EQ(Entries(), 1u);
}

// Contents written through a stream over the temporary file, blocks with
// their lengths written back included, replace the file whole; a writer
// that answers false leaves the file as it was and no temporary behind.
TEST_F(AtomicFileTest, ContentsWrittenThroughAStreamReplaceTheFileOnlyWhenWhole) {
    const auto path = m_Folder / "level.wld";
    std::ofstream(path, std::ios::binary) << "old";
    const cFileSpec file(path.string().c_str());
    std::string why;
    EXPECT_EQ(WriteFileAtomically(
                  file,
                  [](INxStream* stream) {
                      sVersionNum version{1, 2};
                      bool ok = SUCCEEDED(stream->OpenBlock("Tag", &version));
                      // The first failed write turns ok false, which skips the remaining writes
                      // and makes the writer answer false.
                      for (int32_t i = 0; i < 30000; ++i)
                          ok = ok && NxWriteInt32(stream, i);
                      return ok && SUCCEEDED(stream->CloseBlock());
                  },
                  &why),
              S_OK)
        << why;
    EXPECT_EQ(Entries(), 1u);
    {
        INxStream* in = CreateNxStreamFromFile(file, "rb");
        ASSERT_NE(in, nullptr);
        sVersionNum version{0, 0};
        EXPECT_EQ(in->OpenBlock("Tag", &version), S_OK);
        EXPECT_EQ(version.minor, 2u);
        int32_t value = -1, last = -1;
        // The read that fails ends the loop, so last keeps the final value read, 29999 for a whole
        // block.
        while (NxReadInt32(in, &value))
            last = value;
        EXPECT_EQ(last, 29999);
        in->Release();
    }
    const std::string whole = Contents(path);
    // 30000 integers of 4 bytes make 120000, and the block's framing adds 44, giving 120044 bytes.
    EXPECT_EQ(whole.size(), 44u + 4u * 30000u);

    EXPECT_LT(WriteFileAtomically(
                  file,
                  [](INxStream* stream) {
                      // Something is written first, so there is a partial file to discard when the
                      // writer answers false.
                      NxWriteInt32(stream, 7);
                      return false;
                  },
                  &why),
              0);
    EXPECT_EQ(why, "writing failed");
    EXPECT_EQ(Contents(path), whole);
    EXPECT_EQ(Entries(), 1u);
}

}  // namespace
