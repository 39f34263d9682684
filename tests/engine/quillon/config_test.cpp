/*
 * Checks the global configuration object, which collects keys with optional text values from
 * files, the command line and direct calls. ConfigCreate makes the object and reads a first file,
 * further sources are then laid over it, and the tests read the outcome back as presence, text or
 * integer. Because the object is shared by the whole process, the fixture destroys it before and
 * after each test, and a test must create it before using the reading helper. Input files are
 * written into a folder belonging to the fixture.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "quillon/config.h"
#include "quillon/critmsg.h"
#include "quillon/log.h"
#include "test_folder.h"

namespace {

namespace fs = std::filesystem;

class ConfigTest : public ::testing::Test {
protected:
    // An object left by earlier code in the process would make ConfigCreate return S_FALSE and
    // keep its old keys.
    void SetUp() override { ConfigDestroy(); }
    void TearDown() override { ConfigDestroy(); }

    std::string Write(const char* name, const std::string& text) {
        const fs::path path = m_Dir / name;
        // The unnamed stream closes at the end of this statement, so the file is complete before a
        // caller reads it. Binary mode keeps line ends such as "\r\n" as written.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    static cFileSpec Spec(const std::string& path) { return cFileSpec(path.c_str()); }

    static std::string String(const char* key) {
        char buffer[256] = "untouched";
        if (!g_pConfig->GetString(key, buffer, sizeof(buffer)))
            return "<none>";
        return buffer;
    }

    // Must stay above m_Dir, which is initialised from it; members are built in order of
    // declaration.
    cTestFolder m_Folder{"config_test"};
    const fs::path m_Dir = m_Folder.Path();
};

TEST_F(ConfigTest, FileLinesGiveKeysWithTrimmedValues) {
    // The first word of a line is the key and the rest is the value. Blanks around the value and
    // the carriage return go, blanks inside it stay. Comment marks also count after leading
    // blanks.
    const std::string file = Write("state.cfg",
                                   "; a comment\n"
                                   "# another comment\n"
                                   "\n"
                                   "   \t\n"
                                   "editor\n"
                                   "  mud   My Project Name  \r\n"
                                   "zentor\t3\n"
                                   "  ;indented comment\n");
    ASSERT_EQ(ConfigCreate(Spec(file)), S_OK);
    ASSERT_NE(g_pConfig, nullptr);
    EXPECT_TRUE(g_pConfig->IsSet("editor"));
    EXPECT_EQ(String("editor"), "");
    EXPECT_EQ(String("mud"), "My Project Name");
    int value = 0;
    EXPECT_TRUE(g_pConfig->GetInt("zentor", &value));
    EXPECT_EQ(value, 3);
    EXPECT_FALSE(g_pConfig->IsSet(";"));
    EXPECT_FALSE(g_pConfig->IsSet(";indented"));
    EXPECT_FALSE(g_pConfig->IsSet("#"));
    // This key would appear if the semicolon were skipped but the comment behind it were still
    // read.
    EXPECT_FALSE(g_pConfig->IsSet("a"));
}

TEST_F(ConfigTest, LaterSourcesOverrideEarlierOnes) {
    const std::string state = Write("state.cfg", "join first\nmud one\nkeep 1\n");
    const std::string user = Write("user.cfg", "join second\nmud\n");
    ASSERT_EQ(ConfigCreate(Spec(state)), S_OK);
    EXPECT_EQ(g_pConfig->ReadFile(Spec(user)), S_OK);
    EXPECT_EQ(g_pConfig->EndFiles(), S_OK);
    char arg0[] = "join=ignored";
    char arg1[] = "join=third";
    char* argv[] = {arg0, arg1, nullptr};
    EXPECT_EQ(g_pConfig->SetCommandLine(2, argv), S_OK);

    EXPECT_EQ(String("join"), "third");
    EXPECT_EQ(String("mud"), "");  // a key without value overrides the value
    // Named in the first file alone, so reading the second one adds to the keys and does not
    // replace the whole set.
    EXPECT_EQ(String("keep"), "1");
    EXPECT_EQ(g_pConfig->Finish(), S_OK);
    EXPECT_EQ(String("join"), "third");
}

TEST_F(ConfigTest, MissingFileIsSkippedSilently) {
    cCritMsgCapture critical;
    cConsoleCapture console;
    const std::string missing = (m_Dir / "no-such.cfg").string();
    EXPECT_EQ(ConfigCreate(Spec(missing)), S_OK);
    ASSERT_NE(g_pConfig, nullptr);
    // A missing file gives S_FALSE here but S_OK from ConfigCreate above, and neither call prints
    // or raises a message.
    EXPECT_EQ(g_pConfig->ReadFile(Spec(missing)), S_FALSE);
    EXPECT_FALSE(g_pConfig->IsSet("no-such.cfg"));
    EXPECT_EQ(critical.Count(), 0u);
    EXPECT_EQ(console.Text(), "");
}

// A source that is no regular file is refused without being read: a device
// such as /dev/zero would hand out data without end and a named pipe would
// block at open. What was read before stays.
struct sSourceCase {
    const char* name;
    // The cases below use lambdas without captures, which convert to this plain function pointer.
    void (*make)(const fs::path& path);
};

class ConfigSourceTest : public ConfigTest, public ::testing::WithParamInterface<sSourceCase> {};

TEST_P(ConfigSourceTest, ANonRegularSourceIsRefusedUnread) {
    const fs::path source = m_Dir / "user.cfg";
    GetParam().make(source);
    // Reads a regular file first, so there is a key that has to survive the refusal.
    ASSERT_EQ(ConfigCreate(Spec(Write("state.cfg", "keep 1\n"))), S_OK);

    EXPECT_EQ(g_pConfig->ReadFile(Spec(source.string())), E_FAIL);
    EXPECT_EQ(String("keep"), "1");

    ConfigDestroy();
    EXPECT_EQ(ConfigCreate(Spec(source.string())), E_FAIL);
    // The object exists even though its first file was refused, so callers can still use it after
    // the failure.
    EXPECT_NE(g_pConfig, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ConfigSourceTest,
    ::testing::Values(sSourceCase{"NamedPipe",
                                  [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
                      sSourceCase{"LinkToDevZero", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }},
                      sSourceCase{"Folder", [](const fs::path& path) { fs::create_directory(path); }}),
    [](const ::testing::TestParamInfo<sSourceCase>& info) { return std::string(info.param.name); });

// Together with the link to /dev/zero this shows that the link's target decides, not the link
// itself.
TEST_F(ConfigTest, ALinkToARegularFileIsRead) {
    const fs::path link = m_Dir / "user.cfg";
    fs::create_symlink(Write("real.cfg", "zentor 2\n"), link);
    ASSERT_EQ(ConfigCreate(Spec(link.string())), S_OK);
    EXPECT_EQ(String("zentor"), "2");
}

TEST_F(ConfigTest, CommandLineTokensAreKeysOrKeyValuePairsAfterTheProgramName) {
    ASSERT_EQ(ConfigCreate(Spec((m_Dir / "none.cfg").string())), S_OK);
    char a0[] = "";
    char a1[] = "editor";
    // A token is split at its first equals sign, so colons are ordinary text and "expr=a=b" gives
    // the value "a=b".
    char a2[] = "join=10.0.0.1:5000";
    char a3[] = "mud=";
    // An empty key is dropped without making the call fail.
    char a4[] = "=orphan";
    char a5[] = "expr=a=b";
    char* argv[] = {a0, a1, a2, a3, a4, a5, nullptr};
    ASSERT_EQ(g_pConfig->SetCommandLine(6, argv), S_OK);
    EXPECT_EQ(String("editor"), "");
    EXPECT_EQ(String("join"), "10.0.0.1:5000");
    EXPECT_EQ(String("mud"), "");
    EXPECT_EQ(String("expr"), "a=b");
    EXPECT_FALSE(g_pConfig->IsSet(""));
    EXPECT_FALSE(g_pConfig->IsSet("orphan"));
}

TEST_F(ConfigTest, KeysIgnoreCase) {
    ASSERT_EQ(ConfigCreate(Spec(Write("state.cfg", "NoSplash\nZentor 2\n"))), S_OK);
    char a0[] = "";
    char a1[] = "JOIN=Host";
    // This array has no closing null, so the count of 2 has to be enough to end the reading.
    char* argv[] = {a0, a1};
    g_pConfig->SetCommandLine(2, argv);
    EXPECT_TRUE(g_pConfig->IsSet("nosplash"));
    EXPECT_TRUE(g_pConfig->IsSet("NOSPLASH"));
    int value = 0;
    EXPECT_TRUE(g_pConfig->GetInt("zENTOR", &value));
    EXPECT_EQ(value, 2);
    EXPECT_EQ(String("join"), "Host");  // the value keeps its case
    // Different case still means the same key, so this replaces the 2 read from the file.
    g_pConfig->Set("zentor", "5");
    EXPECT_TRUE(g_pConfig->GetInt("Zentor", &value));
    EXPECT_EQ(value, 5);
}

struct sIntCase {
    const char* value;  // NULL: key without value
    bool delivers;
    // Looked at only when delivers is true; the refused cases merely fill it with 0.
    int expected;
};

class ConfigIntTest : public ConfigTest, public ::testing::WithParamInterface<sIntCase> {};

TEST_P(ConfigIntTest, OnlyWholeDecimalIntegersAreDelivered) {
    const sIntCase& c = GetParam();
    ASSERT_EQ(ConfigCreate(Spec((m_Dir / "none.cfg").string())), S_OK);
    ASSERT_EQ(g_pConfig->Set("zentor", c.value), S_OK);
    // This start value is not among the expected ones, so it shows whether a refused value left
    // the output alone.
    int value = -12345;
    EXPECT_EQ(g_pConfig->GetInt("zentor", &value) != 0, c.delivers);
    EXPECT_EQ(value, c.delivers ? c.expected : -12345);
}

// The limits of int are accepted and 2147483648, one above the maximum, is refused instead of
// wrapped or clamped. Text with anything left after the digits is refused whole, so "12abc" does
// not deliver 12 and "0x10" does not deliver 0.
INSTANTIATE_TEST_SUITE_P(Values, ConfigIntTest,
                         ::testing::Values(sIntCase{"12", true, 12}, sIntCase{"-7", true, -7}, sIntCase{"+3", true, 3},
                                           sIntCase{"0", true, 0}, sIntCase{"2147483647", true, INT_MAX},
                                           sIntCase{"-2147483648", true, INT_MIN}, sIntCase{"2147483648", false, 0},
                                           sIntCase{"99999999999", false, 0}, sIntCase{"12abc", false, 0},
                                           sIntCase{"1.5", false, 0}, sIntCase{"0x10", false, 0},
                                           sIntCase{"", false, 0}, sIntCase{"-", false, 0},
                                           sIntCase{nullptr, false, 0}));

TEST_F(ConfigTest, MissingKeyDeliversNothingAndLeavesOutputsAlone) {
    ASSERT_EQ(ConfigCreate(Spec((m_Dir / "none.cfg").string())), S_OK);
    int value = 1;
    EXPECT_FALSE(g_pConfig->GetInt("zentor", &value));
    EXPECT_EQ(value, 1);
    char buffer[8] = "keep";
    EXPECT_FALSE(g_pConfig->GetString("mud", buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "keep");
    EXPECT_FALSE(g_pConfig->IsSet("mud"));
    EXPECT_FALSE(g_pConfig->IsSet(nullptr));
}

TEST_F(ConfigTest, StringIsCutToFitTheBuffer) {
    ASSERT_EQ(ConfigCreate(Spec(Write("state.cfg", "mud abcdef\n"))), S_OK);
    char buffer[8];
    std::memset(buffer, 'x', sizeof(buffer));
    // The size includes the terminator: 4 leaves room for "abc", and the byte at index 4 must keep
    // its 'x'.
    EXPECT_TRUE(g_pConfig->GetString("mud", buffer, 4));
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(buffer[4], 'x');
    // One byte holds just the terminator, and the call still reports success because the key
    // exists. With size 0 not even that fits, so the next call reports failure.
    EXPECT_TRUE(g_pConfig->GetString("mud", buffer, 1));
    EXPECT_STREQ(buffer, "");
    EXPECT_FALSE(g_pConfig->GetString("mud", buffer, 0));
    EXPECT_FALSE(g_pConfig->GetString("mud", nullptr, 8));
}

TEST_F(ConfigTest, FileNameIsOpenedRelativeToTheCurrentFolderAsGiven) {
    Write("state.cfg", "editor\n");
    // The file is really called $HOME. Its key arrives only if the name is opened without
    // expanding it as a variable.
    Write("$HOME", "mud literal\n");
    const fs::path before = fs::current_path();
    // The current folder belongs to the whole process, so it is put back before the expectations
    // run.
    fs::current_path(m_Dir);
    ConfigCreate(cFileSpec("state.cfg"));
    g_pConfig->ReadFile(cFileSpec("$HOME"));
    g_pConfig->ReadFile(cFileSpec("*.cfg"));
    fs::current_path(before);
    EXPECT_TRUE(g_pConfig->IsSet("editor"));
    EXPECT_EQ(String("mud"), "literal");
}

TEST_F(ConfigTest, SecondCreateKeepsTheObjectAndReadsTheFile) {
    ASSERT_EQ(ConfigCreate(Spec(Write("a.cfg", "first\n"))), S_OK);
    IConfig* config = g_pConfig;
    // S_FALSE tells the caller that the object already existed; the file is read into it all the
    // same.
    EXPECT_EQ(ConfigCreate(Spec(Write("b.cfg", "second\n"))), S_FALSE);
    EXPECT_EQ(g_pConfig, config);
    EXPECT_TRUE(g_pConfig->IsSet("first"));
    EXPECT_TRUE(g_pConfig->IsSet("second"));
}

TEST_F(ConfigTest, DestroyReleasesTheObjectOnce) {
    ASSERT_EQ(ConfigCreate(Spec((m_Dir / "none.cfg").string())), S_OK);
    // The additional reference keeps the object alive past ConfigDestroy. A final count of 0 then
    // proves that the two destroy calls together gave up exactly one reference.
    g_pConfig->AddRef();
    IConfig* config = g_pConfig;
    ConfigDestroy();
    EXPECT_EQ(g_pConfig, nullptr);
    ConfigDestroy();
    EXPECT_EQ(config->Release(), 0u);
}

TEST_F(ConfigTest, SetRejectsAnEmptyKey) {
    ASSERT_EQ(ConfigCreate(Spec((m_Dir / "none.cfg").string())), S_OK);
    EXPECT_EQ(g_pConfig->Set(nullptr, "x"), E_FAIL);
    // A key of blanks counts as empty, while a null value is allowed and sets a key without a
    // value.
    EXPECT_EQ(g_pConfig->Set("  ", "x"), E_FAIL);
    EXPECT_EQ(g_pConfig->Set("nosplash", nullptr), S_OK);
    EXPECT_TRUE(g_pConfig->IsSet("nosplash"));
}

}  // namespace
