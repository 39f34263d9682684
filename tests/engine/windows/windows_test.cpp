/*
 * Exercises the Windows calls as they behave without a desktop: a yes/no question is answered from
 * standard input, resources are found in a process-wide registry, and no window has the focus. Two
 * guards swap standard input for /dev/null or a pseudo-terminal and restore it when destroyed, so
 * a guard has to live across the call under test. An installed desktop double answers for focus,
 * class name and message box until null is installed in its place.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "windows/windows.h"

namespace {

// Standard input taken from /dev/null while alive: no terminal.
class cNoTerminal {
public:
    // The duplicate keeps the original input open, since dup2 closes what the descriptor held
    // before.
    cNoTerminal() : m_Saved(dup(STDIN_FILENO)) {
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        close(null);
    }
    ~cNoTerminal() {
        dup2(m_Saved, STDIN_FILENO);
        close(m_Saved);
    }
    cNoTerminal(const cNoTerminal&) = delete;
    cNoTerminal& operator=(const cNoTerminal&) = delete;

private:
    int m_Saved;
};

TEST(WindowsTest, WithoutATerminalTheAnswerIsNo) {
    cNoTerminal noTerminal;
    EXPECT_EQ(MessageBoxA(nullptr, "Zentor?", "Window Select", MB_YESNO), IDNO);
}

// Standard input taken from a pseudo-terminal while alive; what the test
// types arrives there as from a keyboard.
class cPseudoTerminal {
public:
    cPseudoTerminal() : m_Saved(dup(STDIN_FILENO)) {
        // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
        // process.
        m_Master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_Master >= 0 && grantpt(m_Master) == 0 && unlockpt(m_Master) == 0) {
            const int slave = open(ptsname(m_Master), O_RDWR | O_NOCTTY);
            if (slave >= 0) {
                dup2(slave, STDIN_FILENO);
                close(slave);
            }
        }
    }
    ~cPseudoTerminal() {
        dup2(m_Saved, STDIN_FILENO);
        close(m_Saved);
        if (m_Master >= 0)
            close(m_Master);
    }
    cPseudoTerminal(const cPseudoTerminal&) = delete;
    cPseudoTerminal& operator=(const cPseudoTerminal&) = delete;

    bool Ready() const { return m_Master >= 0 && isatty(STDIN_FILENO); }
    // ASSERT_EQ returns from the enclosing function, so this has to be void; a failure ends Type
    // but not the calling test.
    void Type(const char* text) { ASSERT_EQ(write(m_Master, text, std::strlen(text)), (ssize_t)std::strlen(text)); }

private:
    int m_Saved;
    int m_Master;
};

struct sAnswerCase {
    const char* typed;
    int answer;
};

class cTerminalAnswerTest : public ::testing::TestWithParam<sAnswerCase> {};

TEST_P(cTerminalAnswerTest, OnATerminalTheQuestionIsAskedThere) {
    cPseudoTerminal terminal;
    if (!terminal.Ready())
        GTEST_SKIP() << "no pseudo-terminal on this machine";
    terminal.Type(GetParam().typed);
    // A second line waits behind the answer to show what the question leaves unread.
    terminal.Type("next line\n");

    EXPECT_EQ(MessageBoxA(nullptr, "MUD?", "Window Select", MB_YESNO), GetParam().answer);

    char rest[32] = {};
    // A terminal in line mode hands over at most one line per read. The last byte of the buffer is
    // held back so that the text stays terminated.
    EXPECT_GT(read(STDIN_FILENO, rest, sizeof(rest) - 1), 0);
    EXPECT_STREQ(rest, "next line\n");  // nothing after the answer was taken
}

INSTANTIATE_TEST_SUITE_P(Answers, cTerminalAnswerTest,
                         ::testing::Values(sAnswerCase{"y\n", IDYES}, sAnswerCase{"  Yes\n", IDYES},
                                           sAnswerCase{"n\n", IDNO}, sAnswerCase{"\n", IDNO},
                                           sAnswerCase{"maybe\n", IDNO}));

TEST(WindowsTest, TheProgramHasAModuleHandleAndNamedModulesHaveNone) {
    EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
    EXPECT_EQ(GetModuleHandleA(nullptr), GetModuleHandleA(nullptr));
    EXPECT_EQ(GetModuleHandleA("other.dll"), nullptr);
}

TEST(WindowsTest, ResourcesAreFoundByModuleAndNumber) {
    static const char data[] = "resource";
    static char otherModule;
    // Registrations last for the process: each run of the test takes fresh numbers.
    static int nextNumber = 501;
    const int number = nextNumber;
    // Steps by two because number + 1 is looked up below and must stay unregistered: the first run
    // takes 501 and probes 502, the next takes 503.
    nextNumber += 2;
    HMODULE program = GetModuleHandleA(nullptr);
    EXPECT_EQ(WinRegisterResource(program, number, data, sizeof(data)), TRUE);
    EXPECT_EQ(WinRegisterResource(program, number, "again", 6), FALSE);

    const sWinResource* found = WinFindResource(program, number);
    ASSERT_NE(found, nullptr);
    // Compares addresses: the registry keeps the caller's pointer and copies nothing, so the data
    // must live as long as the registration, hence the static array.
    EXPECT_EQ(found->data, data);
    EXPECT_EQ(found->size, sizeof(data));
    EXPECT_EQ(WinFindResource(program, number + 1), nullptr);
    EXPECT_EQ(WinFindResource(&otherModule, number), nullptr);
}

TEST(WindowsTest, HeadlessNoWindowHasTheFocus) {
    EXPECT_EQ(GetFocus(), nullptr);
    // Starts non-empty to show that the failing call clears the buffer.
    char name[16] = "x";
    EXPECT_EQ(GetClassNameA(nullptr, name, sizeof(name)), 0);
    EXPECT_STREQ(name, "");
}

class cDesktop final : public IWinDesktopDouble {
public:
    HWND GetFocus() override { return this; }
    int GetClassNameA(HWND, char* className, int) override {
        std::strcpy(className, "Edit");
        return 4;
    }
    int MessageBoxA(HWND, const char*, const char*, unsigned) override { return IDYES; }
};

TEST(WindowsTest, ADesktopDoubleAnswersWhileInstalled) {
    cDesktop desktop;
    WinSetDesktopDouble(&desktop);
    char name[16];
    EXPECT_EQ(GetFocus(), &desktop);
    EXPECT_EQ(GetClassNameA(GetFocus(), name, sizeof(name)), 4);
    EXPECT_STREQ(name, "Edit");
    EXPECT_EQ(MessageBoxA(nullptr, "Editor?", "Window Select", MB_YESNO), IDYES);
    // The double lives on this test's stack and must be uninstalled before it goes. The checks
    // above are EXPECT, so a failure still reaches this line.
    WinSetDesktopDouble(nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
}

struct sCompareCase {
    const char* a;
    const char* b;
    int sign;
};

class cStricmpTest : public ::testing::TestWithParam<sCompareCase> {};

TEST_P(cStricmpTest, ComparesWithoutCase) {
    const int result = _stricmp(GetParam().a, GetParam().b);
    // Only the sign counts, so the result is folded to -1, 0 or 1: a result of 5 gives 1 - 0 = 1,
    // and -3 gives 0 - 1 = -1.
    EXPECT_EQ((result > 0) - (result < 0), GetParam().sign) << GetParam().a << " " << GetParam().b;
}

// The last pair tells folded from raw order: in ASCII 'B' (66) comes before 'a' (97), so a
// comparison with case would give 1.
INSTANTIATE_TEST_SUITE_P(Texts, cStricmpTest,
                         ::testing::Values(sCompareCase{"edit", "EDIT", 0}, sCompareCase{"EdIt", "eDiT", 0},
                                           sCompareCase{"", "", 0}, sCompareCase{"edit", "edits", -1},
                                           sCompareCase{"Richedit", "edit", 1}, sCompareCase{"a", "B", -1}));

}  // namespace
