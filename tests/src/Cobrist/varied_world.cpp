/*
 * Fills an editor world with a fixed mix of brushes and objects, and empties a world again. The
 * builder records each brush it makes in one list and drops those references after the last step
 * that needs them. Later steps pick boxes by their index in that list, so the first loop has to
 * run before anything else is made. The destroyer takes groups first, then single brushes, reading
 * the world afresh each round.
 */
#include "varied_world.h"

#include <vector>

#include "Cobrist/ibrushgrp.h"
#include "Cobrist/ibrushrel.h"
#include "Cobrist/ibrushset.h"
#include "Cobrist/iedspace.h"
#include "Cobrist/isolid.h"
#include "comtools/apis/ipointer.h"
#include "csg_support.h"
#include "object/objpos.h"
#include "object/objsys.h"
#include "persist_support.h"
#include "quillon/appobj.h"
#include "quillon/critmsg.h"

namespace {

void Release(IEditBrush* brush) {
    if (brush != nullptr)
        brush->Release();
}

// The members travel in a temporary set. Their references stay with the caller, who still has to
// release them.
void Group(IEditorWR* wr, int32_t space, std::initializer_list<IEditBrush*> members) {
    cAutoIPtr<IBrushGroup> group(wr->CreateGroup(space));
    cAutoIPtr<IBrushSet> set(wr->CreateBrushSet());
    for (IEditBrush* member : members)
        set->AddBrush(member);
    group->AddBrushes(set);
}

// The brush must be a solid one, as the queried interface is used directly. For box 2 the material
// is 12, so face 0 gets 12 and face 2 gets 13.
void DressFaces(IEditBrush* brush, int material) {
    cAutoIPtr<ISolidBrush> solid(QueryInterfacePtr<ISolidBrush>(brush, IID_ISolidBrush));
    solid->SetFaceMaterial(0, material);
    solid->SetFaceMaterial(2, material + 1);
    sBrushMaterialAttribs attribs{};
    // The attributes are read first because the whole struct is written back: fields other than
    // scale and rotation keep the face's values.
    solid->GetFaceAttribs(1, &attribs);
    attribs.scale = vec2f(2.0f, 3.0f);
    attribs.rotation = 0.25f;
    solid->SetFaceAttribs(1, &attribs);
    cAutoIPtr<IBrushMaterialManager> materials(solid->GetMaterialManager());
    int pool = -1;
    // A failed CreatePool adds no face, as there is then no pool to name.
    if (SUCCEEDED(materials->CreatePool(&pool)))
        materials->CreateFaceInPool(40, pool);
}

}  // namespace

