// The cell service of the stand-in layer. At the most detailed log level it
// logs the cells and portals it is given and takes away, so that a session
// shows what the Qmx brushes do; an import of a level makes thousands.
//
// Its cells are the level's: a persist client resets them with the level,
// saves them with it and loads them back, so that the Qmx brushes of a
// loaded level name the cells they had. The client is added when the
// service is initialised, before the brush database (registered after it),
// so that the cells are loaded, and their stored IDs mapped, before the
// brushes that name them are read.
#include "qmx/conwr.h"

#include <algorithm>
#include <map>
#include <vector>

#include "cellblock.h"
#include "comtools/apis/aggmember.h"
#include "comtools/apis/ipointer.h"
#include "comtools/apis/objmodel.h"
#include "framework/persist.h"
#include "quillon/appmember.h"
#include "quillon/appobj.h"
#include "quillon/critmsg.h"
#include "quillon/log.h"

namespace {

// The highest ID the manager may issue, itself included. With 0 as the lowest, no cell ID from the
// range is negative, which leaves -1 free to mean no cell.
constexpr int32_t kLastCellID = 0x0FFFFFFF;

// Both AddPlane classes read through this check: with 6 planes, 0 to 5 give a pointer, while -1
// and 6 give NULL. The pointer leads into the vector, so a later AddPlane may invalidate it.
const sCellPlane* PlaneAt(const std::vector<sCellPlane>& planes, int32_t i) {
    return i >= 0 && static_cast<size_t>(i) < planes.size() ? &planes[static_cast<size_t>(i)] : nullptr;
}

// A cell keeps its ID in use for as long as it exists.
class cConCell final : public cCTSAO1<IConCell, &IID_IConCell> {
public:
    explicit cConCell(IIDManager* ids) : cConCell(ids, ids->NewID()) {}
    // A cell under an ID already taken for it (a loaded one).
    cConCell(IIDManager* ids, int32_t id) : m_pIDs(ids), m_ID(id) { m_pIDs->AddRef(); }
    ~cConCell() override {
        m_pIDs->FreeID(m_ID);
        m_pIDs->Release();
    }

    int32_t GetID() override { return m_ID; }
    HRESULT AddPlane(const sCellPlane* plane) override {
        if (plane == nullptr)
            return E_FAIL;
        m_Planes.push_back(*plane);
        return S_OK;
    }
    int32_t GetNumPlanes() override { return static_cast<int32_t>(m_Planes.size()); }
    const sCellPlane* GetPlane(int32_t i) override { return PlaneAt(m_Planes, i); }

private:
    IIDManager* m_pIDs;  // reference held
    int32_t m_ID;
    std::vector<sCellPlane> m_Planes;
};

class cConPortal final : public cCTSAO1<IConPortal, &IID_IConPortal> {
public:
    // Only the two IDs are kept, so a portal holds no reference on its cells and does not keep
    // them alive.
    cConPortal(int32_t a, int32_t b) : m_Cells{a, b} {}

    HRESULT AddPlane(const sCellPlane* plane) override {
        if (plane == nullptr)
            return E_FAIL;
        m_Planes.push_back(*plane);
        return S_OK;
    }
    int32_t GetNumPlanes() override { return static_cast<int32_t>(m_Planes.size()); }
    const sCellPlane* GetPlane(int32_t i) override { return PlaneAt(m_Planes, i); }
    int32_t GetCellID(int32_t side) override { return side == 0 || side == 1 ? m_Cells[side] : -1; }

private:
    int32_t m_Cells[2];
    std::vector<sCellPlane> m_Planes;
};

class cConWR final : public cCTCM1<IConWR, &IID_IConWR> {
public:
    cConWR() : m_pCellIDs(CreateIDManager(kIDSpaceDefault, 0, kLastCellID)) {}
    ~cConWR() override {
        Clear();
        m_pCellIDs->Release();
    }

    HRESULT Init() override;
    HRESULT Term() override {
        Reset();
        return S_OK;
    }

    // The level's cells: gone with a reset, written and read as one block.
    void Reset() {
        Clear();
        m_pCellIDs->Reset();
    }
    void Save(INxStream* stream);
    void Load(INxStream* stream);
    void EndLoad() { m_pCellIDs->EndLoad(); }

    IConCell* CreateCell() override { return new cConCell(m_pCellIDs); }

    IConPortal* CreatePortal(IConCell* a, IConCell* b) override {
        if (a == nullptr || b == nullptr)
            return nullptr;
        return new cConPortal(a->GetID(), b->GetID());
    }

    HRESULT AddCell(IConCell* cell) override {
        if (cell == nullptr)
            return E_FAIL;
        const auto [it, added] = m_Cells.emplace(cell->GetID(), cell);
        if (!added)
            return S_FALSE;
        cell->AddRef();
        LogVerbose("Cell %d added, bounded by %d planes.\n", cell->GetID(), cell->GetNumPlanes());
        return S_OK;
    }

