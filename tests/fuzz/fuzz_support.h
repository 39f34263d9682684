// What the fuzz targets share: one brush database for the whole run, the
// bytes of a save, and a stop that libFuzzer reports as a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Cobrist/ieditwr.h"
#include "persist_support.h"

// The brush database of the run, made on first use (and never taken down:
// libFuzzer ends the process).
IEditorWR* FuzzWorld();
// What the world check (world_check.h), following the world since it was
// made, finds in it: "" when everything it is asked for agrees.
std::string FuzzWorldFault(unsigned parts);

// The block of the brush database as saved now.
tBytes SaveBlock();
// Loads the bytes as the persist client manager would (Load, PostLoad), with
// the messages held back; false when the brush database refused them.
bool LoadBlock(const uint8_t* data, size_t size);

// Moves every brush the world holds (but fragments and walls, which follow
// their brushes) by a small step, saves the world and loads the save into an
// empty world: "" when the load takes it without a critical message, else
// the fault.
std::string MovedSaveFault();

// Stops the run with the finding when `fault` says one ("" for none).
void Expect(const std::string& fault, const char* what);
