/*
 * Drives the random session and judges the world after each step. Run records an image of the
 * starting world, then lets Edit draw operations that Apply carries out, with Replay stepping back
 * and forth between them. m_Images and m_Names run parallel to the undo and redo lists, and
 * m_Depth is the index of the image the world must match now, so the three have to change
 * together. Every step ends in Holds, and the first failure text it gives stops the run.
 */
#include "undo_modelcheck.h"

#include <algorithm>

namespace {

// Every action of a session stays in the history: the budget's own tests
// are elsewhere.
constexpr int kUndoBudgetKB = 1 << 30;
// One edit in this many is preceded by a new start primitive, and one step
// in this many goes back a few actions (and forward again some of them).
constexpr int kPrimitiveChangeOdds = 6;
constexpr int kStepBackOdds = 8;
constexpr int kLongestStepBack = 4;

// The message with which the world refuses an edit beyond its edge.
bool IsEdgeRefusal(const sCritMsgRecord& message) {
    return message.text.find("outside the world") != std::string::npos &&
           message.text.find("the edit is refused") != std::string::npos;
}

std::string MessagesText(const cCritMsgCapture& messages) {
    std::string text;
    for (const sCritMsgRecord& message : messages.Messages())
        text += (text.empty() ? "" : "; ") + message.text;
    return text;
}

}  // namespace

cUndoModelCheck::cUndoModelCheck(IEditorWR* wr, IUndoManager* undo, IBrushRel* rel, cWorldCheck* worldCheck,
                                 uint32_t seed)
    : m_pEditorWR(wr), m_pUndo(undo), m_pRel(rel), m_Random(seed), m_pWorldCheck(worldCheck) {
    m_pEditorWR->CreateEditSpace(&m_OtherSpace);
    m_Controller = m_pEditorWR->CreateEditController();
    m_pCursor = QueryInterfacePtr<IEditBrushCursor>(m_Controller, IID_IEditBrushCursor);
    // The images assume that each recorded action can still be undone. If the budget dropped an
    // old one, the final walk back in Run would stop short of the start.
    m_Keys.SetKey(kUndoBudgetKey, kUndoBudgetKB);
}

// The tests run from the most telling to the least, and the first that fails supplies the text;
// the later ones are then skipped. `now` is filled in either case.
bool cUndoModelCheck::Holds(const std::string& step, const sWorldImage* expected, sWorldImage* now,
                            std::string* failure) {
    *now = TakeWorldImage(m_pEditorWR);
    std::string found;
    if (expected != nullptr && !(*now == *expected))
        found = DescribeDifference(*expected, *now);
    for (const auto& [brush, cell] : now->cells)
        if (found.empty() && cell.rfind("the cell of brush", 0) == 0)
            found = "Qmx brush " + std::to_string(brush) + " names " + cell;
    if (found.empty())
        found = m_pWorldCheck->Check();
    // m_pMessages lasts for the whole run, while Apply opens a capture of its own around each
    // edit. An expected refusal message counted here would fail the step.
    if (found.empty() && m_pMessages->Count() > 0)
        found = "critical messages: " + MessagesText(*m_pMessages);
    if (!found.empty())
        *failure = step + ": " + found;
    return found.empty();
}

