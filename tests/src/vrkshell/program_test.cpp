// The program vrk itself, run as a separate process in a folder of its own
// with a console script on its standard input.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "test_folder.h"

namespace {

using namespace std::string_literals;

// Each test hands Run a command line and a console script, and checks the sRun it gets back: the
// exit code and everything the process printed. Run is the one place where the process is started,
// and it waits for the end, so files the process should find must be written with Write
// beforehand. Has searches the output for a message, while Created and Contains work on the
// creation trace, which appears at log_level=0 and not by default. Almost every check streams the
// captured output, so a failure shows what the process said.
struct sRun {
    int exitCode;
    std::string output;  // standard output and the log (standard error)
};

class cProgramTest : public ::testing::Test {
protected:
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // process reads it. Binary mode and the string's own length let a NUL in the text reach the
    // file.
    void Write(const char* file, const std::string& text) { std::ofstream(m_Dir / file, std::ios::binary) << text; }

    // Runs vrk in the folder with the arguments and the script as its input.
    sRun Run(const std::string& args, const std::string& script) {
        Write("input.txt", script);
        // If the cd fails, && keeps vrk from running and the shell's failing status comes back
        // instead. 2>&1 sends standard error into the same pipe, so log lines and normal output
        // arrive in one string.
        const std::string command = "cd '" + m_Dir.string() + "' && '" VRK_PROGRAM "' " + args + " < input.txt 2>&1";
        sRun run{-1, ""};
        std::FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return run;
        char buffer[4096];
        size_t n;
        // Reads until the process closes its end; stopping earlier could leave it blocked on a
        // full pipe or ended by a failed write.
        while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            run.output.append(buffer, n);
        const int status = pclose(pipe);
        // -1 marks a run without a normal exit, the same value as when the pipe could not be
        // opened, so neither can pass for exit code 0.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    static bool Has(const sRun& run, const std::string& text) { return run.output.find(text) != std::string::npos; }

    // The names of the creation trace, in order.
    static std::vector<std::string> Created(const sRun& run) {
        std::vector<std::string> names;
        const std::string marker = "Creating ";
        // For "Creating GrCreate\n" at 0, the name starts at 9 and the newline is at 17, which
        // gives 8 characters. Without a newline the count becomes huge and substr stops at the end
        // of the output.
        for (size_t at = run.output.find(marker); at != std::string::npos; at = run.output.find(marker, at + 1)) {
            const size_t start = at + marker.size();
            names.push_back(run.output.substr(start, run.output.find('\n', start) - start));
        }
        return names;
    }

    static bool Contains(const std::vector<std::string>& names, const char* name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    // Must stay declared before m_Dir, which is initialised from it. It also removes the folder
    // when the test ends.
    cTestFolder m_Folder{"vrk_program_test"};
    const std::filesystem::path m_Dir = m_Folder.Path();
};

TEST_F(cProgramTest, ASessionEntersAndLeavesSimMode) {
    const sRun run = Run("", ":start_sim\n:stop_sim\n:quit\n");

    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Has(run, "Editor splash shown")) << run.output;
    const size_t entering = run.output.find("Entering Simple Sim Mode...");
    const size_t exiting = run.output.find("Exiting Simple Sim Mode...");
    // Both positions must be real before they are compared: npos is the largest size_t, so a
    // missing exit message would otherwise pass the order check.
    ASSERT_NE(entering, std::string::npos) << run.output;
    ASSERT_NE(exiting, std::string::npos) << run.output;
    EXPECT_LT(entering, exiting);
    EXPECT_TRUE(Created(run).empty()) << "the creation trace is verbose only";
}

TEST_F(cProgramTest, QuitEndsTheRunBeforeTheLinesAfterIt) {
    const sRun run = Run("", ":quit\n:start_sim\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_FALSE(Has(run, "Entering Simple Sim Mode...")) << run.output;
}

TEST_F(cProgramTest, AnEmptyInputEndsTheRun) {
    const sRun run = Run("", "");
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

TEST_F(cProgramTest, AnUnknownCommandIsReportedAndTheRunGoesOn) {
    // The script has no :quit, so this also expects the end of the input to finish the run with
    // code 0.
    const sRun run = Run("", ":no_such_command\nplain text\n:start_sim\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Has(run, "Unknown command: no_such_command")) << run.output;
    EXPECT_TRUE(Has(run, "Entering Simple Sim Mode...")) << run.output;
}

TEST_F(cProgramTest, TheVerboseLevelShowsEveryCreationInOrder) {
    const sRun run = Run("log_level=0", "");

    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The whole list is compared, so a missing, additional or moved creation fails the test.
    const std::vector<std::string> expected = {
        "ApplicationCreate",     "GrCreate",
        "WinGrCreate",           "CmdManagerCreate",
        "NetCreateObjects",      "SharedCacheCreate",
        "_Res2Create",           "SDescCreateAll",
        "SoundCreate",           "FrameworkCreateObjects",
        "LoopManagerCreate",     "AICreateObjects",
        "QmxCreateObjects",      "PlimkitCreateObjects",
        "NetGameCreateObjects",  "ObjectCreateObjects",
        "PhysCreateObjects",     "RendCreateObjects",
        "ScriptCreateObjects",   "OstrelCreateObjects",
        "SoundCreateObjects",    "WinUIToolsCreate",
        "AIEditorCreateObjects", "EditorCreateObjects",
        "DrovelCreateObjects",   "SoundActualCreate",
    };
    EXPECT_EQ(Created(run), expected) << run.output;
}

struct sModeRun {
    const char* name;
    const char* args;
    const char* userCfg;
    // The expected results: the first two name creations looked for in the trace, the third the
    // splash message.
    bool editor, zentor, splash;
};

class cProgramModeTest : public cProgramTest, public ::testing::WithParamInterface<sModeRun> {};

TEST_P(cProgramModeTest, SelectsTheModes) {
    const sModeRun& c = GetParam();
    if (c.userCfg)
        Write("user.cfg", c.userCfg);

    // The trace level is put before each row's own arguments, since without it Created would find
    // nothing and the editor and zentor checks would mean little.
    const sRun run = Run(std::string("log_level=0 ") + c.args, ":start_sim\n");

    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::string> created = Created(run);
    EXPECT_EQ(Contains(created, "EditorCreateObjects"), c.editor) << run.output;
    EXPECT_EQ(Contains(created, "ZentorCreateLoopMode"), c.zentor) << run.output;
    EXPECT_EQ(Has(run, "Editor splash shown"), c.splash) << run.output;
    EXPECT_TRUE(Has(run, "Entering Simple Sim Mode...")) << run.output;
}

// The last argument turns each row's name into the test's suffix, so names must be unique and hold
// only characters GoogleTest accepts. For query_windows, Run supplies a file as input and a pipe
// as output, and the row expects the same modes as Default.
INSTANTIATE_TEST_SUITE_P(
    Modes, cProgramModeTest,
    ::testing::Values(sModeRun{"Default", "", nullptr, true, false, true},
                      sModeRun{"Zentor", "zentor", nullptr, false, true, false},
                      sModeRun{"ZentorEditor", "zentor editor", nullptr, true, true, true},
                      sModeRun{"MudNosplashEditor", "mud=x nosplash editor", nullptr, true, false, false},
                      sModeRun{"ZentorFromUserCfg", "", "zentor 2\n", false, true, false},
                      sModeRun{"QueryWithoutTerminalAnswersNo", "query_windows", nullptr, true, false, true}),
    [](const ::testing::TestParamInfo<sModeRun>& info) { return info.param.name; });

TEST_F(cProgramTest, TheFirstFrameAutoloadsTheProjectAndJoins) {
    Write("world.prj", "a project\n");

    // The script is empty, so the loading and joining come from the arguments alone.
    const sRun joined = Run("mud=world.prj join=mud.example:4000", "");
    EXPECT_EQ(joined.exitCode, 0) << joined.output;
    EXPECT_TRUE(Has(joined, "Autoloaded world.prj.")) << joined.output;
    EXPECT_TRUE(Has(joined, "Joined MUD at mud.example:4000.")) << joined.output;

    const sRun hosted = Run("mud=world.prj", "");
    EXPECT_TRUE(Has(hosted, "Started the MUD as host.")) << hosted.output;

    const sRun refused = Run("mud=world.prj join=mud.example:0", "");
    EXPECT_TRUE(Has(refused, "Failed to join MUD at mud.example:0!")) << refused.output;

    const sRun missing = Run("mud=nothing.prj join=mud.example:4000", "");
    EXPECT_EQ(missing.exitCode, 0) << missing.output;
    EXPECT_TRUE(Has(missing, "Failed to autoload nothing.prj!")) << missing.output;
    EXPECT_FALSE(Has(missing, "Autoloaded")) << missing.output;
    // "MUD at" occurs in both the joined and the failed-to-join message, so its absence shows that
    // no join was reported either way after the failed load.
    EXPECT_FALSE(Has(missing, "MUD at")) << missing.output;
}

// The configured level holds from the first line logged.
TEST_F(cProgramTest, AQuietLevelHoldsFromTheFirstLine) {
    const sRun run = Run("log_level=2", ":start_sim\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "") << "nothing is logged at level 2";
}

TEST_F(cProgramTest, AConsoleLineHoldingANulIsRefused) {
    // The s suffix keeps the text after the NUL; a plain literal would be cut there and send an
    // ordinary :start_sim.
    const sRun run = Run("", ":start_sim\0junk\n"s);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Has(run, "Console line refused: it holds a NUL character.")) << run.output;
    EXPECT_FALSE(Has(run, "Entering Simple Sim Mode...")) << run.output;
}

// The bundled example session, as the README's main command runs it (at the
// most detailed log level, which shows each cell and portal).
TEST_F(cProgramTest, TheBundledExampleShowsTheRoomsAtWork) {
    // The process runs inside m_Dir, so the session can name rooms.txt without a path.
    std::filesystem::copy_file(VRK_EXAMPLES "/rooms.txt", m_Dir / "rooms.txt");
    std::ifstream session(VRK_EXAMPLES "/session.txt", std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string script((std::istreambuf_iterator<char>(session)), std::istreambuf_iterator<char>());

    const sRun run = Run("log_level=0", script);

    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const char* line : {"Imported 3 Qmx brushes from \"rooms.txt\".", "Cell 2 added, bounded by 6 planes.",
                             "Portal between cells 1 and 0 added", "Portal between cells 2 and 0 added",
                             "brush 1 is not a solid brush", "Cell 2 removed with its portals."})
        EXPECT_TRUE(Has(run, line)) << line << "\n" << run.output;
    EXPECT_FALSE(Has(run, "Nothing to")) << run.output;
}

}  // namespace
