/*
 * Builds the world the solid brush tests run in and takes it down again, and gives them short
 * readers for what a brush shows. SetUp puts the configuration in place before the base class
 * builds the world. TearDown destroys the brushes while the world representation still exists, and
 * drops the configuration last.
 */
#include "solid_support.h"

#include "quillon/appobj.h"
#include "quillon/config.h"
#include "quillon/log.h"

void SolidBrushTest::SetUp() {
    ASSERT_EQ(ConfigCreate(cFileSpec("no-such-file.cfg")), S_OK);
    g_pConfig->Set("default_material", std::to_string(kConfiguredMaterial).c_str());
    CobristWorldTest::SetUp();
    m_pMeshes = AppGetObj<IBrushMeshManager>(IID_IBrushMeshManager);
    m_pRenderer = AppGetObj<IRendWorldManager>(IID_IRendWorldManager);
    ASSERT_NE(m_pMeshes, nullptr);
    ASSERT_NE(m_pRenderer, nullptr);
}

void SolidBrushTest::TearDown() {
    for (cSolidBrush* brush : m_Brushes) {
        // DestroyBrush takes the brush out of the world; Release then gives back the reference the
        // fixture got from CreateBrush.
        WR()->DestroyBrush(brush);
        brush->Release();
    }
    m_Brushes.clear();
    if (m_pRenderer != nullptr)
        m_pRenderer->Release();
    if (m_pMeshes != nullptr)
        m_pMeshes->Release();
    CobristWorldTest::TearDown();
    ConfigDestroy();
}

cSolidBrush* SolidBrushTest::NewSolid(int32_t space) {
    IEditBrush* brush = WR()->CreateBrush(kEBT_Solid, space);
    EXPECT_NE(brush, nullptr);
    m_Brushes.push_back(static_cast<cSolidBrush*>(brush));
    return m_Brushes.back();
}

std::string SolidBrushTest::Dump() {
    cConsoleCapture capture;
    m_pMeshes->DumpStats();
    return capture.Text();
}

std::pair<int, int> SolidBrushTest::CubeOf(cSolidBrush* brush, int face) {
    cAutoIPtr<IBrushMeshMapping> mapping(brush->GetFaceMeshMapping(face));
    // A mapping that has left its cube gives -1, -1 just as a missing mapping does.
    if (mapping == nullptr || mapping->AccessCube() == nullptr)
        return {-1, -1};
    return {mapping->AccessCube()->GetMaterial(), mapping->AccessCube()->GetKey()};
}

int SolidBrushTest::MaterialOf(ISolidBrush* brush, int face) {
    int material = -1;
    brush->GetFaceMaterial(face, &material);
    return material;
}
