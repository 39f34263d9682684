// The parts of the world check that compare tables with the brushes: the ID
// managers, the group table and the relations.
#include <algorithm>
#include <iterator>

#include "Cobrist/EditWR.h"
#include "Cobrist/ibrushgrp.h"
#include "Cobrist/ibrushrel.h"
#include "comtools/apis/ipointer.h"
#include "persist_support.h"
#include "qmx/conwr.h"
#include "quillon/appobj.h"
#include "quillon/idman.h"
#include "world_check_parts.h"

namespace {

// Shows at most eight IDs; a ninth turns the rest into ", ...".
std::string List(const std::vector<int32_t>& ids) {
    std::string text;
    for (size_t i = 0; i < ids.size() && i < 8; ++i)
        text += (i == 0 ? "" : ", ") + std::to_string(ids[i]);
    return ids.size() > 8 ? text + ", ..." : text;
}

// Compares the IDs in use with those expected (`allowed` may be in use too).
void CompareIDs(const char* what, IIDManager* ids, const std::set<int32_t>& expected, const std::set<int32_t>& allowed,
                cWorldFaults& faults) {
    // set_difference needs both ranges sorted, which holds because UsedIDs answers in ascending
    // order and a std::set is ordered.
    const std::vector<int32_t> used = UsedIDs(ids);
    std::vector<int32_t> free, stray, open;
    // With 1, 2, 5 expected and 1, 5, 7 in use, 2 ends up in `free` and 7 in `stray`, unless
    // `allowed` has 7. An allowed ID that is not in use is no fault.
    std::set_difference(expected.begin(), expected.end(), used.begin(), used.end(), std::back_inserter(free));
    for (const int32_t id : used) {
        if (expected.count(id) == 0 && allowed.count(id) == 0)
            stray.push_back(id);
        // Asked of every used ID, expected or not, so one ID can be reported both as stray and as
        // still loading.
        if (ids->IsLoadedID(id))
            open.push_back(id);
    }
    if (!free.empty())
        faults.Add() << what << " IDs " << List(free) << " are held but free in their ID manager";
    if (!stray.empty())
        faults.Add() << what << " IDs " << List(stray) << " are marked in use, but nothing holds them";
    if (!open.empty())
        faults.Add() << what << " IDs " << List(open) << " still belong to a load that has not ended";
}

// The relation section as the relation manager saves it: for each brush
// with relations, its ID, the count and {kind, brush ID} per entry; -1 ends.
struct sRelationEntry {
    int32_t from, kind, to;
};

// Saves the manager into memory and parses the bytes. Entries are appended as they are read, so
// after a false return the vector may hold part of the table.
bool ReadRelationTable(IBrushRel* rel, std::vector<sRelationEntry>* entries) {
    const tBytes bytes = BytesWritten([rel](INxStream* s) { rel->Save(s); });
    size_t at = 0;
    // Reads four bytes, lowest first, and moves on; with fewer than four left it fails without
    // moving. The top byte is widened to unsigned so that its shift cannot overflow a signed int.
    auto next = [&](int32_t* value) {
        if (at + 4 > bytes.size())
            return false;
        *value = static_cast<int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                      static_cast<uint32_t>(bytes[at + 3]) << 24);
        at += 4;
        return true;
    };
    for (;;) {
        int32_t from = 0, count = 0;
        if (!next(&from))
            return false;
        // The end mark is recognised only where a brush ID is due, and must be the last thing in
        // the data; trailing bytes make the table unreadable.
        if (from == -1)
            return at == bytes.size();
        // A count that is too large needs no test of its own: the reads below fail when the bytes
        // run out.
        if (!next(&count) || count < 0)
            return false;
        for (int32_t i = 0; i < count; ++i) {
            sRelationEntry entry{from, 0, 0};
            if (!next(&entry.kind) || !next(&entry.to))
                return false;
            entries->push_back(entry);
        }
    }
}

}  // namespace

// Builds the IDs that should be in use from the brushes and spaces themselves and compares each
// manager with them. IDs in the departed sets may be in use or free.
void CheckIDManagers(const sWorldView& view, const std::set<int32_t>& departedBrushes,
                     const std::set<int32_t>& departedGroups, cWorldFaults& faults) {
    faults.Kind("ID managers");
    std::set<int32_t> brushes, groups, spaces;
    for (IEditBrush* brush : view.all) {
        if (!brushes.insert(brush->GetID()).second)
            faults.Add() << "brush ID " << brush->GetID() << " is held by two brushes";
        // Only group brushes vouch for a group ID. Members that carry an ID without a group are
        // left to CheckGroupTable.
        if (brush->GetType() == kEBT_Group)
            groups.insert(brush->GetGroupID());
    }
    // Space 0 is not expected in the manager, so its ID would be reported as stray if marked in
    // use.
    for (const int32_t space : view.spaces)
        if (space != 0)
            spaces.insert(space);
    cAutoIPtr<IIDManager> brushIDs(view.wr->GetBrushIDManager());
    cAutoIPtr<IIDManager> groupIDs(view.wr->GetGroupIDManager());
    cAutoIPtr<IIDManager> spaceIDs(view.wr->GetEditSpaceIDManager());
    CompareIDs("brush", brushIDs, brushes, departedBrushes, faults);
    CompareIDs("group", groupIDs, groups, departedGroups, faults);
    CompareIDs("edit-space", spaceIDs, spaces, {}, faults);
    cAutoIPtr<IConWR> cells(AppGetObj<IConWR>(IID_IConWR));
    if (cells != nullptr) {
        cAutoIPtr<IIDManager> cellIDs(cells->GetCellIDManager());
        // CellsInService itself starts from the used IDs, so this comparison brings out IDs
        // without a cell and loads that have not ended, not cells whose ID is free.
        CompareIDs("cell", cellIDs, CellsInService(), {}, faults);
    }
}

