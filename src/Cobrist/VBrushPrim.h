// Start primitives: the shape every vertex brush begins with, a box, wedge,
// cylinder or cone spanning [-1, 1] on every axis, chosen by the editor
// configuration. The builders fill only the raw vertices and the face loops;
// planes, edges and frame values come from the brush's Recalculate.
#pragma once

#include "Cobrist/ivbrush.h"

// Builds the primitive of the configured solid create mode.
void BuildStartPrimitive(cDynClassArray<vec3f>& vertices, cDynClassArray<sBrushFace>& faces);

void BuildBox(cDynClassArray<vec3f>& vertices, cDynClassArray<sBrushFace>& faces);
void BuildWedge(cDynClassArray<vec3f>& vertices, cDynClassArray<sBrushFace>& faces);
// The cylinder and the cone take their side count from the configuration.
void BuildCylinder(cDynClassArray<vec3f>& vertices, cDynClassArray<sBrushFace>& faces);
void BuildCone(cDynClassArray<vec3f>& vertices, cDynClassArray<sBrushFace>& faces);
