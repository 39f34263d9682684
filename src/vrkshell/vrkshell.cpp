#include "appcore/appcore.h"

int ShellCreateObjects(int, char**) { return 0; }
int ShellMain(int, char**) { return 0; }
