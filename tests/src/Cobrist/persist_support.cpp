/*
 * Turns a level into bytes and back, and builds and walks the small world that gets saved.
 * SaveLevel runs the persist client manager's SaveAll on an empty memory stream, and LoadLevel
 * wraps such bytes in a stream for LoadAll. Both find the manager through the application object,
 * so it must be registered there first. The brush listings build on one another, from spaces to
 * their brushes to those with a given name, and hand out pointers that carry no reference.
 */
#include "persist_support.h"

#include <cstring>

#include "Cobrist/ibrushgrp.h"
#include "Cobrist/ibrushrel.h"
#include "Cobrist/ibrushset.h"
#include "Cobrist/iedspace.h"
#include "Cobrist/isolid.h"
#include "comtools/apis/ipointer.h"
#include "quillon/appobj.h"

namespace {

// Edit spaces the helpers look through.
constexpr int32_t kMaxEditSpaces = 64;

// Returns the creator's reference, which BuildSavedWorld hands to a cAutoIPtr.
IEditBrush* NewSolid(IEditorWR* wr, int32_t space, const char* name, const vec3f& position) {
    IEditBrush* brush = wr->CreateBrush(kEBT_Solid, space);
    brush->SetName(name);
    brush->SetPosition(position);
    return brush;
}

}  // namespace

tBytes StreamBytes(INxBufStream* stream) {
    tBytes bytes(static_cast<size_t>(stream->GetSize()));
    stream->Seek(0, 0);
    stream->Read(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Reading moved the position to the end; the stream is left at its start, wherever it stood
    // before the call.
    stream->Seek(0, 0);
    return bytes;
}

INxBufStream* StreamOfBytes(const tBytes& bytes) {
    INxBufStream* stream = CreateEmptyNxBufStream(0, 0x10000);
    stream->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream->Seek(0, 0);
    return stream;
}

// Writes the lowest byte first: 0x01020304 at offset 8 stores 04, 03, 02, 01 in bytes 8 to 11. The
// vector never grows; at() throws if the offset runs past its end.
void SetBytesInt32(tBytes* bytes, size_t offset, int32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes->at(offset + static_cast<size_t>(i)) = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

IPersistClientManager* PersistManager() {
    IPersistClientManager* manager = AppGetObj<IPersistClientManager>(IID_IPersistClientManager);
    if (manager != nullptr)
        manager->Release();  // the application object keeps it
    return manager;
}

namespace {

IPersistClient* PersistClientNamed(const char* name) {
    IPersistClientManager* manager = PersistManager();
    // The null test sits in the loop condition, so without a manager the loop is skipped and the
    // result is null.
    for (int32_t i = 0; manager != nullptr && i < manager->GetNumClients(); ++i)
        if (std::strcmp(manager->AccessClient(i)->GetName(), name) == 0)
            return manager->AccessClient(i);
    return nullptr;
}

}  // namespace

IPersistClient* BrushPersistClient() { return PersistClientNamed("Cobrist"); }
IPersistClient* CellPersistClient() { return PersistClientNamed("Cell WorldRep"); }

tBytes SaveLevel() {
    return BytesWritten([](INxStream* s) { PersistManager()->SaveAll(0, s); });
}

void LoadLevel(const tBytes& bytes) {
    cAutoIPtr<INxBufStream> stream(StreamOfBytes(bytes));
    PersistManager()->LoadAll(0, stream);
}

HRESULT cTestSaveFileNamer::GetFileSpec(int32_t saveFileID, cFileSpec* file) {
    // Recorded before the result is checked, so a request that fails is still listed in m_Asked,
    // while the file spec stays untouched.
    m_Asked.push_back(saveFileID);
    if (FAILED(m_Result))
        return m_Result;
    file->SetName((m_Folder + "/save" + std::to_string(saveFileID) + ".sav").c_str());
    return S_OK;
}

cTestProjectManager::cTestProjectManager(cTestSaveFileNamer* namer)
    : cAOM1("Test Project Manager", 0x8000, nullptr), m_pNamer(namer) {
    if (m_pNamer != nullptr)
        m_pNamer->AddRef();
}

cTestProjectManager::~cTestProjectManager() {
    if (m_pNamer != nullptr)
        m_pNamer->Release();
}

ISaveFileNamer* cTestProjectManager::GetSaveFileNamer() {
    // Each call adds a reference for the caller to release, apart from the one the constructor
    // took.
    if (m_pNamer != nullptr)
        m_pNamer->AddRef();
    return m_pNamer;
}

void BuildSavedWorld(IEditorWR* wr) {
    cAutoIPtr<IEditBrush> a(NewSolid(wr, 0, "a", vec3f(0.0f, 0.0f, 0.0f)));
    cAutoIPtr<IEditBrush> b(NewSolid(wr, 0, "b", vec3f(10.0f, 0.0f, 0.0f)));
    cAutoIPtr<IEditBrush> c(NewSolid(wr, 0, "c", vec3f(20.0f, 0.0f, 0.0f)));
    {
        cAutoIPtr<ISolidBrush> solid(QueryInterfacePtr<ISolidBrush>(a, IID_ISolidBrush));
        solid->SetFaceMaterial(0, kSavedMaterial);
    }
    {
        cAutoIPtr<IBrushGroup> group(wr->CreateGroup(0));
        cAutoIPtr<IBrushSet> members(wr->CreateBrushSet());
        members->AddBrush(a);
        members->AddBrush(b);
        group->AddBrushes(members);
    }
    {
        cAutoIPtr<IBrushRel> relations(AppGetObj<IBrushRel>(IID_IBrushRel));
        relations->CreateRelation(kBrushRel_AppliesTo, c, a);
    }
    // CreateEditSpace fills in the new space's ID, which "d" needs, so it must run first.
    int space = -1;
    wr->CreateEditSpace(&space);
    cAutoIPtr<IEditBrush> d(NewSolid(wr, space, "d", vec3f(0.0f, 10.0f, 0.0f)));
}

std::vector<IEditSpace*> AllEditSpaces(IEditorWR* wr) {
    std::vector<IEditSpace*> spaces;
    // IDs without a space are skipped, so gaps do no harm, but a space with ID 64 or above would
    // not be found.
    for (int32_t id = 0; id < kMaxEditSpaces; ++id)
        if (IEditSpace* space = wr->AccessEditSpace(id))
            spaces.push_back(space);
    return spaces;
}

std::vector<IEditBrush*> AllBrushes(IEditorWR* wr) {
    std::vector<IEditBrush*> brushes;
    for (IEditSpace* space : AllEditSpaces(wr)) {
        for (IEditBrush* brush = space->GetFirstBrush(-1, -1, 0); brush != nullptr;
             brush = space->GetNextBrush(brush, -1, -1, 0)) {
            brushes.push_back(brush);  // the space keeps it; GetNextBrush releases ours
        }
    }
    return brushes;
}

std::vector<IEditBrush*> BrushesNamed(IEditorWR* wr, const char* name) {
    std::vector<IEditBrush*> named;
    // Names must match exactly, and brushes sharing one are all returned.
    for (IEditBrush* brush : AllBrushes(wr))
        if (std::strcmp(brush->GetName(), name) == 0)
            named.push_back(brush);
    return named;
}