// False has two meanings: with `failure` filled the check has failed, with `failure` still empty
// the edit merely changed nothing and Run draws another.
bool cUndoModelCheck::Apply(const sEdit& edit, std::string* failure) {
    const std::string step = "edit " + std::to_string(m_Figures.edits + m_Figures.refused + 1) + " (" + edit.name + ")";
    if (edit.refused) {
        const int64_t history = m_pUndo->GetHistorySize();
        const BOOL canUndo = m_pUndo->CanUndo(), canRedo = m_pUndo->CanRedo();
        {
            cCritMsgCapture messages;
            AsOneAction(m_pUndo, edit.run);
            std::vector<std::string> raised;
            for (const sCritMsgRecord& message : messages.Messages())
                raised.push_back(message.text);
            // Number, order and wording must all agree, so a refusal listed with no messages must
            // be silent.
            if (raised != edit.refusal) {
                *failure = step + ": raised \"" + MessagesText(messages) + "\"";
                return false;
            }
        }
        sWorldImage now;
        if (!Holds(step, &m_Images[m_Depth], &now, failure))
            return false;
        if (m_pUndo->GetHistorySize() != history || m_pUndo->CanUndo() != canUndo || m_pUndo->CanRedo() != canRedo) {
            *failure = step + ": the undo history changed";
            return false;
        }
        ++m_Figures.refused;
        return true;
    }
    const int64_t history = m_pUndo->GetHistorySize();
    const BOOL canUndo = m_pUndo->CanUndo(), canRedo = m_pUndo->CanRedo();
    bool refusedAtTheEdge = false;
    {
        cCritMsgCapture messages;
        AsOneAction(m_pUndo, edit.run);
        // Exactly one message is allowed, so an edge refusal that comes with another complaint is
        // still a failure.
        refusedAtTheEdge = edit.refusedAtTheEdge && messages.Count() == 1 && IsEdgeRefusal(messages.Messages()[0]);
        if (!refusedAtTheEdge && messages.Count() > 0) {
            *failure = step + ": critical messages: " + MessagesText(messages);
            return false;
        }
    }
    sWorldImage now;
    if (refusedAtTheEdge) {
        if (!Holds(step + ", refused at the edge", &m_Images[m_Depth], &now, failure))
            return false;
        if (m_pUndo->GetHistorySize() != history || m_pUndo->CanUndo() != canUndo || m_pUndo->CanRedo() != canRedo) {
            *failure = step + ": refused at the edge, yet the undo history changed";
            return false;
        }
        ++m_Figures.refused;
        return true;
    }
    // There is no earlier image for a new edit to match, so only the consistency checks apply
    // here.
    if (!Holds(step, nullptr, &now, failure))
        return false;
    // An edit that turned out to change nothing and record nothing is none.
    // One that records an action and leaves the world as it was (a move
    // snapped back) is an edit: the size of the history alone does not tell,
    // as its action may take the room of the redo list it cut.
    if (now == m_Images[m_Depth] && m_pUndo->GetHistorySize() == history && m_pUndo->CanUndo() == canUndo &&
        m_pUndo->CanRedo() == canRedo)
        return false;
    if (m_pUndo->CanRedo() != 0) {
        *failure = step + ": the redo list was not cut";
        return false;
    }
    // Drops the images of the redo list the edit has just cut. With five images and a depth of 2,
    // entries 0 to 2 stay, the new one becomes entry 3 and the depth 3.
    m_Images.resize(m_Depth + 1);
    m_Names.resize(m_Depth + 1);
    m_Images.push_back(std::move(now));
    m_Names.push_back(step);
    ++m_Depth;
    ++m_Figures.edits;
    return true;
}

// The caller makes sure there is a step to take: at depth 0 an undo would wrap the unsigned
// target. Name i belongs to the edit that led from image i - 1 to image i, so an undo is named
// after the current depth and a redo after the target.
bool cUndoModelCheck::Replay(bool undo, std::string* failure) {
    const size_t target = undo ? m_Depth - 1 : m_Depth + 1;
    const std::string step = std::string(undo ? "undo of " : "redo of ") + m_Names[undo ? m_Depth : target];
    if ((undo ? m_pUndo->Undo() : m_pUndo->Redo()) != S_OK) {
        *failure = step + ": nothing to replay";
        return false;
    }
    m_Depth = target;
    sWorldImage now;
    if (!Holds(step, &m_Images[m_Depth], &now, failure))
        return false;
    ++(undo ? m_Figures.undos : m_Figures.redos);
    return true;
}

std::string cUndoModelCheck::Run(int edits) {
    m_pMessages = std::make_unique<cCritMsgCapture>();
    m_Images.assign(1, TakeWorldImage(m_pEditorWR));
    m_Names.assign(1, "the start");
    m_Depth = 0;
    std::string failure;
    sWorldImage now;
    if (!Holds("the start", nullptr, &now, &failure))
        return failure;
    // Refused operations and draws that came to nothing do not count towards `edits`.
    while (m_Figures.edits < edits) {
        if (m_Depth > 0 && Below(kStepBackOdds) == 0) {
            const int back = 1 + Below(std::min(static_cast<int>(m_Depth), kLongestStepBack));
            for (int i = 0; i < back; ++i)
                if (!Replay(true, &failure))
                    return failure;
            // Redoes 0 to `back` steps, so never more than were just undone. Whatever is left is
            // the redo list that the next edit has to cut.
            for (int i = Below(back + 1); i > 0; --i)
                if (!Replay(false, &failure))
                    return failure;
            continue;
        }
        if (Below(kPrimitiveChangeOdds) == 0) {
            m_Keys.SetKey("solid_create_mode", Below(4));
            m_Keys.SetKey("solid_side_count", 3 + Below(6));
        }
        if (!Edit(&failure) && !failure.empty())
            return failure;
    }
    while (m_Depth > 0)
        if (!Replay(true, &failure))
            return failure;
    // An action left over here was recorded by some step without being counted as an edit.
    if (m_pUndo->CanUndo() != 0)
        return "more actions than edits to undo";
    // Written as a sum because m_Images.size() - 1 would be easy to get wrong with unsigned
    // values; the last image is the world after the newest edit.
    while (m_Depth + 1 < m_Images.size())
        if (!Replay(false, &failure))
            return failure;
    if (m_pUndo->CanRedo() != 0)
        return "more actions than edits to redo";
    return std::string();
}
