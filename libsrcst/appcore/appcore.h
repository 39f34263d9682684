// The application main and the hooks it calls.
#pragma once

// The shell's hooks (the program defines them).
int ShellCreateObjects(int argc, char** argv);
int ShellMain(int argc, char** argv);

int _AppMain(int argc, char** argv);
int WinMain(void* instance, void* prevInstance, char* cmdLine, int showCmd);
