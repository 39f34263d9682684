// The Windows calls the system makes, for this machine: module handles and the
// program's resources, a Yes/No message box on the terminal, and the keyboard
// focus (no window has it in a headless run).
#pragma once

#include <cstddef>

#include "quillon/types.h"

enum {
    MB_OK = 0x0,
    MB_YESNO = 0x4,
};

enum {
    IDOK = 1,
    IDYES = 6,
    IDNO = 7,
};

// NULL gives the program's own module; a module name gives NULL (no other
// module has resources here).
HMODULE GetModuleHandleA(const char* moduleName);

// MB_YESNO: on a terminal (standard input is one) asks the question there and
// reads the answer, a line starting with 'y' or 'Y' being Yes; without a
// terminal the answer is No. Other types show the text and answer IDOK.
int MessageBoxA(HWND owner, const char* text, const char* caption, unsigned type);

// The window with the keyboard focus, or NULL.
HWND GetFocus();
// Copies the window's class name into the buffer of `size` characters; the
// number of characters copied, 0 on failure.
int GetClassNameA(HWND window, char* className, int size);

// Compares without regard to ASCII case, like strcmp.
int _stricmp(const char* a, const char* b);

// A resource of a module: its bytes as they are stored.
struct sWinResource {
    const void* data;
    size_t size;
};

// Files a resource of a module under its number; a program registers its own
// resources during static construction. A number already filed for the module
// keeps its first resource and answers FALSE.
BOOL WinRegisterResource(HMODULE module, int id, const void* data, size_t size);
// The resource filed under the module and number, or NULL.
const sWinResource* WinFindResource(HMODULE module, int id);

// A test double of the user's side of the desktop. While one is installed,
// GetFocus, GetClassNameA and MessageBoxA ask it instead.
struct IWinDesktopDouble {
    virtual HWND GetFocus() = 0;
    virtual int GetClassNameA(HWND window, char* className, int size) = 0;
    virtual int MessageBoxA(HWND owner, const char* text, const char* caption, unsigned type) = 0;

protected:
    ~IWinDesktopDouble() = default;
};
// NULL removes the double.
void WinSetDesktopDouble(IWinDesktopDouble* desktop);
