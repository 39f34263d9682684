// The renderer world manager: makes worlds and preprocesses face polygons.
#include <algorithm>
#include <memory>

#include "comtools/apis/aggmember.h"
#include "quillon/appmember.h"
#include "quillon/config.h"
#include "rendworld.h"

namespace {

// Hands the same settings object to each world it makes, so one SetMeshCapacity call reaches
// existing worlds too, for their next surfaces.
class cRendWorldManager final : public cCTCM1<IRendWorldManager, &IID_IRendWorldManager> {
public:
    explicit cRendWorldManager(int32_t meshCapacity)
        : m_pSettings(std::make_shared<sRendSettings>(sRendSettings{std::max(meshCapacity, 0)})) {}

    IRendWorld* CreateWorld() override { return new cRendWorld(m_pSettings); }

    HRESULT ProcessFacePolygon(const sBrushFacePolygon* polygon) override {
        // Refuses the same polygons as the mesh's AddTriangles does; a count of 0 passes even
        // without arrays.
        if (polygon == nullptr || polygon->count < 0)
            return E_FAIL;
        if (polygon->count > 0 &&
            (polygon->positions == nullptr || polygon->texCoords == nullptr || polygon->normals == nullptr))
            return E_FAIL;
        // Only accepted polygons are counted, and the polygon itself is left unchanged.
        ++m_NumProcessed;
        return S_OK;
    }

    HRESULT SetMeshCapacity(int32_t triangles) override {
        m_pSettings->meshCapacity = std::max(triangles, 0);
        return S_OK;
    }
    int32_t GetMeshCapacity() override { return m_pSettings->meshCapacity; }
    int32_t GetNumProcessedPolygons() override { return m_NumProcessed; }

private:
    std::shared_ptr<sRendSettings> m_pSettings;
    int32_t m_NumProcessed = 0;
};

}  // namespace

HRESULT RendWorldManagerCreate() {
    int capacity = kDefaultRendMeshCapacity;
    // The default is set again when GetInt fails, so the capacity does not depend on what the
    // failed call left in the variable.
    if (g_pConfig == nullptr || !g_pConfig->GetInt("rend_mesh_capacity", &capacity))
        capacity = kDefaultRendMeshCapacity;
    return AppRegisterMember(new cRendWorldManager(capacity), "Rend World Manager", 0x8000);
}
