/*
 * Turns the state of an editor world into an image of strings, numbers and portal planes, and
 * compares two such images in words. TakeWorldImage walks the brushes and stores the records of
 * the user's own under space and brush ID, but the derived ones by content, so that a CSG result
 * made again under a new ID still matches. It then lets TakeCellImage add cells and portals, which
 * needs those records in place, and DrawnTriangles add what the renderer holds. DescribeDifference
 * takes two images and lists where they part, with an empty string for none.
 */
#include "undo_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <sstream>

#include "Cobrist/ibrushgrp.h"
#include "Cobrist/ibrushobjmap.h"
#include "Cobrist/ibrushrel.h"
#include "Cobrist/ibrushset.h"
#include "Cobrist/ifbrush.h"
#include "Cobrist/iobjbrush.h"
#include "Cobrist/iqmxbrush.h"
#include "Cobrist/isolid.h"
#include "comtools/apis/ipointer.h"
#include "object/objsys.h"
#include "persist_support.h"
#include "qmx/conwr.h"
#include "quillon/appobj.h"
#include "renderer/rendworld.h"

namespace {

// Either flag alone makes a brush derived.
constexpr int32_t kDerivedFlags = kBF_SubResult | kBF_HollowResult;
// TakeWorldImage asks for these kinds and no others, so a change in a relation of another kind
// doesn't show in an image.
constexpr int32_t kForwardKinds[] = {kBrushRel_CutBy, kBrushRel_SubtractionResult, kBrushRel_SourceResult,
                                     kBrushRel_HollowResult, kBrushRel_AppliesTo};

// MaskRunMarks and Head both rely on this offset; if the brush record gains or loses a field
// before the flags, it must move with it.
constexpr size_t kFlagsOffset = 12;  // of the flag word in every brush record

bool IsDerived(IEditBrush* brush) { return (brush->GetFlags() & kDerivedFlags) != 0; }

// The bytes go into a std::string, zero bytes included, so that records can be ordered, hashed and
// cut like text.
std::string Record(IEditBrush* brush) {
    const tBytes bytes = BytesWritten([brush](INxStream* s) { brush->Write(s); });
    return std::string(bytes.begin(), bytes.end());
}

// Declared early because Name and ContentRecord call each other, and MaskRunMarks needs the count
// before its definition.
std::string Name(IEditBrush* brush);
int32_t RedirectCount(IEditBrush* brush);

// Takes out of a record what CSG runs mark: two flags, and the solid type
// "cut" that follows from one of them.
void MaskRunMarks(IEditBrush* brush, std::string* record) {
    int32_t flags = 0;
    // Copied out and back with memcpy, since the record is a plain char buffer with no int32_t
    // object in it to point at. The record must hold at least 16 bytes.
    std::memcpy(&flags, record->data() + kFlagsOffset, 4);
    flags &= ~(kBF_HasSubResults | kBF_CSGChanged);
    std::memcpy(record->data() + kFlagsOffset, &flags, 4);
    if (brush->GetType() != kEBT_Solid)
        return;
    // The solid type, then the redirections, end the record.
    const size_t typeOffset = record->size() - 8 - 8 * static_cast<size_t>(RedirectCount(brush));
    // The type is the first four of the eight bytes that stand before the redirections. With a
    // record of 200 bytes and 2 redirections it lies at 200 - 8 - 16 = 176.
    int32_t type = 0;
    std::memcpy(&type, record->data() + typeOffset, 4);
    if (type == kST_Cut)
        type = kST_Plain;
    // Plain and cut solids now read the same, so a solid compares equal whether or not a CSG run
    // has cut it.
    std::memcpy(record->data() + typeOffset, &type, 4);
}

// The faces of a solid brush that show another brush's face: the record's
// last entries, which name that brush by its ID.
int32_t RedirectCount(IEditBrush* brush) {
    cAutoIPtr<ISolidBrush> solid(QueryInterfacePtr<ISolidBrush>(brush, IID_ISolidBrush));
    cAutoIPtr<IEditFaceBrush> faces(QueryInterfacePtr<IEditFaceBrush>(brush, IID_IEditFaceBrush));
    // This is the last redirected face plus one, not the number of redirected faces: with faces 0
    // and 3 redirected it is 4, as faces 1 and 2 have entries too. A brush without the solid or
    // face interface gives 0.
    int32_t count = 0;
    for (int face = 0; solid != nullptr && faces != nullptr && face < faces->GetNumFaces(); ++face) {
        IEditBrush* source = nullptr;
        int sourceFace = 0;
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
    // Drops 4 bytes in front and 8 per redirection at the end: a record of 200 bytes with 2
    // redirections leaves the 180 bytes from offset 4. The raw entries must go because they hold
    // brush IDs, which would make equal results differ.
    std::string content = record.substr(4, record.size() - 4 - 8 * static_cast<size_t>(redirects));
    cAutoIPtr<ISolidBrush> solid(QueryInterfacePtr<ISolidBrush>(brush, IID_ISolidBrush));
    for (int face = 0; face < redirects; ++face) {
        IEditBrush* source = nullptr;
        int sourceFace = 0;
        // A face without a redirection still adds its mark, so the position in the text keeps
        // telling which face is meant. Name may come back here for a derived source; the recursion
        // ends at a brush that isn't derived or has no redirections.
        content += solid->GetFaceRedirect(face, &source, &sourceFace) != 0
                       ? "|" + Name(source) + ":" + std::to_string(sourceFace)
                       : std::string("|none");
    }
    return content;
}

std::string Name(IEditBrush* brush) {
    // A derived brush is named by a hash of its content, so two with equal content share a name.
    // std::hash promises equal values just within one run of the program, so these names are not
    // for storing.
    if (IsDerived(brush)) {
        std::ostringstream out;
        out << "derived#" << std::hash<std::string>()(ContentRecord(brush));
        return out.str();
    }
    return "brush" + std::to_string(brush->GetID());
}

// The group ID and flags of a record.
std::string Head(const std::string& record) {
    // Needs a record with its leading brush ID in place; a ContentRecord must first get four bytes
    // put in front.
    int32_t group = 0, flags = 0;
    std::memcpy(&group, record.data() + 8, 4);
    std::memcpy(&flags, record.data() + kFlagsOffset, 4);
    std::ostringstream out;
    out << "group " << group << " flags 0x" << std::hex << flags;
    return out.str();
}

// When one string is the start of the other, the result is the shorter length: "abc" and "abcd"
// give 3.
size_t FirstDifference(const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return i;
}

// Compares position by position and counts the surplus length as differing: "abcd" against "abX"
// gives 1 + 1 = 2. A byte inserted early shifts the rest and can make the count large.
size_t BytesDiffering(const std::string& a, const std::string& b) {
    size_t count = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        count += a[i] != b[i] ? 1 : 0;
    return count;
}

template <class C>
void ListFirstDifference(std::ostringstream& out, const char* what, const C& expected, const C& actual) {
    // Prints the sizes alone, and does so whenever the contents differ, so a line may well say "5
    // expected, 5 found".
    if (expected != actual)
        out << what << ": " << expected.size() << " expected, " << actual.size() << " found\n";
}

// The planes of a cell, exactly, in order.
std::string PlanesText(IConCell* cell) {
    // Hexfloat writes a float without rounding, so the text differs on the smallest change of a
    // value, and also when the planes come in another order.
    std::ostringstream out;
    out << std::hexfloat;
    for (int32_t i = 0; i < cell->GetNumPlanes(); ++i) {
        const sCellPlane* plane = cell->GetPlane(i);
        out << plane->normal.x << " " << plane->normal.y << " " << plane->normal.z << " " << plane->d << ";";
    }
    return out.str();
}

// Planes equal up to the rounding of the intersections they come from.
bool NearlyEqual(const std::array<float, 4>& a, const std::array<float, 4>& b) {
    constexpr float kTolerance = 1e-4f;
    // The distance may be off in proportion to its size, the normal by the bare tolerance. With a
    // distance of 1000 the limit is 1001 * 1e-4 = 0.1001.
    const float scale = 1.0f + std::max(std::fabs(a[3]), std::fabs(b[3]));
    for (size_t k = 0; k < 4; ++k)
        if (std::fabs(a[k] - b[k]) > kTolerance * (k == 3 ? scale : 1.0f))
            return false;
    return true;
}

// Whether every element of `a` has its own match in `b`, in any order.
template <class T, class Match>
bool MatchInAnyOrder(const std::vector<T>& a, const std::vector<T>& b, Match match) {
    if (a.size() != b.size())
        return false;
    // An element of b serves one partner only, so duplicates must occur equally often: {p, p}
    // doesn't match {p, q}. Without the marks both p would take the same one.
    std::vector<bool> used(b.size(), false);
    for (const T& x : a) {
        size_t j = 0;
        while (j < b.size() && (used[j] || !match(x, b[j])))
            ++j;
        if (j == b.size())
            return false;
        used[j] = true;
    }
    return true;
}

// Gives -1 both for a brush that isn't a Qmx brush and for a failed query; TakeCellImage reads
// that as having no cell.
int32_t CellIDOf(IEditBrush* brush) {
    cAutoIPtr<IQmxBrush> qmx(QueryInterfacePtr<IQmxBrush>(brush, IID_IQmxBrush));
    int32_t id = -1;
    return qmx != nullptr && SUCCEEDED(qmx->GetCellID(&id)) ? id : -1;
}

// The cell service as the Qmx brushes see it; their records lose the cell ID
// at their end.
void TakeCellImage(const std::vector<IEditBrush*>& brushes, sWorldImage* image) {
    cAutoIPtr<IConWR> service(AppGetObj<IConWR>(IID_IConWR));
    // Maps a cell ID to the first brush that claimed it, for finding shared cells, counting
    // orphans and naming the sides of portals.
    std::map<int32_t, int32_t> brushOfCell;
    for (IEditBrush* brush : brushes) {
        if (brush->GetType() != kEBT_Qmx)
            continue;
        std::string& record = image->primaries[{brush->GetEditSpaceID(), brush->GetID()}];
        // Without its ID a cell made again under another number compares equal if its planes do.
        // The record must already be in the image: on a fresh empty entry, size() - 4 would wrap
        // around.
        record.resize(record.size() - 4);
        const int32_t id = CellIDOf(brush);
        // The order of the tests below matters: emplace runs only for a cell that exists, so a
        // missing one is never counted as claimed. A second brush on the same cell gets the first
        // one's ID as its text instead of the planes.
        cAutoIPtr<IConCell> cell(service != nullptr && id != -1 ? service->GetCell(id) : nullptr);
        std::string& text = image->cells[brush->GetID()];
        if (id == -1)
            text = "no cell";
        else if (cell == nullptr)
            text = "missing cell";
        else if (!brushOfCell.emplace(id, brush->GetID()).second)
            text = "the cell of brush " + std::to_string(brushOfCell[id]);
        else
            text = PlanesText(cell);
    }
    if (service == nullptr)
        return;
    // Shared cells count once: with 5 cells and three brushes, two of them on the same cell, the
    // map has 2 entries and 3 cells are orphans.
    image->orphanCells = service->GetNumCells() - static_cast<int32_t>(brushOfCell.size());
    auto brushText = [&](int32_t cell) {
        const auto found = brushOfCell.find(cell);
        return found != brushOfCell.end() ? std::to_string(found->second) : std::string("orphan");
    };
    for (int32_t i = 0; i < service->GetNumPortals(); ++i) {
        IConPortal* portal = service->AccessPortal(i);
        // The sides are put in text order so that the portal's direction doesn't matter: brushes 7
        // and 12 give "12 7" either way round, since "1" sorts before "7".
        std::string a = brushText(portal->GetCellID(0)), b = brushText(portal->GetCellID(1));
        if (b < a)
            std::swap(a, b);
        sPortalImage& entry = image->portals.portals.emplace_back(sPortalImage{a + " " + b, {}});
        for (int32_t p = 0; p < portal->GetNumPlanes(); ++p) {
            const sCellPlane* plane = portal->GetPlane(p);
            entry.planes.push_back({plane->normal.x, plane->normal.y, plane->normal.z, plane->d});
        }
    }
}

// The object that an object brush stands for, as text.
std::string ObjectText(IEditBrush* brush) {
    // Call this for object brushes only, as the interface is used below without a null check.
    cAutoIPtr<IObjectBrush> object(QueryInterfacePtr<IObjectBrush>(brush, IID_IObjectBrush));
    cAutoIPtr<IObjectSystem> objects(AppGetObj<IObjectSystem>(IID_IObjectSystem));
    cAutoIPtr<IObjectNameService> names(AppGetObj<IObjectNameService>(IID_IObjectNameService));
    cAutoIPtr<IBrushObjMap> map(AppGetObj<IBrushObjMap>(IID_IBrushObjMap));
    ObjID id = OBJ_NULL;
    object->GetObjID(&id);
    std::ostringstream out;
    out << "object " << static_cast<int32_t>(id);
    // Leaves before the name and position are asked for, so an object that is gone still yields a
    // text to compare.
    if (objects == nullptr || !objects->ObjectExists(id))
        return out.str() + " does not exist";
    out << " \"" << names->GetName(id) << "\"" << std::hexfloat;
    if (const sObjPos* position = object->GetObjPos())
        out << " at " << position->location.x << " " << position->location.y << " " << position->location.z
            << " facing " << position->facing.tx << " " << position->facing.ty << " " << position->facing.tz;
    const vec3f& scale = brush->GetScale();
    out << " scale " << scale.x << " " << scale.y << " " << scale.z;
    // Checks the way back from object to brush: "mapped" means that the map returns this very
    // brush for the ID, so a stale or absent entry changes the text.
    cAutoIPtr<IObjectBrush> mapped(map != nullptr ? map->GetBrush(id) : nullptr);
    out << (mapped == object ? " mapped" : " not mapped");
    return out.str();
}

// Reads the surfaces of a renderer world's saved bytes: per surface its
// handle, material and mesh (capacity, sets of their identifier and corners).
void ReadDrawnSurfaces(int32_t space, const tBytes& bytes, std::multiset<std::string>* drawn) {
    // The read position is shared by all the loops through next, which takes four bytes at a time
    // and refuses when fewer are left. Fields must therefore be read in exactly the stored order,
    // even those that go unused.
    size_t at = 0;
    auto next = [&](int32_t* value) {
        if (at + 4 > bytes.size())
            return false;
        std::memcpy(value, bytes.data() + at, 4);
        at += 4;
        return true;
    };
    int32_t version = 0, surfaces = 0;
    if (!next(&version) || !next(&surfaces))
        return;
    for (int32_t s = 0; s < surfaces; ++s) {
        // Handle and capacity are read just to get past them, like the mesh and set numbers below.
        // Leaving them out of the text lets a surface that was rebuilt under another handle
        // compare equal.
        int32_t handle = 0, material = 0, capacity = 0, sets = 0;
        if (!next(&handle) || !next(&material) || !next(&capacity) || !next(&sets))
            return;
        for (int32_t t = 0; t < sets; ++t) {
            int32_t mesh = 0, set = 0, triangles = 0;
            if (!next(&mesh) || !next(&set) || !next(&triangles))
                return;
            for (int32_t triangle = 0; triangle < triangles; ++triangle) {
                std::ostringstream out;
                out << space << " " << material << ":" << std::hexfloat;
                // Three corners of 8 floats make 24 values, or 96 bytes, per triangle. If the data
                // ends within them, this triangle is dropped and those before it stay.
                for (int value = 0; value < 3 * 8; ++value) {
                    float f = 0;
                    if (!next(reinterpret_cast<int32_t*>(&f)))
                        return;
                    out << " " << f;
                }
                drawn->insert(out.str());
            }
        }
    }
}

}  // namespace

// Gathers the triangles of all edit spaces in one multiset; the space ID at the start of each text
// keeps them apart, and identical triangles keep their number. A space without a renderer world
// adds nothing.
std::multiset<std::string> DrawnTriangles(IEditorWR* wr) {
    std::multiset<std::string> drawn;
    for (IEditSpace* space : AllEditSpaces(wr)) {
        if (IRendWorld* world = space->AccessRendererWorld())
            ReadDrawnSurfaces(space->GetID(), BytesWritten([world](INxStream* s) { world->Save(s); }), &drawn);
    }
    return drawn;
}

// Neither the order of the portals nor that of their planes counts, and planes may differ by
// rounding. The cells' own planes, in contrast, are compared exactly as text.
bool sPortalsImage::operator==(const sPortalsImage& other) const {
    return MatchInAnyOrder(portals, other.portals, [](const sPortalImage& a, const sPortalImage& b) {
        return a.brushes == b.brushes && MatchInAnyOrder(a.planes, b.planes, NearlyEqual);
    });
}

// With derived false the image leaves out what a CSG run produces: derived brushes, run marks,
// drawn triangles and all relations but kBrushRel_AppliesTo. Compare only images taken with the
// same setting.
sWorldImage TakeWorldImage(IEditorWR* wr, bool derived) {
    sWorldImage image;
    cAutoIPtr<IBrushRel> rel(AppGetObj<IBrushRel>(IID_IBrushRel));
    const std::vector<IEditBrush*> brushes = AllBrushes(wr);
    for (IEditBrush* brush : brushes) {
        if (IsDerived(brush)) {
            if (derived)
                image.derived.insert(ContentRecord(brush));
            continue;
        }
        // The reference is to the entry in the map, so the masking below changes the stored record
        // and not a copy.
        std::string& record = image.primaries[{brush->GetEditSpaceID(), brush->GetID()}] = Record(brush);
        if (!derived)
            MaskRunMarks(brush, &record);
        if (brush->GetType() == kEBT_Object)
            image.objects[brush->GetID()] = ObjectText(brush);
        if (brush->GetType() == kEBT_Group) {
            cAutoIPtr<IBrushGroup> group(QueryInterfacePtr<IBrushGroup>(brush, IID_IBrushGroup));
            // A group counts only if looking up its ID leads back to this same brush; one that the
            // world has lost track of shows up as a difference in groups.
            cAutoIPtr<IBrushGroup> filed(wr->GetGroup(group->GetGroupID()));
            if (filed == group)
                image.groups.insert(group->GetGroupID());
        }
        for (const int32_t kind : kForwardKinds) {
            if (!derived && kind != kBrushRel_AppliesTo)
                continue;
            cAutoIPtr<IBrushSet> to(rel->GetRelatedBrushes(kind, brush, nullptr));
            // Both ends go in by Name, so a relation to a derived brush survives that brush being
            // made again with the same content.
            for (int32_t i = 0; i < to->GetNumBrushes(); ++i)
                image.relations.insert(Name(brush) + " " + std::to_string(kind) + " " + Name(to->AccessBrush(i)));
        }
    }
    // Must follow the loop above, since it shortens the Qmx records stored there.
    TakeCellImage(brushes, &image);
    if (derived)
        image.drawn = DrawnTriangles(wr);
    return image;
}

// GoogleTest finds this by argument-dependent lookup when it prints an image in a failed
// expectation, so it has to stay in the namespace of sWorldImage.
void PrintTo(const sWorldImage& image, std::ostream* out) {
    *out << image.primaries.size() << " brushes, " << image.derived.size() << " derived, " << image.relations.size()
         << " relations, " << image.groups.size() << " groups, " << image.cells.size() << " Qmx brushes, "
         << image.portals.portals.size() << " portals";
}

// Brushes are matched by space and ID, so one that moved to another space is reported as missing
// from the first and new in the second.
std::string DescribeDifference(const sWorldImage& expected, const sWorldImage& actual) {
    std::ostringstream out;
    for (const auto& [key, record] : expected.primaries) {
        const auto found = actual.primaries.find(key);
        if (found == actual.primaries.end())
            out << "brush " << key.second << " of space " << key.first << " is missing\n";
        else if (found->second != record)
            out << "brush " << key.second << " differs from byte " << FirstDifference(record, found->second) << " of "
                << record.size() << " in " << BytesDiffering(record, found->second) << " bytes (record head "
                << Head(record) << " expected, " << Head(found->second) << " found)\n";
    }
    for (const auto& [key, record] : actual.primaries)
        if (expected.primaries.count(key) == 0)
            out << "brush " << key.second << " of space " << key.first << " is new\n";
    ListFirstDifference(out, "derived brushes", expected.derived, actual.derived);
    {
        // The lists come out sorted and are paired by position, at most three of them. The pairing
        // is a hint: the first missing brush need not be the earlier form of the first extra one.
        std::vector<std::string> missing, extra;
        std::set_difference(expected.derived.begin(), expected.derived.end(), actual.derived.begin(),
                            actual.derived.end(), std::back_inserter(missing));
        std::set_difference(actual.derived.begin(), actual.derived.end(), expected.derived.begin(),
                            expected.derived.end(), std::back_inserter(extra));
        for (size_t i = 0; i < missing.size() && i < 3; ++i) {
            // The four filler bytes stand in for the brush ID that ContentRecord cut off, so that
            // Head finds its fields. The 4 added to the position below likewise turns it into an
            // offset in the full record.
            out << "  missing derived (size " << missing[i].size() << ", " << Head("1234" + missing[i]) << ")";
            if (i < extra.size())
                out << " vs found (size " << extra[i].size() << ", " << Head("1234" + extra[i]) << ") from byte "
                    << FirstDifference(missing[i], extra[i]) + 4;
            out << "\n";
        }
    }
    ListFirstDifference(out, "relations", expected.relations, actual.relations);
    if (expected.relations != actual.relations) {
        std::vector<std::string> missing, extra;
        std::set_difference(expected.relations.begin(), expected.relations.end(), actual.relations.begin(),
                            actual.relations.end(), std::back_inserter(missing));
        std::set_difference(actual.relations.begin(), actual.relations.end(), expected.relations.begin(),
                            expected.relations.end(), std::back_inserter(extra));
        for (size_t i = 0; i < missing.size() && i < 3; ++i)
            out << "  missing relation " << missing[i] << "\n";
        for (size_t i = 0; i < extra.size() && i < 3; ++i)
            out << "  extra relation " << extra[i] << "\n";
    }
    ListFirstDifference(out, "groups", expected.groups, actual.groups);
    // A brush with a cell entry in just one image is passed over here; the same goes for the
    // objects below.
    for (const auto& [brush, cell] : expected.cells) {
        const auto found = actual.cells.find(brush);
        if (found != actual.cells.end() && found->second != cell)
            out << "the cell of brush " << brush << " differs\n";
    }
    for (const auto& [brush, object] : expected.objects) {
        const auto found = actual.objects.find(brush);
        if (found != actual.objects.end() && found->second != object)
            out << "brush " << brush << " stands for " << found->second << ", not " << object << "\n";
    }
    ListFirstDifference(out, "drawn triangles", expected.drawn, actual.drawn);
    if (!(expected.portals == actual.portals)) {
        // Shows the brushes and the number of planes, not their values, so both lists can read
        // alike when only the position of a plane differs.
        auto pairs = [](const sPortalsImage& image) {
            std::string text;
            for (const sPortalImage& portal : image.portals)
                text += " (" + portal.brushes + ", " + std::to_string(portal.planes.size()) + " planes)";
            return text;
        };
        out << "portals differ:" << pairs(expected.portals) << " expected," << pairs(actual.portals) << " found\n";
    }
    if (expected.orphanCells != actual.orphanCells)
        out << "cells that no brush names: " << expected.orphanCells << " expected, " << actual.orphanCells
            << " found\n";
    return out.str();
}

std::vector<uint8_t> SaveIntoMemory() {
    return BytesWritten([](INxStream* s) { BrushPersistClient()->Save(0, s); });
}
