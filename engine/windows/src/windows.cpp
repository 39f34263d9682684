/*
 * Answers a few Windows calls from the terminal and from a table in memory. The focus, class name
 * and message box calls go to the installed desktop double first, and use their own fallback only
 * without one. Resources are found by module handle and number together.
 */
#include "windows/windows.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <map>
#include <utility>

namespace {

// The program's module handle: the address of a byte of this library.
char g_ProgramModule;

// Borrowed: whoever installs a double must remove it before destroying it.
IWinDesktopDouble* g_pDesktop = nullptr;

// A local static is built on first use, so resources can be registered during static construction
// in whatever order the files run.
std::map<std::pair<HMODULE, int>, sWinResource>& Resources() {
    static std::map<std::pair<HMODULE, int>, sWinResource> resources;
    return resources;
}

// Reads one line from standard input byte by byte, so that nothing after the
// line is taken from whoever reads standard input next. The first character
// of the line, or 0 at the end of the input.
int ReadAnswer() {
    int first = 0;
    bool any = false;
    for (;;) {
        char c;
        const ssize_t n = read(STDIN_FILENO, &c, 1);
        // A signal interrupted the read before a byte came, so it is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            return first;
        // Leading blanks are skipped: "  yes" gives 'y', while "maybe yes" gives 'm', which counts
        // as No. A blank line gives 0.
        if (!any && !std::isspace(static_cast<unsigned char>(c))) {
            first = static_cast<unsigned char>(c);
            any = true;
        }
    }
}

}  // namespace

HMODULE GetModuleHandleA(const char* moduleName) { return moduleName ? nullptr : &g_ProgramModule; }

int MessageBoxA(HWND owner, const char* text, const char* caption, unsigned type) {
    if (g_pDesktop)
        return g_pDesktop->MessageBoxA(owner, text, caption, type);
    if (type != MB_YESNO) {
        std::printf("%s: %s\n", caption ? caption : "", text ? text : "");
        std::fflush(stdout);
        return IDOK;
    }
    if (!isatty(STDIN_FILENO))
        return IDNO;
    std::printf("%s: %s [y/n] ", caption ? caption : "", text ? text : "");
    // The prompt has no line end, so without the flush it might not show before the read waits.
    std::fflush(stdout);
    const int answer = ReadAnswer();
    return answer == 'y' || answer == 'Y' ? IDYES : IDNO;
}

HWND GetFocus() { return g_pDesktop ? g_pDesktop->GetFocus() : nullptr; }

int GetClassNameA(HWND window, char* className, int size) {
    if (g_pDesktop)
        return g_pDesktop->GetClassNameA(window, className, size);
    if (className && size > 0)
        className[0] = '\0';
    return 0;
}

int _stricmp(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const int ca = std::tolower(static_cast<unsigned char>(*a));
        const int cb = std::tolower(static_cast<unsigned char>(*b));
        // Equal characters go on until both strings end: "Ab" and "aC" differ at 'b' - 'c', giving
        // -1.
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

BOOL WinRegisterResource(HMODULE module, int id, const void* data, size_t size) {
    // emplace leaves an existing entry alone. Only the pointer is stored, so the data must outlive
    // the table's use.
    return Resources().emplace(std::make_pair(module, id), sWinResource{data, size}).second ? TRUE : FALSE;
}

const sWinResource* WinFindResource(HMODULE module, int id) {
    const auto it = Resources().find({module, id});
    // Map entries do not move, so the pointer stays valid as more resources are registered.
    return it == Resources().end() ? nullptr : &it->second;
}

void WinSetDesktopDouble(IWinDesktopDouble* desktop) { g_pDesktop = desktop; }
