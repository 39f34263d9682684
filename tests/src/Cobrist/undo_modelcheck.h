// A model check of undo: seeded random sessions of user edits of every kind,
// through every public interface, each its own undo action: brushes of every
// kind (solid, Qmx with their cells, object brushes of objects placed through
// the object system, groups) in two edit spaces, group members edited on
// their own, vertex edits, face materials of hollow brushes, cursor
// operations after changes of the start primitive, console commands, and
// operations the world refuses. Between the edits it undoes a few of them and
// redoes some, so that new edits cut the redo list; at the end it undoes all
// of them and redoes them again. After every step the world must be the one
// that step gives back (by content, the cell service included), the world
// check must find nothing derived out of step, and no critical message may
// have been raised but those the refused operations raise.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Cobrist/ibrushrel.h"
#include "Cobrist/icursor.h"
#include "Cobrist/ieditwr.h"
#include "comtools/apis/ipointer.h"
#include "editor/undo.h"
#include "geomtest.h"
#include "quillon/critmsg.h"
#include "undo_support.h"
#include "world_check.h"

class cUndoModelCheck {
public:
    // What one run went through.
    struct sFigures {
        int edits = 0;    // edits made, each one undo action
        int refused = 0;  // refused operations, which must change nothing
        int undos = 0;    // undo steps that gave back their world
        int redos = 0;    // redo steps that gave back their world
    };

    // The world, the managers and the world check (which follows the world
    // from before the session) are borrowed; the world is expected to be
    // empty. The check makes one more edit space.
    cUndoModelCheck(IEditorWR* wr, IUndoManager* undo, IBrushRel* rel, cWorldCheck* worldCheck, uint32_t seed);

    // Makes `edits` random edits with partial undos and redos between them,
    // then undoes everything and redoes it. Empty when every step held;
    // otherwise the first difference found, with the step that showed it.
    std::string Run(int edits);
    const sFigures& Figures() const { return m_Figures; }

private:
    // An edit of the table in undo_modelcheck_edits.cpp.
    struct sEdit {
        const char* name;
        bool possible;
        std::function<void()> run;
        // A refused operation: the critical messages it raises, if any.
        std::vector<std::string> refusal = {};
        bool refused = false;
        // An edit the world refuses when it would take a brush beyond the
        // world's edge (with its one message), and makes otherwise.
        bool refusedAtTheEdge = false;
    };

    // One random edit as one action, or one refused operation; false when the
    // edit drawn was not possible or a failure was found.
    bool Edit(std::string* failure);
    bool Apply(const sEdit& edit, std::string* failure);
    // Undoes or redoes one step and compares the world with what it must be.
    bool Replay(bool undo, std::string* failure);
    // Takes the world's image into `now` and checks it against `expected`
    // (when given), then runs the world check and looks for critical
    // messages; false with the failure named after `step` when one fails.
    bool Holds(const std::string& step, const sWorldImage* expected, sWorldImage* now, std::string* failure);

    // Random picks.
    int Below(int n) { return n <= 0 ? 0 : static_cast<int>(m_Random() % static_cast<uint32_t>(n)); }
    float Step(int range) { return 0.5f * static_cast<float>(Below(2 * range + 1) - range); }
    vec3f Place(int range) { return vec3f(Step(range), Step(range), Step(range)); }
    template <class T>
    T Pick(const std::vector<T>& from) {
        return from.empty() ? T() : from[static_cast<size_t>(Below(static_cast<int>(from.size())))];
    }
    // The user's own brushes (no fragments or walls) of the edit space (-1:
    // every space) of the types in `types` whose flags have all of `with`
    // and none of `without`.
    std::vector<IEditBrush*> Brushes(int32_t space, int32_t types, int32_t with = 0, int32_t without = 0);
    // Selects the brushes in the cursor.
    void Select(const std::vector<IEditBrush*>& brushes);

    IEditorWR* m_pEditorWR;
    IUndoManager* m_pUndo;
    IBrushRel* m_pRel;
    std::mt19937 m_Random;
    int32_t m_OtherSpace = -1;
    cAutoIPtr<IUnknown> m_Controller;
    cAutoIPtr<IEditBrushCursor> m_pCursor;
    cConfigKeys m_Keys;  // the start primitive; the undo budget
    cWorldCheck* m_pWorldCheck;
    std::unique_ptr<cCritMsgCapture> m_pMessages;
    // The world after each action of the undo list, and after each action of
    // the redo list beyond it (images[depth] is the world now); the name of
    // the edit that led to each.
    std::vector<sWorldImage> m_Images;
    std::vector<std::string> m_Names;
    size_t m_Depth = 0;
    sFigures m_Figures;
};
