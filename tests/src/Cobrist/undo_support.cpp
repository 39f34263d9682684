/*
 * Turns the world into a value that can be compared, and puts the differences between two such
 * values into words. TakeWorldImage walks over all brushes, serializes each one and files it by
 * edit space and ID, or by content if a CSG run made it. Name and ContentRecord call each other,
 * so that a reference to a derived brush is spelled by what that brush holds and not by its
 * changing ID. The code reads and patches fields at fixed places in the serialized records, so a
 * change to the record layout has to be followed here.
 */
#include "undo_support.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <sstream>

#include "Cobrist/ibrushgrp.h"
#include "Cobrist/ibrushrel.h"
#include "Cobrist/ibrushset.h"
#include "Cobrist/ifbrush.h"
#include "Cobrist/isolid.h"
#include "comtools/apis/ipointer.h"
#include "persist_support.h"
#include "quillon/appobj.h"

namespace {

constexpr int32_t kDerivedFlags = kBF_SubResult | kBF_HollowResult;
// One direction of each relation is enough; the image would only repeat itself with the opposite
// one.
constexpr int32_t kForwardKinds[] = {kBrushRel_CutBy, kBrushRel_SubtractionResult, kBrushRel_SourceResult,
                                     kBrushRel_HollowResult, kBrushRel_AppliesTo};

constexpr size_t kFlagsOffset = 12;  // of the flag word in every brush record

bool IsDerived(IEditBrush* brush) { return (brush->GetFlags() & kDerivedFlags) != 0; }

// The string serves as a byte container: it may hold zero bytes, and it compares and sorts by
// content.
std::string Record(IEditBrush* brush) {
    const tBytes bytes = BytesWritten([brush](INxStream* s) { brush->Write(s); });
    return std::string(bytes.begin(), bytes.end());
}

// Declared ahead because ContentRecord and Name are mutually recursive. The recursion ends only if
// derived brushes do not show each other's faces in a circle.
std::string Name(IEditBrush* brush);
int32_t RedirectCount(IEditBrush* brush);

// Takes out of a record what CSG runs mark: two flags, and the solid type
// "cut" that follows from one of them.
void MaskRunMarks(IEditBrush* brush, std::string* record) {
    // Copied out and back with memcpy, since the word need not be aligned inside the string.
    int32_t flags = 0;
    std::memcpy(&flags, record->data() + kFlagsOffset, 4);
    flags &= ~(kBF_HasSubResults | kBF_CSGChanged);
    std::memcpy(record->data() + kFlagsOffset, &flags, 4);
    if (brush->GetType() != kEBT_Solid)
        return;
    // The solid type, then the redirections, end the record.
    const size_t typeOffset = record->size() - 8 - 8 * static_cast<size_t>(RedirectCount(brush));
    // Each redirection takes 8 bytes and the type starts 8 bytes before them: in a record of 200
    // bytes with two redirections it is at 200 - 8 - 16 = 176.
    int32_t type = 0;
    std::memcpy(&type, record->data() + typeOffset, 4);
    if (type == kST_Cut)
        type = kST_Plain;
    std::memcpy(record->data() + typeOffset, &type, 4);
}

// The faces of a solid brush that show another brush's face: the record's
// last entries, which name that brush by its ID.
int32_t RedirectCount(IEditBrush* brush) {
    cAutoIPtr<ISolidBrush> solid(QueryInterfacePtr<ISolidBrush>(brush, IID_ISolidBrush));
    cAutoIPtr<IEditFaceBrush> faces(QueryInterfacePtr<IEditFaceBrush>(brush, IID_IEditFaceBrush));
    int32_t count = 0;
    // A brush without the solid or face interface, such as a group, skips the loop and counts 0.
    for (int face = 0; solid != nullptr && faces != nullptr && face < faces->GetNumFaces(); ++face) {
        IEditBrush* source = nullptr;
        int sourceFace = 0;
        // Keeps the last redirected face plus one, not the number of redirected faces:
        // redirections on faces 1 and 4 give 5.
        if (solid->GetFaceRedirect(face, &source, &sourceFace) != 0)
            count = face + 1;
    }
    return count;
}

// The record without its leading brush ID, its face redirections naming
// their brushes as Name does.
std::string ContentRecord(IEditBrush* brush) {
    const std::string record = Record(brush);
    const int32_t redirects = RedirectCount(brush);
    // Drops the 4 bytes of the ID in front and the redirections at the end, which hold IDs as
    // well: 100 bytes with two redirections leave 80.
    std::string content = record.substr(4, record.size() - 4 - 8 * static_cast<size_t>(redirects));
    cAutoIPtr<ISolidBrush> solid(QueryInterfacePtr<ISolidBrush>(brush, IID_ISolidBrush));
    for (int face = 0; face < redirects; ++face) {
        IEditBrush* source = nullptr;
        int sourceFace = 0;
        // Faces below the count without a redirection still add "|none", so the position of each
        // entry tells its face.
        content += solid->GetFaceRedirect(face, &source, &sourceFace) != 0
                       ? "|" + Name(source) + ":" + std::to_string(sourceFace)
                       : std::string("|none");
    }
    return content;
}

std::string Name(IEditBrush* brush) {
    if (IsDerived(brush)) {
        std::ostringstream out;
        // The hash keeps names short. It need only be stable within one process, where both images
        // are taken. Derived brushes with equal content share a name, which is why relations are
        // kept in a multiset.
        out << "derived#" << std::hash<std::string>()(ContentRecord(brush));
        return out.str();
    }
    return "brush" + std::to_string(brush->GetID());
}

// The group ID and flags of a record.
std::string Head(const std::string& record) {
    // Needs a record of at least 16 bytes that starts with the ID; content records must get four
    // bytes put in front first.
    int32_t group = 0, flags = 0;
    std::memcpy(&group, record.data() + 8, 4);
    std::memcpy(&flags, record.data() + kFlagsOffset, 4);
    std::ostringstream out;
    out << "group " << group << " flags 0x" << std::hex << flags;
    return out.str();
}

size_t FirstDifference(const std::string& a, const std::string& b) {
    size_t i = 0;
    // If one string is the start of the other, the result is the length of the shorter one.
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return i;
}

template <class C>
void ListFirstDifference(std::ostringstream& out, const char* what, const C& expected, const C& actual) {
    // Prints the sizes only, so sets of equal size with different entries read as "3 expected, 3
    // found".
    if (expected != actual)
        out << what << ": " << expected.size() << " expected, " << actual.size() << " found\n";
}

}  // namespace

