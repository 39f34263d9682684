// A world of every kind of brush for the save and load tests and the fuzz
// targets' seeds, and its destruction.
#pragma once

#include <string>

#include "Cobrist/ieditwr.h"

// Builds, in edit space 0 and a second edit space: plain, rotated and
// hollow solid boxes, subtractions cutting them (with their fragments and
// relations), a restricted subtraction, faces with materials, attributes and
// pools, two groups, Qmx brushes and object brushes. A few dozen brushes.
void BuildVariedWorld(IEditorWR* wr);

// Destroys every brush (groups first) and says what went wrong (a refusal,
// brushes left), or "".
std::string DestroyWholeWorld(IEditorWR* wr);
