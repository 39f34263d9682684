// Runs the probe program (hooks driven by APPMAIN_PROBE_CASE) as a child
// process and checks its exit code and the order of the calls it printed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char kTrapText[] = R"(Trapped by _AppMain()... [C:\prj\Quillon\libsrcst\appcore\Appcore --> ExceptionDump])";

struct sProbeRun {
    int exitCode = -1;
    std::vector<std::string> lines;  // standard output
    std::string errors;              // standard error
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string TempPath(const char* stem) {
    char path[] = "/tmp/appmain_probe_XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0) << stem;
    close(fd);
    return path;
}

sProbeRun RunProbe(const std::string& probeCase, const std::vector<std::string>& args) {
    const std::string outPath = TempPath("stdout");
    const std::string errPath = TempPath("stderr");
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(APPMAIN_PROBE_PATH));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    sProbeRun run;
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_TRUNC);
        const int err = open(errPath.c_str(), O_WRONLY | O_TRUNC);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(127);
        setenv("APPMAIN_PROBE_CASE", probeCase.c_str(), 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    run.lines = Lines(ReadFile(outPath));
    run.errors = ReadFile(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return run;
}

struct sExitCase {
    const char* probeCase;
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> lines;
    bool trapped;  // the trap text reaches standard error
};

void PrintTo(const sExitCase& c, std::ostream* os) { *os << c.probeCase; }

class AppMainExitTest : public testing::TestWithParam<sExitCase> {};

TEST_P(AppMainExitTest, ExitCodeAndCallOrder) {
    const sExitCase& c = GetParam();
    const sProbeRun run = RunProbe(c.probeCase, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
    EXPECT_EQ(run.lines, c.lines) << run.errors;
    EXPECT_EQ(run.errors.find(kTrapText) != std::string::npos, c.trapped) << run.errors;
}

// "main started" in the witness's Term is the flag the exit handler tests
// before it calls the termination hook.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppMainExitTest,
    testing::Values(
        // Nothing after the failed creation hook: no Init, and no exit handler,
        // so the registered witness is never terminated or destroyed.
        sExitCase{"create_fails", {}, 1, {"ShellCreateObjects"}, false},
        // ShellMain is skipped; Term and destruction still run at exit, the
        // termination hook does not.
        sExitCase{"init_fails",
                  {},
                  1,
                  {"ShellCreateObjects", "witness Init", "failing Init", "witness Term (main started: 0)",
                   "witness destroyed"},
                  false},
        sExitCase{"throws",
                  {},
                  1,
                  {"ShellCreateObjects", "witness Init", "ShellMain 1 []", "witness Term (main started: 1)",
                   "witness destroyed"},
                  true},
        // Running out of memory ends the run where it happens, as a trapped
        // failure: the dump, exit code 1, and nothing is taken down.
        sExitCase{"out_of_memory", {}, 1, {"ShellCreateObjects", "witness Init", "ShellMain 1 []"}, true},
        sExitCase{"out_of_memory_at_exit",
                  {},
                  1,
                  {"ShellCreateObjects", "witness Init", "ShellMain 1 []", "witness Term (main started: 1)"},
                  true},
        // A failure while tearing down ends the process there, with nothing
        // thrown out of the exit handler.
        sExitCase{"throws_at_exit",
                  {},
                  1,
                  {"ShellCreateObjects", "witness Init", "ShellMain 1 []", "witness Term (main started: 1)"},
                  true},
        sExitCase{"normal",
                  {},
                  0,
                  {"ShellCreateObjects", "witness Init", "ShellMain 1 []", "witness Term (main started: 1)",
                   "witness destroyed"},
                  false},
        // The command line is the program's arguments joined by spaces, split
        // again at every run of spaces; the exit code is ShellMain's result.
        sExitCase{"exit_code",
                  {"alpha  beta", "gamma"},
                  7,
                  {"ShellCreateObjects", "witness Init", "ShellMain 4 [] [alpha] [beta] [gamma]",
                   "witness Term (main started: 1)", "witness destroyed"},
                  false}),
    [](const testing::TestParamInfo<sExitCase>& info) { return std::string(info.param.probeCase); });

}  // namespace
