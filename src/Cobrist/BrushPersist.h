// The brush database's persistence client, registered with the engine's
// persist client manager: one tagged, versioned block per save (the ID
// managers, the world representation, the relations), and the world file of
// the renderer world beside the save file.
#pragma once

#include <cstdint>

#include "Cobrist/ieditwr.h"
#include "comtools/apis/objmodel.h"
#include "framework/persist.h"
#include "quillon/nxstream.h"

class cEditorWR;

// The block's tag and the version written; every record inside the block is
// read with the block's minor version.
extern const sBlockTag gBrushPersistTag;
extern const sVersionNum gBrushPersistVersion;

// The base of persistence clients: a name, and operations that do nothing.
class cPersistClientBase : public cCTSAO1<IPersistClient, &IID_IPersistClient> {
public:
    explicit cPersistClientBase(const char* name) : m_pName(name) {}

    const char* GetName() override { return m_pName; }
    void Reset(int32_t) override {}
    void Save(int32_t, INxStream*) override {}
    void Load(int32_t, INxStream*) override {}
    void PostLoad(int32_t) override {}

private:
    const char* m_pName;  // not owned
};

class cBrushPersist : public cPersistClientBase {
public:
    cBrushPersist();
    ~cBrushPersist() override;

    // Resets the world representation, the relations, the brush meshes and
    // the undo history, in that order.
    void Reset(int32_t unused) override;
    // Writes the block, then the world file of the save file.
    void Save(int32_t saveFile, INxStream* stream) override;
    // Merges the block into the world. A damaged block is refused whole, with
    // a message: the world, its ID managers and relations stay as they were.
    void Load(int32_t saveFile, INxStream* stream) override;
    // Ends the ID managers' mapping of stored IDs.
    void PostLoad(int32_t unused) override;

private:
    // Opens the block and leaves its version in m_BlockVersion; false (and
    // the block closed) when it cannot be opened or is of an older major
    // version.
    bool OpenBlock(INxStream* stream);
    void CloseBlock(INxStream* stream);
    // false, with a message, as soon as a part of the block cannot be read;
    // the world is then as it was.
    bool ReadBlock(INxStream* stream);
    bool StagedIDsWereListed(cEditorWR* world);
    void WriteWorldFile(int32_t saveFile);

    sVersionNum m_BlockVersion;
    IEditorWR* m_pEditorWR;  // reference held
};

// Makes the client and hands it to the persist client manager, which holds it
// from then on. Without a persist client manager nothing is made.
void BrushPersistCreate();
void BrushPersistTerm();
