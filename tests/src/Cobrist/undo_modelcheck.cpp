/*
 * Drives the editor with random edits and compares images of the world before and after each one
 * while stepping back and forth through the undo list. Edit draws its brushes and one entry of a
 * table of edits, runs it as a single undo action and records its name. Run keeps one image more
 * than there are edits, so that the images on both sides of each edit are at hand. All draws come
 * from one seeded generator, so adding, removing or reordering a draw changes the sequence that a
 * seed stands for.
 */
#include "undo_modelcheck.h"

#include <functional>

#include "Cobrist/ibrushgrp.h"
#include "Cobrist/ibrushset.h"
#include "Cobrist/isolid.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/vecinl.h"
#include "csg_support.h"
#include "persist_support.h"
#include "undo_support.h"

namespace {

constexpr float kQuarterTurn = 1.5707964f;
// Checked before scaling, not after: a brush just below the limit can still be scaled past it
// once, and is then left out of further scaling.
constexpr float kLargestRadius = 64.0f;
// Fragments and walls are replaced by CSG runs, and group members are moved through their group,
// so none of them is picked directly.
constexpr int32_t kNotUsers = kBF_SubResult | kBF_HollowResult | kBF_Grouped;

// The kinds of new brush and their flags.
constexpr int32_t kNewBrushFlags[] = {
    0, 0, 0, kBF_Subtraction, kBF_Subtraction, kBF_Hollow, kBF_Hollow | kBF_Subtraction};

}  // namespace

cUndoModelCheck::cUndoModelCheck(IEditorWR* wr, IUndoManager* undo, IBrushRel* rel, uint32_t seed)
    : m_pEditorWR(wr), m_pUndo(undo), m_pRel(rel), m_Random(seed) {}

std::vector<IEditBrush*> cUndoModelCheck::Candidates(bool groups, int32_t withFlags) {
    std::vector<IEditBrush*> brushes;
    for (IEditBrush* brush : AllBrushes(m_pEditorWR)) {
        if (brush->GetEditSpaceID() != 0 || (brush->GetFlags() & kNotUsers) != 0)
            continue;
        // A brush must carry all bits of withFlags; the default 0 lets every brush through.
        if ((brush->GetType() == kEBT_Group) != groups || (brush->GetFlags() & withFlags) != withFlags)
            continue;
        brushes.push_back(brush);
    }
    return brushes;
}

