#include "Cobrist/BrushPersist.h"

#include <cstring>
#include <string>
#include <vector>

#include "Cobrist/BrushRel.h"
#include "Cobrist/EditWR.h"
#include "Cobrist/ibrushmesh.h"
#include "Cobrist/ibrushrel.h"
#include "Cobrist/iedspace.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/dynarray.h"
#include "cpptools/apis/prefetch.h"
#include "editor/undo.h"
#include "framework/project.h"
#include "quillon/appobj.h"
#include "quillon/atomicfile.h"
#include "quillon/critmsg.h"
#include "quillon/idman.h"
#include "quillon/iids.h"
#include "quillon/str.h"
#include "renderer/rendworld.h"

const sBlockTag gBrushPersistTag = {"Cobrist"};
const sVersionNum gBrushPersistVersion = {1, 8};

namespace {

// The first minor version whose block carries the relations section.
constexpr unsigned kRelationsVersion = 4;

// Passes everything on to a stream and remembers whether any write, block
// opening or block closing fell short, so that the writers of the block need
// not each check their own. The records are written a value at a time: the
// writes are gathered and passed on a large piece at a time, and always
// before anything else reaches the stream.
class cCheckedStream final : public cCTSAO1<INxStream, &IID_INxStream> {
public:
    explicit cCheckedStream(INxStream* stream) : m_pStream(stream) {}
    ~cCheckedStream() override { Flush(); }

    bool Failed() {
        Flush();
        return m_Failed;
    }

    int32_t Read(void* buffer, int32_t size) override {
        Flush();
        return m_pStream->Read(buffer, size);
    }
    int32_t Write(const void* buffer, int32_t size) override {
        if (buffer == nullptr || size <= 0 || size > kPiece) {
            Flush();
            const int32_t written = m_pStream->Write(buffer, size);
            m_Failed = m_Failed || written != size;
            return written;
        }
        if (m_Gathered + size > kPiece)
            Flush();
        // Most writes are of one stored value: copied without a call.
        if (size == 4)
            std::memcpy(m_Piece + m_Gathered, buffer, 4);
        else
            std::memcpy(m_Piece + m_Gathered, buffer, static_cast<size_t>(size));
        m_Gathered += size;
        return size;
    }
    HRESULT Seek(int32_t offset, int32_t origin) override {
        Flush();
        return Checked(m_pStream->Seek(offset, origin));
    }
    HRESULT OpenBlock(const char* tag, sVersionNum* version) override {
        Flush();
        return Checked(m_pStream->OpenBlock(tag, version));
    }
    HRESULT CloseBlock() override {
        Flush();
        return Checked(m_pStream->CloseBlock());
    }

private:
    static constexpr int32_t kPiece = 0x10000;

    void Flush() {
        if (m_Gathered == 0)
            return;
        m_Failed = m_Failed || m_pStream->Write(m_Piece, m_Gathered) != m_Gathered;
        m_Gathered = 0;
    }
    HRESULT Checked(HRESULT result) {
        m_Failed = m_Failed || FAILED(result);
        return result;
    }

