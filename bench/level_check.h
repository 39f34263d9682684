// What a benchmark that builds or imports a level checks afterwards, so that
// a run whose work was left undone fails instead of looking fast: what the
// level draws (every face of every drawn brush with its mesh, no mesh on a
// brush that is not drawn) and how much (the drawn volume the level's boxes
// imply).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

struct IEditBrush;
struct IEditorWR;

namespace vrkbench {

// The volume a brush's faces enclose.
double BrushVolume(IEditBrush* brush);

// What edit space 0 draws: its plain solid brushes (no subtraction, hollow,
// cut or invalid brush), and of those the faces without a mesh; the brushes
// not drawn that have a mesh on a face; the volume of the drawn brushes.
struct sDrawnLevel {
    int64_t drawn = 0;
    int64_t facesWithoutMesh = 0;
    int64_t undrawnWithMesh = 0;
    double volume = 0;
};
sDrawnLevel ReadDrawnLevel(IEditorWR* wr);

// The volume a level of boxes along the axes must draw in edit space 0:
// every brush that is neither a subtraction nor a fragment, less what the
// subtractions overlapping it take; -1 when a brush overlaps more than one
// subtraction (the levels let no brush be cut twice).
double BoxLevelVolume(IEditorWR* wr);

// Fails the run when the level does not draw every face of what it draws,
// draws what it must not, or draws another volume than its boxes imply (up to
// the rounding of the cuts); shows the drawn volume as a counter.
void ExpectDrawnLevel(benchmark::State& state, IEditorWR* wr);

}  // namespace vrkbench
