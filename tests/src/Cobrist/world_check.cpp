/*
 * Reads an editor world into one snapshot, tests it for contradictions and returns the findings as
 * text, empty when there are none. A follower connected to the world notes the IDs of brushes and
 * groups that leave it, so a checker has to exist before the edits whose departures matter. Each
 * check prunes those notes, takes the snapshot, and runs the selected parts over it, with one
 * fault list collecting from them all.
 */
#include "world_check.h"

#include "Cobrist/BrushSet.h"
#include "Cobrist/ibrushcsg.h"
#include "Cobrist/ibrushgrp.h"
#include "comtools/apis/ipointer.h"
#include "persist_support.h"
#include "quillon/appobj.h"
#include "quillon/critmsg.h"
#include "quillon/idman.h"
#include "world_check_parts.h"

// --- what is found ------------------------------------------------------------

std::ostream& cWorldFaults::Add() {
    // The count goes up before the stream is chosen. Faults beyond kShownPerKind are written to
    // m_Dropped, so callers can stream their text without a test; only their number reaches the
    // result. Kind has to be set beforehand, as it labels the entry.
    const int count = ++m_Counts[m_Kind];
    std::ostringstream& out = count <= kShownPerKind ? m_Shown : m_Dropped;
    out << "\n" << m_Kind << ": ";
    return out;
}

// Kinds over the limit get a closing line with the remainder: with a limit of 10, 12 faults would
// add "2 more".
std::string cWorldFaults::Text() const {
    std::string text = m_Shown.str();
    for (const auto& [kind, count] : m_Counts)
        if (count > kShownPerKind)
            text += "\n" + kind + ": " + std::to_string(count - kShownPerKind) + " more";
    // Each entry begins with a newline, so the first character is cut. The empty case is split off
    // because substr(1) throws on an empty string.
    return text.empty() ? text : text.substr(1);
}

// --- the world read -----------------------------------------------------------

namespace {

// Edit spaces are looked for beyond the highest edit-space ID in use, so that
// a space whose ID is free is found too.
constexpr int32_t kSpacesBeyondUsedIDs = 64;

}  // namespace

// The view holds borrowed pointers, so it is good only until the world is next edited.
sWorldView ReadWorld(IEditorWR* wr) {
    sWorldView view{wr, {}, {}, {}, {}, {}};
    cAutoIPtr<IIDManager> spaceIDs(wr->GetEditSpaceIDManager());
    const std::vector<int32_t> used = UsedIDs(spaceIDs);
    // Taking back() as the highest ID relies on UsedIDs giving them in ascending order. With none
    // in use, IDs 0 to 64 are tried; with 3 as the last, 0 to 67.
    const int32_t last = (used.empty() ? 0 : used.back()) + kSpacesBeyondUsedIDs;
    for (int32_t id = 0; id <= last; ++id) {
        IEditSpace* space = wr->AccessEditSpace(id);
        if (space == nullptr)
            continue;
        view.spaces.push_back(id);
        // Indexing creates the entry, so a space without brushes is present with an empty list.
        std::vector<IEditBrush*>& held = view.held[id];
        for (IEditBrush* brush = space->GetFirstBrush(-1, -1, 0); brush != nullptr;
             brush = space->GetNextBrush(brush, -1, -1, 0)) {
            held.push_back(brush);  // the space keeps it; GetNextBrush releases ours
            view.all.push_back(brush);
            view.live.insert(brush);
            view.byID[brush->GetID()] = brush;
        }
    }
    return view;
}

std::string BrushName(IEditBrush* brush) {
    if (brush == nullptr)
        return "no brush";
    return "brush " + std::to_string(brush->GetID()) + " (space " + std::to_string(brush->GetEditSpaceID()) +
           ", flags 0x" +
           [&] {
               // A stream is used because std::to_string writes decimal only; flags of 26 come out
               // as 1a.
               std::ostringstream hex;
               hex << std::hex << brush->GetFlags();
               return hex.str();
           }() +
           ")";
}

// Takes the IDs from the manager's written form: the first four bytes are skipped, then every four
// make one ID, lowest byte first. Bytes 2c 01 00 00 give 300. An incomplete rest at the end is
// ignored, and the top byte is made unsigned before its shift to keep clear of the int sign bit.
std::vector<int32_t> UsedIDs(IIDManager* ids) {
    const tBytes bytes = BytesWritten([ids](INxStream* s) { ids->Write(s); });
    std::vector<int32_t> used;
    for (size_t at = 4; at + 4 <= bytes.size(); at += 4)
        used.push_back(static_cast<int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                            static_cast<uint32_t>(bytes[at + 3]) << 24));
    return used;
}

