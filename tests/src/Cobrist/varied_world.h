// A world of every kind of brush for the save and load tests and the fuzz
// targets' seeds, and the check that a world holds together.
#pragma once

#include <string>

#include "Cobrist/ieditwr.h"

// Builds, in edit space 0 and a second edit space: plain, rotated and
// hollow solid boxes, subtractions cutting them (with their fragments and
// relations), a restricted subtraction, faces with materials, attributes and
// pools, two groups, Qmx brushes and object brushes. A few dozen brushes.
void BuildVariedWorld(IEditorWR* wr);

// What is wrong with the world, or "" when it holds together: every brush ID
// in use and no brush's but one, every group filed under its group ID and
// listing exactly the brushes that carry that ID (with the grouped flag),
// every relation matched by its mirror and naming a live brush.
std::string WorldFault(IEditorWR* wr);

// Destroys every brush (groups first) and says what went wrong (a refusal,
// brushes left), or "".
std::string DestroyWholeWorld(IEditorWR* wr);
