// The edits of the undo model check: every kind a user makes, through the
// world representation, the brushes' own interfaces, the cursor, the console,
// the relation manager, the CSG component and the object system; and the
// operations the world refuses.
#include <algorithm>
#include <cstdio>
#include <string>

#include "Cobrist/ibrushcsg.h"
#include "Cobrist/ibrushgrp.h"
#include "Cobrist/ibrushset.h"
#include "Cobrist/iobjbrush.h"
#include "Cobrist/isolid.h"
#include "Cobrist/ivbrush.h"
#include "cpptools/apis/vecinl.h"
#include "csg_support.h"
#include "object/objpos.h"
#include "object/objsys.h"
#include "object/property.h"
#include "persist_support.h"
#include "quillon/appobj.h"
#include "quillon/cmdman.h"
#include "undo_modelcheck.h"

namespace {

constexpr float kQuarterTurn = 1.5707964f;
// Beyond this many brushes of the user's (members included) nothing new is
// made: the session stays the size of a room.
constexpr size_t kMostBrushes = 28;

constexpr int32_t kAnyType = kEBT_Solid | kEBT_Object | kEBT_Qmx | kEBT_Group;
// The types whose brushes Edit asks for IEditVertexBrush.
constexpr int32_t kVertexTypes = kEBT_Solid | kEBT_Qmx;

// The flags a new box may start with.
constexpr int32_t kNewBrushFlags[] = {
    0, 0, 0, kBF_Subtraction, kBF_Subtraction, kBF_Hollow, kBF_Hollow | kBF_Subtraction};
// The flags a user toggles on a solid brush.
constexpr int32_t kUserFlags[] = {kBF_Subtraction, kBF_Hollow, kBF_Unsnapped};
// The console commands that set a face's texture attributes, with their
// arguments after the brush ID and the face.
const char* const kFaceCommands[] = {"hack_set_face_rot %d %d 0.75", "hack_set_face_scale %d %d 3 1.5",
                                     "hack_set_face_trans %d %d 0.5 0.25"};

// The smart pointer holds the interface for as long as it lives. In a chained call such as
// Solid(solid)->SetFaceMaterial(...) that is until the end of the full expression, which is long
// enough for the call.
cAutoIPtr<ISolidBrush> Solid(IEditBrush* brush) {
    return cAutoIPtr<ISolidBrush>(QueryInterfacePtr<ISolidBrush>(brush, IID_ISolidBrush));
}
cAutoIPtr<IEditVertexBrush> Vertices(IEditBrush* brush) {
    return cAutoIPtr<IEditVertexBrush>(QueryInterfacePtr<IEditVertexBrush>(brush, IID_IEditVertexBrush));
}

// False also when there is no property manager or the brush is not an object brush; the order of
// the && terms keeps the null pointers from being used.
bool HasScale(IEditBrush* object) {
    cAutoIPtr<IPropertyManager> properties(AppGetObj<IPropertyManager>(IID_IPropertyManager));
    cAutoIPtr<IProperty> scale(properties != nullptr ? properties->GetProperty("Scale") : nullptr);
    cAutoIPtr<IObjectBrush> brush(QueryInterfacePtr<IObjectBrush>(object, IID_IObjectBrush));
    ObjID id = OBJ_NULL;
    return scale != nullptr && brush != nullptr && scale->HasValue(*brush->GetObjID(&id));
}

// Axis(1) is (0, 1, 0). An index outside 0 to 2 would give the zero vector, so callers pass
// Below(3).
vec3f Axis(int which) { return vec3f(which == 0 ? 1.0f : 0.0f, which == 1 ? 1.0f : 0.0f, which == 2 ? 1.0f : 0.0f); }

}  // namespace

std::vector<IEditBrush*> cUndoModelCheck::Brushes(int32_t space, int32_t types, int32_t with, int32_t without) {
    std::vector<IEditBrush*> brushes;
    for (IEditBrush* brush : AllBrushes(m_pEditorWR)) {
        const int32_t flags = brush->GetFlags();
        // Brushes with a result flag are skipped whatever the caller asks for, so the edits only
        // start from brushes the user owns.
        if ((flags & (kBF_SubResult | kBF_HollowResult)) != 0 || (space != -1 && brush->GetEditSpaceID() != space))
            continue;
        // The defaults of 0 for `with` and `without` let every flag pass. Members of groups are
        // included unless the caller excludes kBF_Grouped.
        if ((brush->GetType() & types) != 0 && (flags & with) == with && (flags & without) == 0)
            brushes.push_back(brush);
    }
    return brushes;
}

