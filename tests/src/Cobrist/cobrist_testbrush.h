// A brush class of the tests' own: a unit cube at a position, whose change
// handler writes into an event log. It stands in for the concrete brush
// classes where only the brush base and the world representation are tested.
#pragma once

#include <cstdint>

#include "Cobrist/Brush.h"
#include "Cobrist/ieditwr.h"
#include "cobrist_recorders.h"

class cTestBrush : public cEditBrush {
public:
    explicit cTestBrush(eEditBrushType type = kEBT_Solid, cEventLog* log = nullptr);
    ~cTestBrush() override;

    const vec3f& GetCenter() override { return m_Position; }
    float GetRadius() override { return 0.5f; }
    const vec3f& GetPosition() override { return m_Position; }
    const mat3f& GetOrientation() override { return m_Orientation; }
    const vec3f& GetScale() override { return m_Scale; }
    // Bracketed by kBM_PreGeometry and kBM_Geometry.
    HRESULT SetPosition(const vec3f& position) override;
    HRESULT SetOrientation(const mat3f& orientation) override;
    HRESULT SetScale(const vec3f& scale) override;
    HRESULT Translate(const vec3f& delta) override;
    HRESULT Rotate(const mat3f& rotation, const vec3f& pivot) override;
    HRESULT RotateAxis(const vec3f&, float, const vec3f&) override { return E_NOTIMPL; }
    HRESULT Scale(const vec3f&, const vec3f&, int32_t) override { return E_NOTIMPL; }
    // The eight corners of the unit cube around the position.
    HRESULT GetVertices(cDynClassArray<vec3f>& out) override;
    HRESULT GetEdgeMidpoints(cDynClassArray<vec3f>&) override { return E_NOTIMPL; }
    HRESULT GetFaceCenters(cDynClassArray<vec3f>&) override { return E_NOTIMPL; }
    // The base record followed by the position.
    HRESULT Write(INxStream* stream) override;
    HRESULT Read(INxStream* stream, int32_t version) override;
    HRESULT Convert(int32_t) override { return E_NOTIMPL; }

    void OnModify(int32_t bits) override;

    // Test brushes alive now.
    static int gm_Live;

    using cEditBrush::SetGroupID;

private:
    cEventLog* m_pLog;
    vec3f m_Position;
    mat3f m_Orientation;
    vec3f m_Scale{1.0f, 1.0f, 1.0f};
};

// Adds a new test brush to the world as the world representation's
// PreCreateBrush and PostCreateBrush do: a new ID, the edit space,
// kBM_PreCreate, into the space (unless -1), kBM_Create. The caller owns the
// reference.
cTestBrush* CreateTestBrush(IEditorWR* wr, int32_t editSpaceID, eEditBrushType type = kEBT_Solid,
                            cEventLog* log = nullptr);

// The reference count of an object (one AddRef and Release around it).
ULONG RefCount(IUnknown* object);
