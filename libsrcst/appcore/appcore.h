// The program entry and the application main, with the hooks they call.
#pragma once

// The shell's hooks (the program defines them). 0 means success.
int ShellCreateObjects(int argc, char** argv);
int ShellMain(int argc, char** argv);

// The start-up library's default hooks; both return 0.
int AppDefaultInitHook();
int AppDefaultTermHook();

// Set to 1 just before ShellMain is called; read by the exit handler.
extern int g_fAppMainStarted;

// Run at process exit once the shell's objects were created: the termination
// hook (only if the main was started), then the application object's Term and
// Destroy.
void AppExitHandler();

// Creates the application object, runs the hooks under the exception trap and
// returns the exit code: ShellMain's result, or 1 when the start failed.
int _AppMain(int argc, char** argv);

// The largest argument count; an argument vector holds one entry more.
enum { kMaxAppArgs = 31 };

// Splits the line in place at spaces into argv, which must hold
// kMaxAppArgs + 1 entries. Entry 0 is "". Returns the count, 1 to kMaxAppArgs;
// the entry at the count is NULL when the line ran out of tokens.
int SplitCommandLine(char* line, char** argv);

// The program entry: splits the command-line text and runs _AppMain. The
// result is the process exit code.
int WinMain(void* instance, void* prevInstance, char* cmdLine, int showCmd);
