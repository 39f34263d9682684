// The cell service: cells bounded by planes, and portals joining two cells
// through the region bounded by the portal's planes. A cell or portal is
// made empty, given its planes and then added to the service; removing a
// cell also drops every portal that reaches it.
#pragma once

#include <cstdint>

#include "quillon/idman.h"
#include "quillon/iids.h"
#include "quillon/types.h"
#include "quillon/vecmath.h"

// One bounding plane: the points v with Dot(normal, v) - d < 0 lie inside.
struct sCellPlane {
    sCellPlane() {}

    vec3f normal;
    float d;
};

struct IConCell : IUnknown {
    virtual int32_t GetID() = 0;
    virtual HRESULT AddPlane(const sCellPlane* plane) = 0;
    virtual int32_t GetNumPlanes() = 0;
    // Plane i, or NULL outside the list.
    virtual const sCellPlane* GetPlane(int32_t i) = 0;
};

struct IConPortal : IUnknown {
    virtual HRESULT AddPlane(const sCellPlane* plane) = 0;
    virtual int32_t GetNumPlanes() = 0;
    // Plane i, or NULL outside the list.
    virtual const sCellPlane* GetPlane(int32_t i) = 0;
    // The IDs of the two cells the portal joins, in the order of CreatePortal.
    virtual int32_t GetCellID(int32_t side) = 0;
};

struct IConWR : IUnknown {
    // A new, empty cell with a new ID, not yet in the service; the caller owns
    // the reference.
    virtual IConCell* CreateCell() = 0;
    // A new, empty portal between the two cells, not yet in the service; the
    // caller owns the reference. NULL when a cell is missing.
    virtual IConPortal* CreatePortal(IConCell* a, IConCell* b) = 0;
    // S_OK, S_FALSE when the cell is already in, E_FAIL for NULL.
    virtual HRESULT AddCell(IConCell* cell) = 0;
    // Takes the cell out with every portal that reaches it: S_OK, or E_FAIL
    // for NULL or a cell that is not in the service.
    virtual HRESULT RemoveCell(IConCell* cell) = 0;
    // S_OK, or E_FAIL for NULL or a portal whose cells are not both in the
    // service.
    virtual HRESULT AddPortal(IConPortal* portal) = 0;
    // The cell in the service with that ID, AddRef'd, or NULL.
    virtual IConCell* GetCell(int32_t id) = 0;
    // The manager of cell IDs, AddRef'd.
    virtual IIDManager* GetCellIDManager() = 0;

    virtual int32_t GetNumCells() = 0;
    virtual int32_t GetNumPortals() = 0;
    // Portal i of the service (borrowed), or NULL outside the list.
    virtual IConPortal* AccessPortal(int32_t i) = 0;
};

// Creates the cell service and makes it a member of the application object
// ("Cell WorldRep"), which then answers IID_IConWR.
HRESULT ConWRCreate();