    INxStream* m_pStream;  // borrowed
    bool m_Failed = false;
    int32_t m_Gathered = 0;
    uint8_t m_Piece[kPiece];
};

// An ID list as the ID managers store theirs: the count, then the IDs.
bool WriteIDList(INxStream* stream, const std::vector<int32_t>& ids) {
    bool ok = NxWriteInt32(stream, static_cast<int32_t>(ids.size()));
    for (const int32_t id : ids)
        ok = NxWriteInt32(stream, id) && ok;
    return ok;
}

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
    cAutoIPtr<cCheckedStream> checked(new cCheckedStream(stream));
    if (OpenBlock(checked)) {
        // The ID lists hold what the world holds, in the ID managers' format:
        // IDs that only the undo history keeps in use are of no use to a
        // load (a load into this world maps around them, and the history
        // goes with a reset).
        const cEditorWR::cSave save(static_cast<cEditorWR*>(m_pEditorWR));
        std::vector<int32_t> brushes, groups, spaces;
        save.GetIDs(&brushes, &groups, &spaces);
        bool ok = WriteIDList(checked, brushes) && WriteIDList(checked, groups) && WriteIDList(checked, spaces) &&
                  SUCCEEDED(save.Write(checked));
        cAutoIPtr<IBrushRel> relations(AppGetObj<IBrushRel>(IID_IBrushRel));
        if (ok && relations != nullptr)
            ok = SUCCEEDED(relations->Save(checked));
        // The block is closed whatever went wrong inside it, so that the
        // stream's blocks stay paired.
        ok = SUCCEEDED(checked->CloseBlock()) && ok;
        if (!ok || checked->Failed())
            CriticalMsg("The Cobrist block could not be written completely: the save is incomplete");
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
    // Seeking to where it stands makes a stream that can also write read its
    // block, so that a stream holding no more data has no block to give.
    stream->Seek(0, 1);
    if (!OpenBlock(stream)) {
        CriticalMsg("No readable Cobrist block (missing, damaged or of an older version): nothing is loaded");
        return;
    }
    if (!ReadBlock(stream))
        CriticalMsg(cFmtStr("The Cobrist block (version %u.%u) is damaged: nothing of it is loaded",
                            m_BlockVersion.major, m_BlockVersion.minor));
    CloseBlock(stream);
}

// Nothing of the block is announced or kept until all of it has been read and
// checked: on any failure the world, its ID managers and the relations are
// left as they were.
bool cBrushPersist::ReadBlock(INxStream* stream) {
    cAutoIPtr<IIDManager> brushIDs(m_pEditorWR->GetBrushIDManager());
    cAutoIPtr<IIDManager> groupIDs(m_pEditorWR->GetGroupIDManager());
    cAutoIPtr<IIDManager> editSpaceIDs(m_pEditorWR->GetEditSpaceIDManager());
    IIDManager* const managers[] = {brushIDs, groupIDs, editSpaceIDs};
    int listsRead = 0;
    while (listsRead < 3 && SUCCEEDED(managers[listsRead]->Read(stream)))
        ++listsRead;
    const auto cancelLists = [&] {
        while (listsRead > 0)
            managers[--listsRead]->CancelLoad();
    };
    // A list an ID manager refuses leaves no mapping for the stored IDs that
    // follow it, so nothing after it can be merged.
    if (listsRead < 3) {
        cancelLists();
        return false;
    }
    cEditorWR* world = static_cast<cEditorWR*>(m_pEditorWR);
    const int32_t minor = static_cast<int32_t>(m_BlockVersion.minor);
    bool ok = SUCCEEDED(world->StageRead(stream, minor)) && StagedIDsWereListed(world);
    // Fragments and walls come with the relations that name their sources:
    // a block of a version without relations may hold none.
    cAutoIPtr<IBrushRel> relations(AppGetObj<IBrushRel>(IID_IBrushRel));
    if (ok && relations != nullptr) {
        auto* manager = static_cast<cBrushRel*>(static_cast<IBrushRel*>(relations));
        ok = m_BlockVersion.minor >= kRelationsVersion
                 ? SUCCEEDED(manager->LoadStaged(stream, minor, world->StagedBrushes()))
                 : cBrushRel::HoldsNoResults(world->StagedBrushes());
    }
    if (ok) {
        world->CommitLoad();
        return true;
    }
    world->AbandonLoad();
    cancelLists();
    return false;
}

// Every brush, group and edit space of the block carries an ID that its ID
// list holds.
bool cBrushPersist::StagedIDsWereListed(cEditorWR* world) {
    cAutoIPtr<IIDManager> brushIDs(m_pEditorWR->GetBrushIDManager());
    cAutoIPtr<IIDManager> groupIDs(m_pEditorWR->GetGroupIDManager());
    cAutoIPtr<IIDManager> editSpaceIDs(m_pEditorWR->GetEditSpaceIDManager());
    const cDynArray<cEditBrush*>& brushes = world->StagedBrushes();
    // A large block's brushes have left the cache since they were read: the
    // lines that name a brush's class and hold its ID are asked for a few
    // brushes ahead.
    constexpr unsigned kAhead = 8;
    for (unsigned i = 0; i < brushes.Size(); ++i) {
        if (i + kAhead < brushes.Size()) {
            cEditBrush* later = brushes.AsPointer()[i + kAhead];
            PrefetchBytes(later, 1);
            PrefetchBytes(later->GetIDKey(), sizeof(int32_t));
        }
        cEditBrush* brush = brushes[i];
        if (!brushIDs->IsLoadedID(brush->GetID())) {
            CriticalMsg(cFmtStr("Brush %d is not in the block's brush ID list", brush->GetID()));
            return false;
        }
        if (brush->GetType() == kEBT_Group && !groupIDs->IsLoadedID(brush->GetGroupID())) {
            CriticalMsg(cFmtStr("Group %d is not in the block's group ID list", brush->GetGroupID()));
            return false;
        }
    }
    const cDynArray<int32_t>& spaces = world->StagedEditSpaces();
    for (unsigned i = 0; i < spaces.Size(); ++i)
        if (!editSpaceIDs->IsLoadedID(spaces[i])) {
            CriticalMsg(cFmtStr("Edit space %d is not in the block's edit-space ID list", spaces[i]));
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

// The renderer world is written into memory first, so that the world file on
// disk is replaced only by a complete one.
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
    IEditSpace* space0 = m_pEditorWR->AccessEditSpace(0);
    IRendWorld* rendWorld = space0 != nullptr ? space0->AccessRendererWorld() : nullptr;
    // The renderer world writes itself straight into the new file, which
    // takes the old one's place only once it is whole.
    bool rendererFailed = false;
    std::string why;
    const HRESULT written = WriteFileAtomically(
        file,
        [&](INxStream* stream) {
            cAutoIPtr<cCheckedStream> checked(new cCheckedStream(stream));
            const bool saved = rendWorld == nullptr || SUCCEEDED(rendWorld->Save(checked));
            const bool writesFailed = checked->Failed();
            rendererFailed = !saved && !writesFailed;
            return saved && !writesFailed;
        },
        &why);
    if (rendererFailed)
        CriticalMsg(cFmtStr("The renderer world could not be written: the world file \"%s\" is left as it was",
                            file.GetName()));
    else if (FAILED(written))
        CriticalMsg(cFmtStr("The world file \"%s\" could not be written (%s): the previous one is left as it was",
                            file.GetName(), why.c_str()));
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