bool cUndoModelCheck::Edit() {
    const std::vector<IEditBrush*> solids = Candidates(false);
    const std::vector<IEditBrush*> groups = Candidates(true);
    std::vector<IEditBrush*> movable = solids;
    movable.insert(movable.end(), groups.begin(), groups.end());
    // Pick draws no number from an empty list, so the draws that follow depend on the state of the
    // world as well as on the seed.
    IEditBrush* solid = Pick(solids);
    IEditBrush* any = Pick(movable);
    cAutoIPtr<IBrushGroup> group(groups.empty() ? nullptr
                                                : QueryInterfacePtr<IBrushGroup>(Pick(groups), IID_IBrushGroup));
    // A set of two or three ungrouped solids.
    auto someSolids = [&] {
        IBrushSet* set = m_pEditorWR->CreateBrushSet();
        // Two or three draws, where a repeated draw adds nothing, so the set can end up with a
        // single brush. The size test ends the loop early once every solid is in.
        for (int i = 2 + Below(2); i > 0 && set->GetNumBrushes() < static_cast<int32_t>(solids.size()); --i) {
            set->AddBrush(Pick(solids));  // a brush already in it is not added again
        }
        return set;
    };

    struct sEdit {
        const char* name;
        // Worked out for the whole table before an entry is chosen; run must not be called when it
        // is false, as the lambdas use the picked pointers unchecked.
        bool possible;
        std::function<void()> run;
    };
    // The lambdas capture locals by reference and so must run before Edit returns. The move adds
    // 0.25 to a multiple of 0.5, so it is never a move by nothing.
    const sEdit edits[] = {
        {"create", true,
         [&] {
             // Place(12) gives -6 to 6 on each axis in steps of 0.5: Below(25) - 12 runs from -12
             // to 12 and is halved. Boxes this close together often overlap, which gives CSG
             // something to do.
             cAutoIPtr<IEditBrush> box(
                 MakeBox(m_pEditorWR, 0, Place(12), vec3f(1.0f + Below(6), 1.0f + Below(6), 1.0f + Below(6))));
             const int32_t flags = kNewBrushFlags[Below(static_cast<int>(std::size(kNewBrushFlags)))];
             if (flags != 0)
                 box->SetFlags(flags);
         }},
        {"clone", solid != nullptr,
         [&] {
             cAutoIPtr<IEditBrush> clone(m_pEditorWR->CreateBrush(kEBT_Solid, 0));
             clone->CopyFrom(solid);
             clone->Translate(Place(3));
         }},
        {"destroy", solid != nullptr, [&] { m_pEditorWR->DestroyBrush(solid); }},
        {"move", any != nullptr, [&] { any->Translate(Place(4) + vec3f(0.25f, 0, 0)); }},
        {"rotate", any != nullptr,
         [&] { any->RotateAxis(vec3f(0, 0, 1), kQuarterTurn * (1 + Below(3)) / 2, any->GetCenter()); }},
        // Brushes keep to the size of a level: repeated scaling would take
        // them beyond the renderer's mesh grid.
        {"scale", any != nullptr && any->GetRadius() < kLargestRadius,
         [&] { any->Scale(vec3f(0.5f + 0.25f * Below(5), 1.25f, 1), any->GetCenter(), 0); }},
        {"material", solid != nullptr,
         [&] {
             cAutoIPtr<ISolidBrush> faces(QueryInterfacePtr<ISolidBrush>(solid, IID_ISolidBrush));
             // Relies on every solid having at least six faces, as the boxes made here and their
             // clones do.
             const int face = Below(6);
             int material = 0;
             faces->GetFaceMaterial(face, &material);
             // Adds 1 to 5, so the new material always differs from the one read.
             faces->SetFaceMaterial(face, material + 1 + Below(5));
         }},
        {"attributes", solid != nullptr,
         [&] {
             cAutoIPtr<ISolidBrush> faces(QueryInterfacePtr<ISolidBrush>(solid, IID_ISolidBrush));
             const int face = Below(6);
             sBrushMaterialAttribs attribs{};
             faces->GetFaceAttribs(face, &attribs);
             attribs.rotation += 0.25f;
             attribs.translation.x += 0.5f;
             faces->SetFaceAttribs(face, &attribs);
         }},
        {"flag", solid != nullptr,
         [&] {
             const int32_t flag = Below(2) == 0 ? kBF_Subtraction : kBF_Hollow;
             solid->SetFlag(flag, (solid->GetFlags() & flag) != 0 ? 0 : 1);
         }},
        {"relation", solid != nullptr && !Candidates(false, kBF_Subtraction).empty(),
         [&] {
             // Picked one after the other: the order of the draws is fixed.
             IEditBrush* restricted = Pick(Candidates(false, kBF_Subtraction));
             // The second pick may be a group, or the restricted brush itself.
             m_pRel->ToggleRelation(restricted, Pick(movable));
         }},
        {"group", solids.size() >= 2,
         [&] {
             cAutoIPtr<IBrushSet> set(someSolids());
             cAutoIPtr<IBrushGroup> made(m_pEditorWR->CreateGroup(0));
             made->AddBrushes(set);
         }},
        {"regroup", group != nullptr && solid != nullptr,
         [&] {
             // Hands the group its present members together with one more solid. That solid is not
             // yet a member, because Candidates leaves out grouped brushes.
             cAutoIPtr<IBrushSet> set(m_pEditorWR->CreateBrushSet());
             for (int32_t i = 0; i < group->GetNumBrushes(); ++i)
                 set->AddBrush(group->AccessBrush(i));
             set->AddBrush(solid);
             group->AddBrushes(set);
         }},
        {"remove all", group != nullptr && group->GetNumBrushes() > 0, [&] { group->RemoveAllBrushes(); }},
        {"ungroup", group != nullptr,
         [&] {
             // Empties the group before destroying it, whereas "destroy group" destroys it with
             // its members still inside.
             group->RemoveAllBrushes();
             m_pEditorWR->DestroyGroup(group);
         }},
        {"destroy group", group != nullptr, [&] { m_pEditorWR->DestroyGroup(group); }},
    };
    const sEdit& edit = edits[Below(static_cast<int>(std::size(edits)))];
    // The draws are spent even so, and the next call goes on from there with another choice.
    if (!edit.possible)
        return false;
    AsOneAction(m_pUndo, edit.run);
    m_Made.push_back(edit.name);
    return true;
}

std::string cUndoModelCheck::Run(int edits) {
    // images[0] is the world before the first edit and images[k] the world after edit k. m_Made is
    // never cleared, so this numbering holds for one Run per object.
    std::vector<sWorldImage> images{TakeWorldImage(m_pEditorWR)};
    // Counts edits made, not tries. It comes to an end because "create" is possible in any world.
    while (static_cast<int>(m_Made.size()) < edits) {
        if (Edit())
            images.push_back(TakeWorldImage(m_pEditorWR));
    }
    // Steps count from 1, so step 1 is named by m_Made[0].
    auto at = [&](const char* what, size_t step) {
        return std::string(what) + " of edit " + std::to_string(step) + " (" + m_Made[step - 1] + "): ";
    };
    // Undoing edit k must lead to images[k - 1]: after 200 edits the first undo is compared with
    // images[199].
    for (size_t step = m_Made.size(); step > 0; --step) {
        if (m_pUndo->Undo() != S_OK)
            return at("undo", step) + "nothing to undo";
        const sWorldImage now = TakeWorldImage(m_pEditorWR);
        if (!(now == images[step - 1]))
            return at("undo", step) + DescribeDifference(images[step - 1], now);
    }
    // Holds only if the undo list was empty when Run began and each edit left exactly one action.
    if (m_pUndo->CanUndo() != 0)
        return "more actions than edits";
    for (size_t step = 1; step <= m_Made.size(); ++step) {
        if (m_pUndo->Redo() != S_OK)
            return at("redo", step) + "nothing to redo";
        const sWorldImage now = TakeWorldImage(m_pEditorWR);
        if (!(now == images[step]))
            return at("redo", step) + DescribeDifference(images[step], now);
    }
    return std::string();
}
