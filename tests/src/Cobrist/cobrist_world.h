// A fresh brush database for one test: the application object with the
// services the brush database uses (undo manager, editor configuration,
// persist client manager, renderer world manager), the brush database's
// components, initialised; everything is terminated and destroyed again at
// the end, so that every test starts from nothing and nothing is left over.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "Cobrist/ieditwr.h"
#include "Cobrist/iedspace.h"

struct sCobristWorldOptions {
    // False: the test registers an undo manager of its own (in
    // `extraMembers`) or none at all.
    bool undoManager = true;
    // Registers further members before the application object is
    // initialised.
    std::function<void()> extraMembers;
};

class cCobristWorld {
public:
    using sOptions = sCobristWorldOptions;

    explicit cCobristWorld(const sOptions& options = sOptions());
    ~cCobristWorld();
    cCobristWorld(const cCobristWorld&) = delete;
    cCobristWorld& operator=(const cCobristWorld&) = delete;

    // Borrowed; valid until the world is destroyed.
    IEditorWR* WR() const { return m_pEditorWR; }
    IEditSpace* Space(int32_t id) const { return m_pEditorWR->AccessEditSpace(id); }

private:
    IEditorWR* m_pEditorWR;
};

// A test with a fresh world; a derived fixture may choose other options.
class CobristWorldTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual cCobristWorld::sOptions WorldOptions() { return {}; }

    IEditorWR* WR() const { return m_pWorld->WR(); }
    IEditSpace* Space(int32_t id) const { return m_pWorld->Space(id); }
    // True while the world representation still finds the brush by its ID.
    bool Alive(IEditBrush* brush) const;
    // The brushes of edit space 0 with any of the flags.
    int CountWithFlags(int32_t flags) const;

    cCobristWorld* m_pWorld = nullptr;
};
