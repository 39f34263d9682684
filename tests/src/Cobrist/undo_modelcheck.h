// A model check of undo: seeded random sequences of user edits of every kind,
// mixed with CSG (subtractions, hollow brushes, restricted subtractions), each
// its own undo action. Undoing them one by one must give back the world as it
// was before each edit, and redoing them the world after each.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Cobrist/ibrushrel.h"
#include "Cobrist/ieditwr.h"
#include "editor/undo.h"

class cUndoModelCheck {
public:
    // The world and the managers are borrowed.
    cUndoModelCheck(IEditorWR* wr, IUndoManager* undo, IBrushRel* rel, uint32_t seed);

    // Makes `edits` random edits, then undoes and redoes all of them. Empty
    // when every state came back; otherwise the first difference found.
    std::string Run(int edits);
    // The kinds of edit made, by name, in the order made.
    const std::vector<const char*>& Made() const { return m_Made; }

private:
    // One random edit as one action; false when there was nothing to edit.
    bool Edit();
    // Random picks.
    int Below(int n) { return static_cast<int>(m_Random() % static_cast<uint32_t>(n)); }
    float Step(int range) { return 0.5f * static_cast<float>(Below(2 * range + 1) - range); }
    vec3f Place(int range) { return vec3f(Step(range), Step(range), Step(range)); }
    // Brushes of edit space 0 that are the user's own: no fragments, walls
    // or group members; with `groups`, the group brushes only.
    std::vector<IEditBrush*> Candidates(bool groups, int32_t withFlags = 0);
    IEditBrush* Pick(const std::vector<IEditBrush*>& brushes) {
        return brushes.empty() ? nullptr : brushes[static_cast<size_t>(Below(static_cast<int>(brushes.size())))];
    }

    IEditorWR* m_pEditorWR;
    IUndoManager* m_pUndo;
    IBrushRel* m_pRel;
    std::mt19937 m_Random;
    std::vector<const char*> m_Made;
};
