// The fixture of the solid brush tests: a fresh world whose editor
// configuration gives new faces the material 7, and solid brushes made by the
// world representation that the fixture destroys at the end.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Cobrist/BrushSolid.h"
#include "cobrist_testbrush.h"
#include "cobrist_world.h"
#include "comtools/apis/ipointer.h"
#include "renderer/rendworld.h"

inline constexpr int kConfiguredMaterial = 7;

class SolidBrushTest : public CobristWorldTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new solid brush made by the world representation; the fixture owns it.
    cSolidBrush* NewSolid(int32_t space = 0);
    // What the brush mesh manager's DumpStats prints.
    std::string Dump();
    // The cube material and key of the face's mesh, or -1, -1.
    static std::pair<int, int> CubeOf(cSolidBrush* brush, int face);
    static ULONG Refs(cSolidBrush* brush) { return RefCount(static_cast<IEditBrush*>(brush)); }
    static int MaterialOf(ISolidBrush* brush, int face);

    IBrushMeshManager* m_pMeshes = nullptr;
    IRendWorldManager* m_pRenderer = nullptr;
    std::vector<cSolidBrush*> m_Brushes;
};
