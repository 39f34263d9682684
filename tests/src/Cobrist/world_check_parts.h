// The parts of the world check (world_check.h), each comparing one kind of
// derived state with the primary brushes, and what they share.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Cobrist/ieditwr.h"
#include "Cobrist/iedspace.h"

// The differences found, a few of each kind.
class cWorldFaults {
public:
    // Starts the lines of one kind (a part of the check).
    void Kind(const char* kind) { m_Kind = kind; }
    std::ostream& Add();
    std::string Text() const;

private:
    static constexpr int kShownPerKind = 6;
    std::string m_Kind;
    std::map<std::string, int> m_Counts;
    std::ostringstream m_Shown;
    std::ostringstream m_Dropped;  // what goes beyond the shown lines
};

// The world as the check reads it.
struct sWorldView {
    IEditorWR* wr;
    std::vector<int32_t> spaces;                       // IDs of the edit spaces, ascending
    std::map<int32_t, std::vector<IEditBrush*>> held;  // space -> its brushes in ID order, borrowed
    std::vector<IEditBrush*> all;                      // every brush of every space, by space and ID
    std::set<IEditBrush*> live;                        // the same, to look up
    std::map<int32_t, IEditBrush*> byID;

    bool Has(int32_t flags, IEditBrush* brush) const { return (brush->GetFlags() & flags) != 0; }
};

sWorldView ReadWorld(IEditorWR* wr);
std::string BrushName(IEditBrush* brush);

// `departedBrushes` and `departedGroups`: IDs that brushes which left the
// world may still hold.
void CheckIDManagers(const sWorldView& view, const std::set<int32_t>& departedBrushes,
                     const std::set<int32_t>& departedGroups, cWorldFaults& faults);
void CheckGroupTable(const sWorldView& view, cWorldFaults& faults);
void CheckRelations(const sWorldView& view, cWorldFaults& faults);
// Of the parts (eWorldCheckParts), kWCP_NoSurplusMeshes adds that the
// renderer worlds hold nothing beyond what the faces use.
void CheckMeshes(const sWorldView& view, unsigned parts, cWorldFaults& faults);
void CheckCells(const sWorldView& view, cWorldFaults& faults);
void CheckSpatialIndex(const sWorldView& view, cWorldFaults& faults);
void CheckFragments(const sWorldView& view, cWorldFaults& faults);
void CheckWalls(const sWorldView& view, cWorldFaults& faults);

// The IDs an ID manager holds in use, ascending, as it stores them.
struct IIDManager;
std::vector<int32_t> UsedIDs(IIDManager* ids);
// The cells of the cell service now.
std::set<int32_t> CellsInService();
