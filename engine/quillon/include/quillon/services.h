// The core library's service creation functions, called by the shell at
// start-up in a fixed order.
#pragma once

#include "quillon/iids.h"
#include "quillon/types.h"

// The engine's resource manager. Nothing in this system loads resources
// through it; it exists so that the components that look for it find it.
struct IResMan : IUnknown {};

// The application service (quillon/winapp.h). Applies the configured log
// level (ApplyConfiguredLogLevel).
HRESULT ApplicationCreate(int argc, char** argv, const char* appName, void* reserved);
// Gives every log channel the level of the configuration key "log_level"
// when it holds an integer (0 shows the verbose creation trace); otherwise
// the levels stay. The shell calls it as soon as its configuration is
// loaded, before anything is logged.
void ApplyConfiguredLogLevel();
HRESULT GrCreate();
HRESULT WinGrCreate();
HRESULT NetCreateObjects();
HRESULT SharedCacheCreate();
// Creates the resource manager as a member of `appObj`; when ppResMan is not
// NULL it also receives the manager's interface, with a reference.
HRESULT _Res2Create(REFIID riid, void** ppResMan, IUnknown* appObj);
HRESULT SDescCreateAll();
HRESULT SoundCreate();
// The actual sound system, created once the first frame runs.
HRESULT SoundActualCreate();

// The configuration key of the log level.
inline constexpr const char kLogLevelKey[] = "log_level";