    HRESULT RemoveCell(IConCell* cell) override {
        if (cell == nullptr)
            return E_FAIL;
        auto it = m_Cells.find(cell->GetID());
        if (it == m_Cells.end() || it->second != cell)
            return E_FAIL;
        const int32_t id = cell->GetID();
        auto reaches = [id](IConPortal* portal) { return portal->GetCellID(0) == id || portal->GetCellID(1) == id; };
        const auto dropped = std::stable_partition(m_Portals.begin(), m_Portals.end(),
                                                   [&](IConPortal* portal) { return !reaches(portal); });
        for (auto portal = dropped; portal != m_Portals.end(); ++portal)
            (*portal)->Release();
        m_Portals.erase(dropped, m_Portals.end());
        m_Cells.erase(it);
        cell->Release();
        LogVerbose("Cell %d removed with its portals.\n", id);
        return S_OK;
    }

    HRESULT AddPortal(IConPortal* portal) override {
        if (portal == nullptr || m_Cells.count(portal->GetCellID(0)) == 0 || m_Cells.count(portal->GetCellID(1)) == 0)
            return E_FAIL;
        portal->AddRef();
        m_Portals.push_back(portal);
        LogVerbose("Portal between cells %d and %d added, bounded by %d planes.\n", portal->GetCellID(0),
                   portal->GetCellID(1), portal->GetNumPlanes());
        return S_OK;
    }

    IConCell* GetCell(int32_t id) override {
        auto it = m_Cells.find(id);
        if (it == m_Cells.end())
            return nullptr;
        // The caller gets a reference of its own and must release it.
        it->second->AddRef();
        return it->second;
    }

    IIDManager* GetCellIDManager() override {
        m_pCellIDs->AddRef();
        return m_pCellIDs;
    }

    int32_t GetNumCells() override { return static_cast<int32_t>(m_Cells.size()); }
    int32_t GetNumPortals() override { return static_cast<int32_t>(m_Portals.size()); }
    // Unlike GetCell, this adds no reference, and RemoveCell can shift the indices.
    IConPortal* AccessPortal(int32_t i) override {
        return i >= 0 && static_cast<size_t>(i) < m_Portals.size() ? m_Portals[static_cast<size_t>(i)] : nullptr;
    }

private:
    // Empties both containers, so the destructor may run it again after Term without releasing
    // anything twice.
    void Clear() {
        for (IConPortal* portal : m_Portals)
            portal->Release();
        m_Portals.clear();
        for (auto& entry : m_Cells)
            entry.second->Release();
        m_Cells.clear();
    }

    IIDManager* m_pCellIDs;                // reference held
    std::map<int32_t, IConCell*> m_Cells;  // one reference per entry
    std::vector<IConPortal*> m_Portals;    // one reference per entry
};

// The cell service's part of the save files.
class cCellPersist final : public cCTSAO1<IPersistClient, &IID_IPersistClient> {
public:
    explicit cCellPersist(cConWR* service) : m_pService(service) { m_pService->AddRef(); }
    ~cCellPersist() override { m_pService->Release(); }

    const char* GetName() override { return "Cell WorldRep"; }
    void Reset(int32_t) override { m_pService->Reset(); }
    void Save(int32_t, INxStream* stream) override { m_pService->Save(stream); }
    void Load(int32_t, INxStream* stream) override { m_pService->Load(stream); }
    void PostLoad(int32_t) override { m_pService->EndLoad(); }

private:
    cConWR* m_pService;  // reference held
};

HRESULT cConWR::Init() {
    cAutoIPtr<IPersistClientManager> manager(AppGetObj<IPersistClientManager>(IID_IPersistClientManager));
    if (manager != nullptr) {
        cAutoIPtr<IPersistClient> client(new cCellPersist(this));
        manager->AddClient(client);
    }
    return S_OK;
}

void cConWR::Save(INxStream* stream) {
    sSavedCells saved;
    for (const auto& [id, cell] : m_Cells) {
        sSavedCell entry{id, {}};
        for (int32_t i = 0; i < cell->GetNumPlanes(); ++i)
            entry.planes.push_back(*cell->GetPlane(i));
        saved.cells.push_back(std::move(entry));
    }
    for (IConPortal* portal : m_Portals) {
        sSavedPortal entry{{portal->GetCellID(0), portal->GetCellID(1)}, {}};
        for (int32_t i = 0; i < portal->GetNumPlanes(); ++i)
            entry.planes.push_back(*portal->GetPlane(i));
        saved.portals.push_back(std::move(entry));
    }
    if (!WriteCellBlock(stream, saved))
        CriticalMsg("The cell block could not be written completely: the save is incomplete");
}

// The loaded cells join those the service holds, under the IDs their load
// mapped them to.
void cConWR::Load(INxStream* stream) {
    sSavedCells loaded;
    if (ReadCellBlock(stream, m_pCellIDs, &loaded) != eCellBlockRead::kRead)
        return;
    for (const sSavedCell& entry : loaded.cells) {
        cAutoIPtr<IConCell> cell(new cConCell(m_pCellIDs, entry.id));
        for (const sCellPlane& plane : entry.planes)
            cell->AddPlane(&plane);
        AddCell(cell);
    }
    for (const sSavedPortal& entry : loaded.portals) {
        cAutoIPtr<IConPortal> portal(new cConPortal(entry.cells[0], entry.cells[1]));
        for (const sCellPlane& plane : entry.planes)
            portal->AddPlane(&plane);
        AddPortal(portal);
    }
}

}  // namespace

HRESULT ConWRCreate() { return AppRegisterMember(new cConWR, "Cell WorldRep", 0x8000); }
