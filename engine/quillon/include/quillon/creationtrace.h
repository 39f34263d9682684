// A trace of the engine's creation functions: each one notes itself as it
// runs. The note is a verbose log line (severity 0 on channel 0, shown only
// while channel 0's level is 0) and an entry in a list that tests read.
#pragma once

#include <string>
#include <vector>

void EngineNoteCreation(const char* name);

// The names noted since the last clear, oldest first.
const std::vector<std::string>& EngineCreationTrace();
void EngineClearCreationTrace();
