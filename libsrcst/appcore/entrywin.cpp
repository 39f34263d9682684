#include "appcore/appcore.h"
int main() { return 0; }
