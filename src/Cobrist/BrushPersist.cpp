#include "Cobrist/BrushPersist.h"

#include "Cobrist/ibrushmesh.h"
#include "Cobrist/ibrushrel.h"
#include "Cobrist/iedspace.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/dynarray.h"
#include "editor/undo.h"
#include "framework/project.h"
#include "quillon/appobj.h"
#include "quillon/critmsg.h"
#include "quillon/idman.h"
#include "quillon/str.h"
#include "renderer/rendworld.h"

const sBlockTag gBrushPersistTag = {"Cobrist"};
const sVersionNum gBrushPersistVersion = {1, 8};

namespace {

// The first minor version whose block carries the relations section.
constexpr unsigned kRelationsVersion = 4;

}  // namespace

cBrushPersist::cBrushPersist()
    : cPersistClientBase("Cobrist"),
      m_BlockVersion(gBrushPersistVersion),
      m_pEditorWR(AppGetObj<IEditorWR>(IID_IEditorWR)) {}

cBrushPersist::~cBrushPersist() {
    if (m_pEditorWR != nullptr)
        m_pEditorWR->Release();
}

// --- the block --------------------------------------------------------------

bool cBrushPersist::OpenBlock(INxStream* stream) {
    m_BlockVersion = gBrushPersistVersion;
    if (FAILED(stream->OpenBlock(gBrushPersistTag.text, &m_BlockVersion)))
        return false;
    if (m_BlockVersion.major < gBrushPersistVersion.major) {
        CloseBlock(stream);
        return false;
    }
    return true;
}

void cBrushPersist::CloseBlock(INxStream* stream) { stream->CloseBlock(); }

void cBrushPersist::Save(int32_t saveFile, INxStream* stream) {
    if (m_pEditorWR == nullptr || stream == nullptr) {
        CriticalMsg("Cobrist cannot save: no world representation or no stream");
        return;
    }
    if (OpenBlock(stream)) {
        cAutoIPtr<IIDManager> brushIDs(m_pEditorWR->GetBrushIDManager());
        cAutoIPtr<IIDManager> groupIDs(m_pEditorWR->GetGroupIDManager());
        cAutoIPtr<IIDManager> editSpaceIDs(m_pEditorWR->GetEditSpaceIDManager());
        brushIDs->Write(stream);
        groupIDs->Write(stream);
        editSpaceIDs->Write(stream);
        m_pEditorWR->Write(stream);
        cAutoIPtr<IBrushRel> relations(AppGetObj<IBrushRel>(IID_IBrushRel));
        if (relations != nullptr)
            relations->Save(stream);
        if (FAILED(stream->CloseBlock()))
            CriticalMsg("The Cobrist block could not be completed: the save is incomplete");
    } else {
        CriticalMsg("The Cobrist block could not be started: nothing of the brush database is saved");
    }
    // The world file is written whether or not the block was.
    WriteWorldFile(saveFile);
}

void cBrushPersist::Load(int32_t, INxStream* stream) {
    if (m_pEditorWR == nullptr || stream == nullptr) {
        CriticalMsg("Cobrist cannot load: no world representation or no stream");
        return;
    }
    if (!OpenBlock(stream)) {
        CriticalMsg("No readable Cobrist block (missing, damaged or of an older version): nothing is loaded");
        return;
    }
    if (!ReadBlock(stream))
        CriticalMsg(cFmtStr("The Cobrist block (version %u.%u) is damaged: the load stopped there",
                            m_BlockVersion.major, m_BlockVersion.minor));
    CloseBlock(stream);
}

bool cBrushPersist::ReadBlock(INxStream* stream) {
    // A list an ID manager refuses leaves no mapping for the stored IDs that
    // follow it, so nothing after it can be merged.
    cAutoIPtr<IIDManager> brushIDs(m_pEditorWR->GetBrushIDManager());
    cAutoIPtr<IIDManager> groupIDs(m_pEditorWR->GetGroupIDManager());
    cAutoIPtr<IIDManager> editSpaceIDs(m_pEditorWR->GetEditSpaceIDManager());
    if (FAILED(brushIDs->Read(stream)) || FAILED(groupIDs->Read(stream)) || FAILED(editSpaceIDs->Read(stream)))
        return false;
    const int32_t minor = static_cast<int32_t>(m_BlockVersion.minor);
    if (FAILED(m_pEditorWR->MergeRead(stream, minor)))
        return false;
    if (m_BlockVersion.minor >= kRelationsVersion) {
        cAutoIPtr<IBrushRel> relations(AppGetObj<IBrushRel>(IID_IBrushRel));
        if (relations != nullptr && FAILED(relations->Load(stream, minor)))
            return false;
    }
    return true;
}

void cBrushPersist::PostLoad(int32_t) {
    if (m_pEditorWR == nullptr)
        return;
    cAutoIPtr<IIDManager> brushIDs(m_pEditorWR->GetBrushIDManager());
    cAutoIPtr<IIDManager> groupIDs(m_pEditorWR->GetGroupIDManager());
    cAutoIPtr<IIDManager> editSpaceIDs(m_pEditorWR->GetEditSpaceIDManager());
    brushIDs->EndLoad();
    groupIDs->EndLoad();
    editSpaceIDs->EndLoad();
}

void cBrushPersist::Reset(int32_t) {
    if (m_pEditorWR != nullptr)
        m_pEditorWR->Reset();
    cAutoIPtr<IBrushRel> relations(AppGetObj<IBrushRel>(IID_IBrushRel));
    if (relations != nullptr)
        relations->Clear();
    cAutoIPtr<IBrushMeshManager> meshes(AppGetObj<IBrushMeshManager>(IID_IBrushMeshManager));
    if (meshes != nullptr)
        meshes->Reset();
    cAutoIPtr<IUndoManager> undo(AppGetObj<IUndoManager>(IID_IUndoManager));
    if (undo != nullptr)
        undo->Clear();
}

// --- the world file ---------------------------------------------------------

void cBrushPersist::WriteWorldFile(int32_t saveFile) {
    cAutoIPtr<IProjectManager> projects(AppGetObj<IProjectManager>(IID_IProjectManager));
    if (projects == nullptr)
        return;
    cAutoIPtr<ISaveFileNamer> namer(projects->GetSaveFileNamer());
    if (namer == nullptr)
        return;
    cFileSpec file;
    if (FAILED(namer->GetFileSpec(saveFile, &file))) {
        CriticalMsg(cFmtStr("Save file %d has no name: no world file is written", saveFile));
        return;
    }
    file.SetFileExtension("wld");
    cAutoIPtr<INxStream> stream(CreateNxStreamFromFile(file, "wb"));
    if (stream == nullptr) {
        CriticalMsg(cFmtStr("Cannot open the world file \"%s\": no world file is written", file.GetName()));
        return;
    }
    IEditSpace* space0 = m_pEditorWR->AccessEditSpace(0);
    IRendWorld* rendWorld = space0 != nullptr ? space0->AccessRendererWorld() : nullptr;
    if (rendWorld != nullptr && FAILED(rendWorld->Save(stream)))
        CriticalMsg(cFmtStr("The world file \"%s\" could not be written completely", file.GetName()));
}

// --- creation ---------------------------------------------------------------

void BrushPersistCreate() {
    cAutoIPtr<IPersistClientManager> manager(AppGetObj<IPersistClientManager>(IID_IPersistClientManager));
    if (manager == nullptr)
        return;
    cAutoIPtr<IPersistClient> client(new cBrushPersist);
    manager->AddClient(client);
}

// The client stays registered for as long as the persist client manager
// keeps it.
void BrushPersistTerm() {}
