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
// their brushes) by a small step along each axis, one way or, at the world's
// edge, the other, checks the moved world whole (the CSG has cut every brush
// anew), saves it and loads the save into an empty world: "" when the world
// holds together and neither the moves nor the load raise a critical message
// (but the world edge's refusal of a step whose opposite goes, or of both
// steps for a brush that lies beyond the world), else the fault.
std::string MovedSaveFault();

// Stops the run with the finding when `fault` says one ("" for none).
void Expect(const std::string& fault, const char* what);