sWorldImage TakeWorldImage(IEditorWR* wr, bool derived) {
    sWorldImage image;
    cAutoIPtr<IBrushRel> rel(AppGetObj<IBrushRel>(IID_IBrushRel));
    for (IEditBrush* brush : AllBrushes(wr)) {
        if (IsDerived(brush)) {
            if (derived)
                image.derived.insert(ContentRecord(brush));
            // Relations that start from a derived brush are not recorded; those that lead to one
            // are, from the other side.
            continue;
        }
        // A reference to the entry in the map, so that the masking below changes the stored
        // record.
        std::string& record = image.primaries[{brush->GetEditSpaceID(), brush->GetID()}] = Record(brush);
        if (!derived)
            MaskRunMarks(brush, &record);
        if (brush->GetType() == kEBT_Group) {
            cAutoIPtr<IBrushGroup> group(QueryInterfacePtr<IBrushGroup>(brush, IID_IBrushGroup));
            cAutoIPtr<IBrushGroup> filed(wr->GetGroup(group->GetGroupID()));
            // A group counts as filed only if its ID leads back to this very brush. A group that
            // is in the world but absent from the table thus shows up as a difference.
            if (filed == group)
                image.groups.insert(group->GetGroupID());
        }
        for (const int32_t kind : kForwardKinds) {
            // The other kinds come from CSG runs; restrictions are the user's own choice and stay
            // in either image.
            if (!derived && kind != kBrushRel_AppliesTo)
                continue;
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
    {
        std::vector<std::string> missing, extra;
        // Works because multisets are sorted, and it respects repeats: content expected twice and
        // found once is listed as missing once.
        std::set_difference(expected.derived.begin(), expected.derived.end(), actual.derived.begin(),
                            actual.derived.end(), std::back_inserter(missing));
        std::set_difference(actual.derived.begin(), actual.derived.end(), expected.derived.begin(),
                            expected.derived.end(), std::back_inserter(extra));
        // Shows three at most. A missing and an extra brush are paired by sort order alone, so
        // they need not be the same fragment.
        for (size_t i = 0; i < missing.size() && i < 3; ++i) {
            // "1234" takes the place of the 4-byte ID that ContentRecord cut off, so that the
            // offsets in Head fit; the 4 added below turns the position into one of the whole
            // record.
            out << "  missing derived (size " << missing[i].size() << ", " << Head("1234" + missing[i]) << ")";
            if (i < extra.size())
                out << " vs found (size " << extra[i].size() << ", " << Head("1234" + extra[i]) << ") from byte "
                    << FirstDifference(missing[i], extra[i]) + 4;
            out << "\n";
        }
    }
    ListFirstDifference(out, "relations", expected.relations, actual.relations);
    ListFirstDifference(out, "groups", expected.groups, actual.groups);
    return out.str();
}

std::vector<uint8_t> SaveIntoMemory() {
    return BytesWritten([](INxStream* s) { BrushPersistClient()->Save(0, s); });
}
