// Starts the brush database on the engine's services, cuts a box with a
// subtraction and prints how many fragments the cut made.
#include <cstdio>

#include "Cobrist/cobrist.h"
#include "Cobrist/ibrush.h"
#include "Cobrist/ibrushrel.h"
#include "Cobrist/ibrushset.h"
#include "Cobrist/ieditwr.h"
#include "comtools/apis/ipointer.h"
#include "editor/editconfig.h"
#include "editor/undo.h"
#include "framework/persist.h"
#include "object/objsys.h"
#include "qmx/conwr.h"
#include "quillon/appobj.h"
#include "renderer/rendworld.h"

namespace {

// The number of fragments the subtraction made, or -1 when the cut failed.
int CutBoxCount(IEditorWR* wr, IBrushRel* rel) {
    cAutoIPtr<IEditBrush> box(wr->CreateBrush(kEBT_Solid, 0));
    cAutoIPtr<IEditBrush> subtraction(wr->CreateBrush(kEBT_Solid, 0));
    if (!box || !subtraction)
        return -1;
    box->SetScale(vec3f(2.0f, 2.0f, 2.0f));
    // Reaches through the box's +x face.
    subtraction->SetScale(vec3f(2.0f, 1.0f, 1.0f));
    subtraction->SetPosition(vec3f(1.0f, 0.0f, 0.0f));
    if (subtraction->SetFlag(kBF_Subtraction, 1) != S_OK)
        return -1;
    cAutoIPtr<IBrushSet> fragments(rel->GetRelatedBrushes(kBrushRel_SubtractionResult, subtraction, nullptr));
    return fragments ? fragments->GetNumBrushes() : -1;
}

}  // namespace

int main() {
    if (AppObjCreate() != S_OK) {
        std::fprintf(stderr, "cobrist_consumer: no application object\n");
        return 1;
    }
    UndoManagerCreate();
    EditConfigCreate();
    PersistClientManagerCreate();
    RendWorldManagerCreate();
    ObjectSystemCreate();
    ConWRCreate();
    CobristCreateObjects();
    int fragments = -1;
    if (AppObjInit() == S_OK) {
        cAutoIPtr<IEditorWR> wr(AppGetObj<IEditorWR>(IID_IEditorWR));
        cAutoIPtr<IBrushRel> rel(AppGetObj<IBrushRel>(IID_IBrushRel));
        if (wr && rel)
            fragments = CutBoxCount(wr, rel);
    }
    AppObjTerm();
    AppObjDestroy();
    if (fragments < 0) {
        std::fprintf(stderr, "cobrist_consumer: the brush database did not cut the box\n");
        return 1;
    }
    std::printf("fragments: %d\n", fragments);
    return 0;
}
