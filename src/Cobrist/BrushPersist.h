// The brush database's persistence client, registered with the engine's
// persist client manager.
#pragma once

#include <cstdint>

#include "Cobrist/ieditwr.h"
#include "comtools/apis/objmodel.h"
#include "framework/persist.h"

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

private:
    IEditorWR* m_pEditorWR;  // reference held
};

// Makes the client and hands it to the persist client manager, which holds it
// from then on. Without a persist client manager nothing is made.
void BrushPersistCreate();
void BrushPersistTerm();