void BuildVariedWorld(IEditorWR* wr) {
    int32_t space = -1;
    wr->CreateEditSpace(&space);
    std::vector<IEditBrush*> made;
    // Appending here fixes the indices used below: the six boxes of the first loop are made[0] to
    // made[5].
    auto box = [&](int32_t in, const vec3f& center, const vec3f& size, const mat3f& turn = mat3f()) {
        IEditBrush* brush = MakeBox(wr, in, center, size, turn);
        made.push_back(brush);
        return brush;
    };
    for (int i = 0; i < 6; ++i) {
        IEditBrush* b = box(0, vec3f(12.0f * i, 0, 0), vec3f(8, 8, 8));
        b->SetName(("box" + std::to_string(i)).c_str());
        DressFaces(b, 10 + i);
    }
    mat3f turn;
    // A turn about z by about 53 degrees: 0.6 and 0.8 give rows of length 1 that are
    // perpendicular, so the box is rotated without being stretched.
    turn.el[0] = 0.6f, turn.el[1] = 0.8f, turn.el[3] = -0.8f, turn.el[4] = 0.6f;
    IEditBrush* turned = box(0, vec3f(0, 20, 0), vec3f(6, 4, 2), turn);
    IEditBrush* hollow = box(0, vec3f(0, -30, 0), vec3f(10, 10, 10));
    hollow->SetFlag(kBF_Hollow, 1);
    // Subtractions cutting boxes 0 and 1, and one restricted to box 3.
    IEditBrush* cut = box(0, vec3f(6, 0, 0), vec3f(6, 4, 4));
    cut->SetFlag(kBF_Subtraction, 1);
    IEditBrush* restricted = box(0, vec3f(40, 3, 0), vec3f(4, 4, 4));
    {
        cAutoIPtr<IBrushRel> relations(AppGetObj<IBrushRel>(IID_IBrushRel));
        relations->ToggleRelation(restricted, made[3]);
    }
    // The relation to box 3 is in place before this flag goes on, so the brush is at no point an
    // unrestricted subtraction.
    restricted->SetFlag(kBF_Subtraction, 1);

    Group(wr, 0, {made[4], made[5]});
    Group(wr, 0, {turned});

    for (int i = 0; i < 2; ++i) {
        IEditBrush* qmx = wr->CreateBrush(kEBT_Qmx, 0);
        qmx->SetPosition(vec3f(0, 60.0f + 10.0f * i, 0));
        made.push_back(qmx);
    }
    cAutoIPtr<IObjectSystem> objects(AppGetObj<IObjectSystem>(IID_IObjectSystem));
    cAutoIPtr<IObjPosProperty> positions(AppGetObj<IObjPosProperty>(IID_IObjPosProperty));
    // If either service is absent the loop ends at once, and the rest of the world is still built.
    for (int i = 0; objects != nullptr && positions != nullptr && i < 2; ++i) {
        ObjID id = OBJ_NULL;
        objects->CreateObject(&id);
        const sObjPos position{vec3f(-20.0f, 5.0f * i, 0), ang3f()};
        positions->Set(id, &position);
    }

    IEditBrush* far0 = box(space, vec3f(0, 0, 100), vec3f(4, 4, 4));
    IEditBrush* far1 = box(space, vec3f(10, 0, 100), vec3f(4, 4, 4));
    // Left out of the group below; its reference is in the list like the others.
    box(space, vec3f(20, 0, 100), vec3f(2, 2, 2))->SetName("far");
    Group(wr, space, {far0, far1});
    for (IEditBrush* brush : made)
        Release(brush);
}

std::string DestroyWholeWorld(IEditorWR* wr) {
    // Messages of what the brushes show (meshes out of bounds of odd but
    // whole geometry) are no failure to destroy.
    cCritMsgCapture messages;
    // The groups are held, one reference each, and the list of brushes read
    // once: destroying a group destroys its members, and what they cut.
    std::vector<IBrushGroup*> groups;
    for (IEditBrush* brush : AllBrushes(wr))
        if (brush->GetType() == kEBT_Group)
            groups.push_back(QueryInterfacePtr<IBrushGroup>(brush, IID_IBrushGroup));
    bool refused = false;
    for (IBrushGroup* group : groups) {
        cAutoIPtr<IEditBrush> brush(QueryInterfacePtr<IEditBrush>(group, IID_IEditBrush));
        // Looked up by ID because an earlier round may have destroyed this group as a member of
        // another. The held pointer is still readable then, but the lookup gives null and the
        // group is skipped.
        cAutoIPtr<IEditBrush> live(wr->GetBrush(brush->GetID(), nullptr));
        // Testing refused first keeps a later success from overwriting an earlier refusal.
        if (!refused && live != nullptr)
            refused = FAILED(wr->DestroyGroup(group));
    }
    for (IBrushGroup* group : groups)
        group->Release();
    if (refused)
        return "a group cannot be destroyed";
    // A destruction may take others with it (fragments, walls): destroy the
    // first brush left until none is.
    for (size_t round = 0;; ++round) {
        const std::vector<IEditBrush*> left = AllBrushes(wr);
        if (left.empty())
            break;
        // Ends the loop if destructions report success but brushes remain: after 10001 of them it
        // gives up.
        if (round > 10000)
            return "brushes outlive their destruction";
        // Read before the call, since the brush may be gone after it.
        const int32_t id = left.front()->GetID();
        if (FAILED(wr->DestroyBrush(left.front())))
            return "brush " + std::to_string(id) + " cannot be destroyed";
    }
    return "";
}