std::set<int32_t> CellsInService() {
    std::set<int32_t> cells;
    cAutoIPtr<IConWR> service(AppGetObj<IConWR>(IID_IConWR));
    if (service == nullptr)
        return cells;
    cAutoIPtr<IIDManager> cellIDs(service->GetCellIDManager());
    // Every cell keeps its ID in use while it exists.
    for (const int32_t id : UsedIDs(cellIDs)) {
        cAutoIPtr<IConCell> cell(service->GetCell(id));
        if (cell != nullptr)
            cells.insert(id);
    }
    return cells;
}

void CheckGroupTable(const sWorldView& view, cWorldFaults& faults) {
    faults.Kind("group table");
    // A multiset, so that a group listing brush 4 twice differs from the single brush 4 that
    // carries its ID.
    std::map<int32_t, std::multiset<int32_t>> carried;  // group ID -> brushes carrying it
    for (IEditBrush* brush : view.all) {
        if (brush->GetType() == kEBT_Group)
            continue;
        const bool grouped = view.Has(kBF_Grouped, brush);
        // Either mismatch is a fault: a flag without an ID, or an ID without the flag. The ID
        // alone decides the tally below.
        if (grouped != (brush->GetGroupID() != kNoGroup))
            faults.Add() << BrushName(brush) << " has group ID " << brush->GetGroupID()
                         << " and a grouped flag that disagree";
        if (brush->GetGroupID() != kNoGroup)
            carried[brush->GetGroupID()].insert(brush->GetID());
    }
    std::vector<int32_t> brushIDs, filedIDs, spaceIDs;
    static_cast<cEditorWR*>(view.wr)->GetWorldIDs(&brushIDs, &filedIDs, &spaceIDs);
    // Starts as everything filed; each group brush strikes out its own ID, and what remains at the
    // end has no group brush.
    std::set<int32_t> filed(filedIDs.begin(), filedIDs.end());
    for (IEditBrush* brush : view.all) {
        if (brush->GetType() != kEBT_Group)
            continue;
        cAutoIPtr<IBrushGroup> group(QueryInterfacePtr<IBrushGroup>(brush, IID_IBrushGroup));
        const int32_t groupID = group->GetGroupID();
        cAutoIPtr<IBrushGroup> found(view.wr->GetGroup(groupID));
        // Compares the objects, not the IDs: if two group brushes share an ID, the lookup yields
        // one of them and the other is reported.
        if (found != group)
            faults.Add() << "group " << groupID << " (" << BrushName(brush) << ") is not filed under its ID";
        filed.erase(groupID);
        std::multiset<int32_t> members;
        for (int32_t i = 0; i < group->GetNumBrushes(); ++i) {
            IEditBrush* member = group->AccessBrush(i);
            // Looked up by pointer, so a listed brush that is not in the world is reported without
            // being read.
            if (view.live.count(member) == 0)
                faults.Add() << "group " << groupID << " lists a brush that is not in the world";
            else
                members.insert(member->GetID());
        }
        // For an ID nobody carries, the lookup creates an empty set, which equals the members of
        // an empty group. The erase below removes it again, so only IDs without a group brush
        // reach the last loops.
        if (members != carried[groupID])
            faults.Add() << "group " << groupID << " lists " << members.size() << " brushes, but "
                         << carried[groupID].size() << " carry its ID";
        carried.erase(groupID);
    }
    for (const auto& [groupID, members] : carried)
        faults.Add() << members.size() << " brushes carry group ID " << groupID << ", which no group of the world has";
    for (const int32_t groupID : filed)
        faults.Add() << "group " << groupID << " is filed, but no group brush of the world has that ID";
}

void CheckRelations(const sWorldView& view, cWorldFaults& faults) {
    faults.Kind("relations");
    cAutoIPtr<IBrushRel> rel(AppGetObj<IBrushRel>(IID_IBrushRel));
    if (rel == nullptr)
        return;
    std::vector<sRelationEntry> entries;
    if (!ReadRelationTable(rel, &entries)) {
        faults.Add() << "the relation table cannot be read back";
        return;
    }
    // Holds every relation with its number of copies, since below both the entry and its mirror
    // must occur exactly once.
    std::multiset<std::tuple<int32_t, int32_t, int32_t>> all;
    for (const sRelationEntry& e : entries)
        all.insert({e.from, e.kind, e.to});
    for (const sRelationEntry& e : entries) {
        // A relation 3 -> 7 needs 7 -> 3 with the reverse bit flipped. The XOR sets or clears that
        // bit, so the same test serves both directions; two mirrors are as wrong as none.
        const char* mirror = all.count({e.to, e.kind ^ kBrushRel_Reverse, e.from}) == 1 ? "" : ", without one mirror";
        const bool fromLive = view.byID.count(e.from) != 0, toLive = view.byID.count(e.to) != 0;
        // One line gathers all that is wrong with an entry. An entry held twice is visited twice
        // and gives two lines.
        if (!fromLive || !toLive || *mirror != '\0' || all.count({e.from, e.kind, e.to}) != 1)
            faults.Add() << "the relation " << e.from << " -> " << e.to << " of kind 0x" << std::hex << e.kind
                         << std::dec << (fromLive ? "" : ", from a brush not in the world")
                         << (toLive ? "" : ", to a brush not in the world") << mirror
                         << (all.count({e.from, e.kind, e.to}) != 1 ? ", held twice" : "");
    }
}
