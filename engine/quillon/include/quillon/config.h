// The configuration object: keys with optional values read from plain text
// files (one key a line, a value after it) and from the command line (tokens
// "key" or "key=value"). Later sources override earlier ones; a missing file
// is skipped, and so is a source that is no regular file. Keys are compared
// without regard to case.
#pragma once

#include "quillon/str.h"
#include "quillon/types.h"

struct IConfig : IUnknown {
    // Reads a further file: S_OK; S_FALSE when it cannot be opened (a missing
    // file is skipped); E_FAIL, with nothing read, when it is no regular file
    // (a folder, a device, a named pipe).
    virtual HRESULT ReadFile(const cFileSpec& file) = 0;
    // Called once after the files were read.
    virtual HRESULT EndFiles() = 0;
    // Takes the command line; argv[0] is skipped.
    virtual HRESULT SetCommandLine(int argc, char** argv) = 0;
    // Non-zero when the key is set.
    virtual BOOL IsSet(const char* key) = 0;
    // Non-zero when the key has an integer value, stored in *value.
    virtual BOOL GetInt(const char* key, int* value) = 0;
    // Non-zero when the key is set; its value (possibly empty) is copied
    // into the buffer of `size` bytes, cut to fit.
    virtual BOOL GetString(const char* key, char* buffer, int size) = 0;
    // Called once at the end of the run.
    virtual HRESULT Finish() = 0;
    // Sets a key (tests and the command line).
    virtual HRESULT Set(const char* key, const char* value) = 0;
};

// The configuration object, NULL until ConfigCreate.
extern IConfig* g_pConfig;

// Creates the configuration object with its first file; when it exists
// already, reads the file into it and answers S_FALSE. When the file is no
// regular file, the object exists all the same and the answer is E_FAIL.
HRESULT ConfigCreate(const cFileSpec& file);
// Releases the configuration object; the shell need not call it, as it also
// runs at process exit.
void ConfigDestroy();
