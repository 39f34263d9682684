/*
 * Holds the one event log that the test objects share.
 */
#include "test_interfaces.h"

std::vector<std::string> g_Events;