void cUndoModelCheck::Select(const std::vector<IEditBrush*>& brushes) {
    // The old selection goes first, so the cursor ends up with just these brushes, and an empty
    // list clears it.
    m_pCursor->SelectNone();
    for (IEditBrush* brush : brushes)
        m_pCursor->AddToSelection(brush);
}

// Gathers candidates from the world as it is, builds the whole table of edits around them and
// draws one entry. The lambdas refer to this function's locals, which is sound because Apply runs
// them before Edit returns. Random numbers are drawn both while the table is built and inside the
// chosen entry, so adding an entry or a draw changes the session that a given seed produces.
bool cUndoModelCheck::Edit(std::string* failure) {
    const int32_t space = Below(3) == 0 ? m_OtherSpace : 0;
    // These lists are gathered anew for each edit and never kept, since the edit that runs may
    // destroy the brushes they point to.
    const std::vector<IEditBrush*> all = Brushes(-1, kAnyType);
    const std::vector<IEditBrush*> free = Brushes(-1, kAnyType, 0, kBF_Grouped);
    const std::vector<IEditBrush*> members = Brushes(-1, kAnyType, kBF_Grouped);
    const std::vector<IEditBrush*> groups = Brushes(-1, kEBT_Group);
    const std::vector<IEditBrush*> solids = Brushes(-1, kEBT_Solid);
    std::vector<IEditBrush*> unscaled;  // objects without a "Scale" value
    for (IEditBrush* object : Brushes(-1, kEBT_Object))
        if (!HasScale(object))
            unscaled.push_back(object);
    const bool room = all.size() < kMostBrushes;
    // Pick gives null for an empty list. Each entry that uses one of these brushes therefore tests
    // it in `possible`.
    IEditBrush* any = Pick(all);
    IEditBrush* loose = Pick(free);
    IEditBrush* solid = Pick(solids);
    IEditBrush* vertexBrush = Pick(Brushes(-1, kVertexTypes));
    // Taken from edit space 0 alone; the "relation" entry holds its other brush to that space too.
    IEditBrush* subtraction = Pick(Brushes(0, kEBT_Solid, kBF_Subtraction));
    cAutoIPtr<IBrushGroup> group(groups.empty() ? nullptr
                                                : QueryInterfacePtr<IBrushGroup>(Pick(groups), IID_IBrushGroup));
    // Up to three loose brushes of one edit space (a set, like the cursor's
    // selection, holds the brushes of one space), groups among them or not.
    const std::vector<IEditBrush*> looseNoGroups = Brushes(-1, kAnyType & ~kEBT_Group, 0, kBF_Grouped);
    // Gives one to three different brushes, or none when there is no candidate.
    auto someOf = [&](bool withGroups) {
        std::vector<IEditBrush*> some;
        IEditBrush* first = Pick(withGroups ? free : looseNoGroups);
        if (first == nullptr)
            return some;
        some.push_back(first);
        // The first brush passes this same filter, so the list has at least that one and
        // Pick(near) does not come back null.
        const std::vector<IEditBrush*> near =
            Brushes(first->GetEditSpaceID(), withGroups ? kAnyType : kAnyType & ~kEBT_Group, 0, kBF_Grouped);
        for (int i = Below(3); i > 0; --i) {
            IEditBrush* brush = Pick(near);
            // The same brush may be drawn again; it is then left out, which makes the result
            // shorter rather than giving the set a duplicate.
            if (std::find(some.begin(), some.end(), brush) == some.end())
                some.push_back(brush);
        }
        return some;
    };
    // Returns a raw pointer that the caller has to hold in a cAutoIPtr, as every use below does.
    auto brushSet = [&](const std::vector<IEditBrush*>& brushes) {
        IBrushSet* set = m_pEditorWR->CreateBrushSet();
        for (IEditBrush* brush : brushes)
            set->AddBrush(brush);
        return set;
    };
    // Another group of the picked group's space.
    IEditBrush* groupBesides = nullptr;
    // Ends with the last other group found in that space, or null when the picked group is alone
    // there.
    if (group != nullptr) {
        cAutoIPtr<IEditBrush> groupBrush(QueryInterfacePtr<IEditBrush>(group, IID_IEditBrush));
        for (IEditBrush* other : Brushes(groupBrush->GetEditSpaceID(), kEBT_Group))
            if (other != groupBrush)
                groupBesides = other;
    }
    // Lies past the last face: 8 for a box with faces 0 to 5. The refusal texts below contain
    // these numbers and are built even for entries that are not possible, hence a value of 0 when
    // there is no brush.
    const int noFace = solid != nullptr ? Vertices(solid)->GetNumFaces() + 2 : 0;
    // The count itself is the first index out of range, so this tests the exact boundary.
    const int noVertex = vertexBrush != nullptr ? Vertices(vertexBrush)->GetNumVertices() : 0;
    cAutoIPtr<IObjectSystem> objectSystem(AppGetObj<IObjectSystem>(IID_IObjectSystem));
    cAutoIPtr<IObjPosProperty> positions(AppGetObj<IObjPosProperty>(IID_IObjPosProperty));

    // Each entry gives its name, whether it can run now, and the operation. After these come the
    // expected messages and the `refused` flag; entries ending in `{}, false, true` are ordinary
    // edits that the world may turn down at its edge.
    std::vector<sEdit> edits = {
        // --- brushes made ------------------------------------------------
        {"box", room,
         [&, space] {
             // Place(12) draws each coordinate from -6 to 6 in steps of 0.5, so boxes often
             // overlap and share planes. The other vector has whole numbers from 1 to 6.
             cAutoIPtr<IEditBrush> box(
                 MakeBox(m_pEditorWR, space, Place(12), vec3f(1.0f + Below(6), 1.0f + Below(6), 1.0f + Below(6))));
             // The table holds 0 three times in seven, which makes plain boxes the most frequent
             // kind.
             const int32_t flags = kNewBrushFlags[Below(static_cast<int>(std::size(kNewBrushFlags)))];
             if (flags != 0)
                 box->SetFlags(flags);
         }},
        {"cursor primitive", room,
         [&] {
             // The shape depends on the start primitive, which Run changes now and then through
             // the configuration keys. Creation, move and flag together must come back with one
             // undo.
             m_pCursor->CreateBrush(kEBT_Solid);
             m_pCursor->TranslateSel(Place(12));
             if (Below(3) == 0)
                 m_pCursor->SetSelFlag(Below(2) == 0 ? kBF_Hollow : kBF_Subtraction, 1);
         }},
        {"qmx", room,
         [&, space] {
             cAutoIPtr<IEditBrush> qmx(m_pEditorWR->CreateBrush(kEBT_Qmx, space));
             qmx->Translate(Place(6));
         }},
        {"place object", room && objectSystem != nullptr && positions != nullptr,
         [&] {
             ObjID id = OBJ_NULL;
             objectSystem->CreateObject(&id);
             cAutoIPtr<IObjectNameService> names(AppGetObj<IObjectNameService>(IID_IObjectNameService));
             names->SetName(id, ("object " + std::to_string(static_cast<int32_t>(id))).c_str());
             // About half of the objects get a "Scale" value. The others are what HasScale finds
             // for the refused scaling at the end of the table.
             if (Below(2) == 0) {
                 cAutoIPtr<IPropertyManager> properties(AppGetObj<IPropertyManager>(IID_IPropertyManager));
                 cAutoIPtr<IProperty> property(properties->GetProperty("Scale"));
                 cAutoIPtr<IVectorProperty> scale(QueryInterfacePtr<IVectorProperty>(property, IID_IVectorProperty));
                 const vec3f size(1.0f + Below(3), 1.0f + Below(3), 1.0f);
                 scale->Set(id, &size);
             }
             const sObjPos placed{Place(12), ang3f(0, 0, 0.25f * static_cast<float>(Below(8)))};
             positions->Set(id, &placed);
         }},
        {"clone", room && loose != nullptr && loose->GetType() != kEBT_Group,
         [&] {
             cAutoIPtr<IEditBrush> clone(m_pEditorWR->CreateBrush(loose->GetType(), loose->GetEditSpaceID()));
             // The new brush has the type and the edit space of the original before it takes over
             // its content; the move is applied to the finished copy.
             clone->CopyFrom(loose);
             clone->Translate(Place(3) + vec3f(0, 0.5f, 0));
         }},
        {"cursor clone", room && loose != nullptr,
         [&] {
             Select(someOf(true));
             m_pCursor->CloneSel();
             m_pCursor->TranslateSel(Place(3) + vec3f(0.5f, 0, 0));
         }},
        // --- brushes destroyed ------------------------------------------
        {"destroy", loose != nullptr, [&] { m_pEditorWR->DestroyBrush(loose); }},
        {"cursor destroy", loose != nullptr,
         [&] {
             // The selection may hold groups as well as single brushes, so one action can take
             // away several kinds at once.
             Select(someOf(true));
             m_pCursor->DestroySel();
         }},
        {"destroy group", group != nullptr, [&] { m_pEditorWR->DestroyGroup(group); }},
        // --- geometry, members of groups included ------------------------
        {"move", any != nullptr, [&] { any->Translate(Place(4) + vec3f(0.25f, 0, 0)); }},
        {"rotate", any != nullptr,
         [&] {
             // The angle is an eighth, a quarter or three eighths of a full turn divided by one:
             // 45, 90 or 135 degrees, so some results do not line up with the axes.
             any->RotateAxis(Axis(Below(3)), kQuarterTurn * static_cast<float>(1 + Below(3)) / 2, any->GetCenter());
         }},
        // Brushes scaled without a limit: the world refuses an edit that would
        // take one beyond its edge.
        {"scale",
         any != nullptr,
         [&] { any->Scale(vec3f(0.5f + 0.25f * Below(5), 1.25f, 1), any->GetCenter(), Below(2)); },
         {},
         false,
         true},
        {"set frame",
         any != nullptr,
         [&] {
             // Each case sets an absolute value, unlike the relative moves, turns and scalings of
             // the other entries.
             switch (Below(3)) {
             case 0:
                 any->SetPosition(Place(12));
                 break;
             case 1:
                 any->SetOrientation(mat3f(ang3f(0.25f * Below(4), 0, 0.5f * Below(4))));
                 break;
             default:
                 // Multiplies the present scale, so repeated draws on one brush make it ever
                 // longer in x: 1.5, 2.25, 3.375 times. That growth is why this entry may be
                 // refused at the edge.
                 any->SetScale(any->GetScale() * vec3f(1.5f, 1, 0.75f));
                 break;
             }
         },
         {},
         false,
         true},
        {"cursor move", loose != nullptr,
         [&] {
             Select(someOf(true));
             // Place gives multiples of 0.5, so adding 0.25 means that z is never 0: a drawn -0.5
             // becomes -0.25. The cursor is thus always asked for a real move.
             m_pCursor->TranslateSel(Place(4) + vec3f(0, 0, 0.25f));
         }},
        {"cursor rotate", loose != nullptr,
         [&] {
             Select(someOf(true));
             // Turns about a point within 2 units of the origin on each axis, not about the
             // selection's own centre, so the brushes usually change place as well.
             m_pCursor->RotateSel(Place(4), Axis(Below(3)), kQuarterTurn);
         }},
        {"cursor scale",
         loose != nullptr,
         [&] {
             Select({loose});
             // The vector holds amounts per axis and not factors, as the refused scaling to
             // nothing below shows, so a 0 from Below(3) leaves z as it is.
             m_pCursor->ScaleSel(loose->GetCenter(), vec3f(1, 0.5f, 0.5f * Below(3)), Below(2));
         },
         {},
         false,
         true},
        // Vertex edits that end with every face flat (on the way, one vertex
        // moved at a time, they are not): every vertex moved by one offset,
        // and every vertex set further from the centre.
        {"vertex", vertexBrush != nullptr,
         [&] {
             cAutoIPtr<IEditVertexBrush> vertices(Vertices(vertexBrush));
             // The 0.25 keeps x from being 0, so every vertex is asked to move.
             const vec3f offset = Place(2) + vec3f(0.25f, 0, 0);
             for (int i = 0; i < vertices->GetNumVertices(); ++i)
                 vertices->TranslateVertex(i, offset);
         }},
        {"set vertices", vertexBrush != nullptr,
         [&] {
             cAutoIPtr<IEditVertexBrush> vertices(Vertices(vertexBrush));
             // Read once before the loop, since the centre may shift as vertices move. All
             // vertices must be scaled about the same point for the faces to end up flat.
             const vec3f centre = vertexBrush->GetCenter();
             for (int i = 0; i < vertices->GetNumVertices(); ++i)
                 vertices->SetVertex(i, centre + (vertices->GetVertex(i) - centre) * 1.25f);
         }},
        {"hard snap", vertexBrush != nullptr,
         [&] {
             // Moves the brush by amounts that are not multiples of 0.25, which leaves the snap
             // something to correct. Both steps belong to one action, so no image is taken between
             // them.
             vertexBrush->Translate(vec3f(0.1f, 0.2f, 0.05f));
             Select({vertexBrush});
             m_pCursor->HardSnapSel();
         }},
        // --- faces, of hollow brushes and members too ------------------------
        {"material", solid != nullptr,
         [&] {
             cAutoIPtr<ISolidBrush> faces(Solid(solid));
             // Below keeps the index under the number of faces; the index beyond them is left to
             // the refused entries.
             const int face = Below(Vertices(solid)->GetNumFaces());
             int material = 0;
             faces->GetFaceMaterial(face, &material);
             // Adds 1 to 5 to the present material, so the new one always differs and the edit
             // cannot come to nothing.
             faces->SetFaceMaterial(face, material + 1 + Below(5));
         }},
        {"attributes", solid != nullptr,
         [&] {
             cAutoIPtr<ISolidBrush> faces(Solid(solid));
             const int face = Below(Vertices(solid)->GetNumFaces());
             sBrushMaterialAttribs attribs{};
             // The present attributes are read first and then changed in part, so the scale is
             // handed back as it was.
             faces->GetFaceAttribs(face, &attribs);
             attribs.rotation += 0.25f;
             attribs.translation.x += 0.5f;
             faces->SetFaceAttribs(face, &attribs);
         }},
        {"console", solid != nullptr,
         [&] {
             char command[80];
             // Every format takes the brush ID and the face in that order. Two numbers of at most
             // 11 characters bring the longest command to 52 characters, within the buffer.
             std::snprintf(command, sizeof command, kFaceCommands[Below(3)], solid->GetID(),
                           Below(Vertices(solid)->GetNumFaces()));
             CmdExecute(command);
         }},
        // --- flags, relations, CSG -----------------------------------------
        {"flag", solid != nullptr,
         [&] {
             const int32_t flag = kUserFlags[Below(static_cast<int>(std::size(kUserFlags)))];
             // The new value is the opposite of the present one, so the flag is always asked to
             // change.
             solid->SetFlag(flag, (solid->GetFlags() & flag) != 0 ? 0 : 1);
         }},
        {"cursor flag", !looseNoGroups.empty(),
         [&] {
             Select(someOf(false));
             // Both values are drawn without looking at the brushes, so they may ask for what is
             // already there. If nothing changes and nothing is recorded, Apply counts no edit and
             // reports no failure.
             m_pCursor->SetSelFlag(kBF_Hollow, Below(2));
             m_pCursor->SetSelFlag(kBF_Subtraction, Below(2));
         }},
        {"relation", subtraction != nullptr && any != nullptr && any->GetEditSpaceID() == 0,
         [&] { m_pRel->ToggleRelation(subtraction, any); }},
        {"destructify", subtraction != nullptr && (subtraction->GetFlags() & kBF_Grouped) == 0,
         [&] {
             Select({subtraction});
             m_pCursor->DestructifySel();
         }},
        // --- groups ----------------------------------------------------------
        {"group", !looseNoGroups.empty(),
         [&] {
             cAutoIPtr<IBrushSet> set(brushSet(someOf(false)));
             // The group is made in the edit space of the set, so it shares the space of the
             // brushes it is about to take in.
             cAutoIPtr<IBrushGroup> made(m_pEditorWR->CreateGroup(set->GetEditSpace()));
             made->AddBrushes(set);
         }},
        {"cursor group", loose != nullptr,
         [&] {
             Select(someOf(true));
             m_pCursor->GroupSel();
         }},
        {"cursor ungroup", group != nullptr,
         [&] {
             // The temporary smart pointer lives until the whole Select call ends, so the raw
             // pointer in the list stays valid while the cursor takes it.
             Select({cAutoIPtr<IEditBrush>(QueryInterfacePtr<IEditBrush>(group, IID_IEditBrush))});
             m_pCursor->UngroupSel();
         }},
        {"regroup", group != nullptr && loose != nullptr && loose->GetType() != kEBT_Group,
         [&] {
             cAutoIPtr<IEditBrush> groupBrush(QueryInterfacePtr<IEditBrush>(group, IID_IEditBrush));
             // The list starts with the members the group already has, and loose brushes of its
             // space join only while there are fewer than four. A group with four or more is
             // handed just its own members again.
             std::vector<IEditBrush*> brushes;
             for (int32_t i = 0; i < group->GetNumBrushes(); ++i)
                 brushes.push_back(group->AccessBrush(i));
             for (IEditBrush* brush : Brushes(groupBrush->GetEditSpaceID(), kAnyType & ~kEBT_Group, 0, kBF_Grouped))
                 if (brushes.size() < 4 && Below(2) == 0)
                     brushes.push_back(brush);
             cAutoIPtr<IBrushSet> set(brushSet(brushes));
             group->AddBrushes(set);
         }},
        {"remove all", group != nullptr && group->GetNumBrushes() > 0, [&] { group->RemoveAllBrushes(); }},
        {"ungroup", group != nullptr,
         [&] {
             // Emptied first, so DestroyGroup gets a group without members here; the "destroy
             // group" entry gives it one that may still have them.
             group->RemoveAllBrushes();
             m_pEditorWR->DestroyGroup(group);
         }},
        // --- refused ---------------------------------------------------------
        {"refused: destroy a member",
         !members.empty(),
         [&] { m_pEditorWR->DestroyBrush(Pick(members)); },
         {"Attempt to destroy brush that's part of a group!"},
         true},
        {"refused: unknown brush type",
         true,
         [&] { cAutoIPtr<IEditBrush> none(m_pEditorWR->CreateBrush(static_cast<eEditBrushType>(2), space)); },
         {"Brush type 2 not supported!"},
         true},
        {"refused: cursor Qmx brush", true, [&] { m_pCursor->CreateBrush(kEBT_Qmx); }, {}, true},
        {"refused: cursor scale to nothing",
         loose != nullptr,
         [&] {
             Select({loose});
             vec3f lo, hi;
             cAutoIPtr<IBrushSet> selection(m_pCursor->GetSelection());
             selection->GetBounds(&lo, &hi);
             // The x amount is minus the width of the selection: bounds from -1 to 3 give -4,
             // which would leave nothing. It must be turned down without a message and without a
             // trace in the history.
             m_pCursor->ScaleSel(loose->GetCenter(), vec3f(lo.x - hi.x, 0, 0), 0);
         },
         {},
         true},
        {"refused: destroy nothing",
         true,
         [&] {
             // With nothing selected, the action around this call records nothing; Apply checks
             // that even the redo list survives it.
             Select({});
             m_pCursor->DestroySel();
         },
         {},
         true},
        {"refused: group a group",
         groupBesides != nullptr,
         [&] {
             // A set of the group's space with another group in it.
             cAutoIPtr<IEditBrush> groupBrush(QueryInterfacePtr<IEditBrush>(group, IID_IEditBrush));
             // The foreign group goes in first so that the limit of three always leaves room for
             // it, with up to two loose brushes after it.
             std::vector<IEditBrush*> brushes{groupBesides};
             for (IEditBrush* brush : Brushes(groupBrush->GetEditSpaceID(), kAnyType & ~kEBT_Group, 0, kBF_Grouped))
                 if (brushes.size() < 3)
                     brushes.push_back(brush);
             // Puts the group last, so the set lists the acceptable brushes before the one that is
             // refused. If any of them were added before the refusal, the comparison of the images
             // in Apply would show it.
             std::reverse(brushes.begin(), brushes.end());
             cAutoIPtr<IBrushSet> set(brushSet(brushes));
             group->AddBrushes(set);
         },
         {"Attempt to add a group brush to a group"},
         true},
        {"refused: material of no face",
         solid != nullptr,
         [&] { Solid(solid)->SetFaceMaterial(noFace, 5); },
         {"Attempt to set material on nonexistant face " + std::to_string(noFace)},
         true},
        {"refused: attributes of no face",
         solid != nullptr,
         [&] {
             sBrushMaterialAttribs attribs{};
             // The attributes themselves do not matter here; the face index alone must cause the
             // refusal.
             Solid(solid)->SetFaceAttribs(noFace, &attribs);
         },
         {"Attempt to set brush material attributes on nonexistant face " + std::to_string(noFace)},
         true},
        {"refused: vertex out of range",
         vertexBrush != nullptr,
         [&] { Vertices(vertexBrush)->TranslateVertex(noVertex, vec3f(1, 0, 0)); },
         {"Vertex index " + std::to_string(noVertex) + " out of range"},
         true},
        {"refused: scale of an object without one",
         !unscaled.empty(),
         [&] { Pick(unscaled)->SetScale(vec3f(2, 2, 2)); },
         {},
         true},
    };
    // Every entry has the same chance, whether it is possible now or not.
    const sEdit& edit = edits[static_cast<size_t>(Below(static_cast<int>(edits.size())))];
    // An impossible entry returns false with `failure` untouched, so its lambda never runs with
    // the null pointers its condition guards against, and Run draws again.
    return edit.possible && Apply(edit, failure);
}
