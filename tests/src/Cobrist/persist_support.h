// Support for the save and load tests: the bytes of streams, the brush
// database's persistence client, a project manager whose save files lie in a
// folder of the test's own, and a small world to save.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Cobrist/ieditwr.h"
#include "Cobrist/iedspace.h"
#include "comtools/apis/aggmember.h"
#include "comtools/apis/objmodel.h"
#include "framework/persist.h"
#include "framework/project.h"
#include "quillon/nxstream.h"

using tBytes = std::vector<uint8_t>;

// Everything the stream holds, from its start.
tBytes StreamBytes(INxBufStream* stream);
// A new memory stream holding the bytes, positioned at its start; the caller
// owns the reference.
INxBufStream* StreamOfBytes(const tBytes& bytes);
// Replaces the int32 stored at a byte offset.
void SetBytesInt32(tBytes* bytes, size_t offset, int32_t value);
// What `write` puts into an empty memory stream.
template <class F>
tBytes BytesWritten(F write);

// The persist client manager (borrowed) and the brush database's and the
// cell service's clients in it (borrowed), or NULL.
IPersistClientManager* PersistManager();
IPersistClient* BrushPersistClient();
IPersistClient* CellPersistClient();
// The whole level as the persist client manager saves it (every client's
// block: the cell service's, then the brush database's), and its load
// (every client's Load, then every PostLoad). The level is reset with the
// manager's ResetAll.
tBytes SaveLevel();
void LoadLevel(const tBytes& bytes);

// Names save files "<folder>/save<id>.sav" and records the IDs asked for; a
// failure result set by the test is returned instead.
class cTestSaveFileNamer : public cCTSAO1<ISaveFileNamer, &IID_ISaveFileNamer> {
public:
    explicit cTestSaveFileNamer(std::string folder) : m_Folder(std::move(folder)) {}
    HRESULT GetFileSpec(int32_t saveFileID, cFileSpec* file) override;

    std::string m_Folder;
    HRESULT m_Result = S_OK;
    std::vector<int32_t> m_Asked;
};

// A project manager that hands out the namer it was given (NULL for none).
class cTestProjectManager : public cAOM1<IProjectManager, &IID_IProjectManager, 1> {
public:
    explicit cTestProjectManager(cTestSaveFileNamer* namer);  // takes a reference
    ~cTestProjectManager() override;
    HRESULT LoadProject(const cFileSpec&) override { return E_NOTIMPL; }
    ISaveFileNamer* GetSaveFileNamer() override;

private:
    cTestSaveFileNamer* m_pNamer;
};

// The world the round trips save: in edit space 0 the solids "a", "b" and
// "c", with "a" and "b" grouped and a relation of kind kBrushRel_AppliesTo
// from "c" to "a"; in a new edit space the solid "d". Face 0 of "a" has
// material kSavedMaterial.
inline constexpr int kSavedMaterial = 42;
void BuildSavedWorld(IEditorWR* wr);

// The brushes of every edit space with that name, borrowed, in edit-space
// and ID order.
std::vector<IEditBrush*> BrushesNamed(IEditorWR* wr, const char* name);
// Every edit space, borrowed, in ID order.
std::vector<IEditSpace*> AllEditSpaces(IEditorWR* wr);
// Every brush of every edit space, borrowed.
std::vector<IEditBrush*> AllBrushes(IEditorWR* wr);

template <class F>
tBytes BytesWritten(F write) {
    INxBufStream* stream = CreateEmptyNxBufStream(0, 0x10000);
    write(static_cast<INxStream*>(stream));
    tBytes bytes = StreamBytes(stream);
    stream->Release();
    return bytes;
}