// --- following the world ------------------------------------------------------

// Notes the brushes that leave the world (an undo packet may hold them, and
// their IDs, until it goes).
class cWorldCheck::cFollower : public cDefaultEditorWRSink {
public:
    HRESULT OnWREdit(int32_t event) override {
        if ((event & kWRE_Reset) != 0) {
            // The ID managers are reset with the world: the IDs held by what
            // left it are free from now on.
            m_DepartedBrushes.clear();
            m_DepartedGroups.clear();
        }
        return S_OK;
    }
    HRESULT OnBrushEdit(IEditBrush* brush, int32_t bits) override {
        // A brush destroyed outside any edit space is not noted. The IDs are read now, while the
        // brush can still be asked.
        if ((bits & kBM_Destroy) != 0 && brush->GetEditSpaceID() != kNoEditSpace) {
            m_DepartedBrushes.insert(brush->GetID());
            if (brush->GetType() == kEBT_Group)
                m_DepartedGroups.insert(brush->GetGroupID());
        }
        return S_OK;
    }

    // Forgets what is gone for good: a brush whose ID is free.
    void Prune(IEditorWR* wr) {
        cAutoIPtr<IIDManager> brushIDs(wr->GetBrushIDManager());
        cAutoIPtr<IIDManager> groupIDs(wr->GetGroupIDManager());
        // Brush and group IDs come from separate managers, so each set is pruned against its own.
        std::erase_if(m_DepartedBrushes, [&](int32_t id) { return !brushIDs->IsUsed(id); });
        std::erase_if(m_DepartedGroups, [&](int32_t id) { return !groupIDs->IsUsed(id); });
    }

    std::set<int32_t> m_DepartedBrushes;
    std::set<int32_t> m_DepartedGroups;
};

cWorldCheck::cWorldCheck(IEditorWR* wr) : m_pEditorWR(wr), m_pFollower(new cFollower) {
    // Departures are noted from here on; earlier ones stay unknown to this checker.
    m_pEditorWR->Connect(m_pFollower);
}

cWorldCheck::~cWorldCheck() {
    // Disconnecting first stops the world's calls before the checker gives up its own reference.
    m_pEditorWR->Disconnect(m_pFollower);
    m_pFollower->Release();
}

void cWorldCheck::CheckKept(const sWorldView& view, unsigned parts, cWorldFaults& faults) {
    // This kind labels the three tests that follow, up to the CSG-pending brushes.
    faults.Kind("locks");
    if (m_pEditorWR->IsBrushNotifyLocked())
        faults.Add() << "brush notifications are still locked";
    cAutoIPtr<IBrushCSG> csg(AppGetObj<IBrushCSG>(IID_IBrushCSG));
    if (csg != nullptr && csg->IsUpdating())
        faults.Add() << "a CSG run is still open";
    for (IEditBrush* brush : view.all)
        if (view.Has(kBF_CSGChanged, brush))
            faults.Add() << BrushName(brush) << " is left CSG-pending";
    CheckIDManagers(view, m_pFollower->m_DepartedBrushes, m_pFollower->m_DepartedGroups, faults);
    CheckGroupTable(view, faults);
    CheckRelations(view, faults);
    CheckMeshes(view, parts, faults);
    CheckCells(view, faults);
    CheckSpatialIndex(view, faults);
}

std::string cWorldCheck::Check(unsigned parts) {
    // Takes the place of the message list when kWCP_Silence is not asked for, so the last loop
    // adds nothing.
    static const std::vector<sCritMsgRecord> kNone;
    cWorldFaults faults;
    // What the world says while it is read is a fault of its own.
    cCritMsgCapture messages;
    // Done before the tests, so that they are given only departed IDs that are still in use.
    m_pFollower->Prune(m_pEditorWR);
    const sWorldView view = ReadWorld(m_pEditorWR);

    if ((parts & kWCP_Kept) != 0)
        CheckKept(view, parts, faults);
    if ((parts & kWCP_SavedResults) != 0) {
        CheckFragments(view, faults);
        CheckWalls(view, faults);
    }
    // Comes last so that messages raised by the checks above count too, not just those of
    // ReadWorld.
    faults.Kind("messages");
    for (const sCritMsgRecord& message : (parts & kWCP_Silence) != 0 ? messages.Messages() : kNone)
        faults.Add() << "reading the world raised \"" << message.text << "\" (" << message.file << ":" << message.line
                     << ")";
    return faults.Text();
}

// The checker lives for this one call and has seen no departures. Where an undo packet may still
// hold deleted brushes, use a cWorldCheck made before the edits.
std::string CheckWorld(IEditorWR* wr, unsigned parts) { return cWorldCheck(wr).Check(parts); }
