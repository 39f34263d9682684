#include "undo_support.h"

#include <cstring>
#include <sstream>

#include "Cobrist/ibrushgrp.h"
#include "Cobrist/ibrushrel.h"
#include "Cobrist/ibrushset.h"
#include "comtools/apis/ipointer.h"
#include "persist_support.h"
#include "quillon/appobj.h"

namespace {

constexpr int32_t kDerivedFlags = kBF_SubResult | kBF_HollowResult;
constexpr int32_t kForwardKinds[] = {kBrushRel_CutBy, kBrushRel_SubtractionResult, kBrushRel_SourceResult,
                                     kBrushRel_HollowResult, kBrushRel_AppliesTo};

bool IsDerived(IEditBrush* brush) { return (brush->GetFlags() & kDerivedFlags) != 0; }

std::string Record(IEditBrush* brush) {
    const tBytes bytes = BytesWritten([brush](INxStream* s) { brush->Write(s); });
    return std::string(bytes.begin(), bytes.end());
}

// The record without its leading brush ID.
std::string ContentRecord(IEditBrush* brush) { return Record(brush).substr(4); }

std::string Name(IEditBrush* brush) {
    if (IsDerived(brush)) {
        std::ostringstream out;
        out << "derived#" << std::hash<std::string>()(ContentRecord(brush));
        return out.str();
    }
    return "brush" + std::to_string(brush->GetID());
}

// The group ID and flags of a record.
std::string Head(const std::string& record) {
    int32_t group = 0, flags = 0;
    std::memcpy(&group, record.data() + 8, 4);
    std::memcpy(&flags, record.data() + 12, 4);
    std::ostringstream out;
    out << "group " << group << " flags 0x" << std::hex << flags;
    return out.str();
}

size_t FirstDifference(const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return i;
}

template <class C>
void ListFirstDifference(std::ostringstream& out, const char* what, const C& expected, const C& actual) {
    if (expected != actual)
        out << what << ": " << expected.size() << " expected, " << actual.size() << " found\n";
}

}  // namespace

sWorldImage TakeWorldImage(IEditorWR* wr) {
    sWorldImage image;
    cAutoIPtr<IBrushRel> rel(AppGetObj<IBrushRel>(IID_IBrushRel));
    for (IEditBrush* brush : AllBrushes(wr)) {
        if (IsDerived(brush))
            image.derived.insert(ContentRecord(brush));
        else
            image.primaries[{brush->GetEditSpaceID(), brush->GetID()}] = Record(brush);
        if (brush->GetType() == kEBT_Group) {
            cAutoIPtr<IBrushGroup> group(QueryInterfacePtr<IBrushGroup>(brush, IID_IBrushGroup));
            cAutoIPtr<IBrushGroup> filed(wr->GetGroup(group->GetGroupID()));
            if (filed == group)
                image.groups.insert(group->GetGroupID());
        }
        for (const int32_t kind : kForwardKinds) {
            cAutoIPtr<IBrushSet> to(rel->GetRelatedBrushes(kind, brush, nullptr));
            for (int32_t i = 0; i < to->GetNumBrushes(); ++i)
                image.relations.insert(Name(brush) + " " + std::to_string(kind) + " " + Name(to->AccessBrush(i)));
        }
    }
    return image;
}

std::string DescribeDifference(const sWorldImage& expected, const sWorldImage& actual) {
    std::ostringstream out;
    for (const auto& [key, record] : expected.primaries) {
        const auto found = actual.primaries.find(key);
        if (found == actual.primaries.end())
            out << "brush " << key.second << " of space " << key.first << " is missing\n";
        else if (found->second != record)
            out << "brush " << key.second << " differs from byte " << FirstDifference(record, found->second) << " of "
                << record.size() << " (record head " << Head(record) << " expected, " << Head(found->second)
                << " found)\n";
    }
    for (const auto& [key, record] : actual.primaries)
        if (expected.primaries.count(key) == 0)
            out << "brush " << key.second << " of space " << key.first << " is new\n";
    ListFirstDifference(out, "derived brushes", expected.derived, actual.derived);
    ListFirstDifference(out, "relations", expected.relations, actual.relations);
    ListFirstDifference(out, "groups", expected.groups, actual.groups);
    return out.str();
}

std::vector<uint8_t> SaveIntoMemory() {
    return BytesWritten([](INxStream* s) { BrushPersistClient()->Save(0, s); });
}
