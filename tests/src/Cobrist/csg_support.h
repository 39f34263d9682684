// Support for the CSG tests: solid boxes placed in a world, geometric checks
// of convex brushes (volume, convexity, separation), and a count of the
// brushes the world creates and destroys.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "Cobrist/BrushSet.h"
#include "Cobrist/ibrush.h"
#include "Cobrist/ibrushcsg.h"
#include "Cobrist/ibrushrel.h"
#include "Cobrist/ieditwr.h"
#include "Cobrist/iedspace.h"
#include "cobrist_world.h"
#include "quillon/vecmath.h"

// A solid box of the given full size, orientation and centre, created in the
// edit space (-1 for none); the caller owns the reference.
IEditBrush* MakeBox(IEditorWR* wr, int32_t space, const vec3f& center, const vec3f& size,
                    const mat3f& orientation = mat3f());

// The enclosed volume of a closed brush with consistently wound faces.
double BrushVolume(IEditBrush* brush);
// The largest distance by which a vertex lies outside a face plane of the
// brush (0 or negative for a convex brush with outward planes).
double ConvexityError(IEditBrush* brush);
// True when a face plane of one brush has every vertex of the other on its
// outside, up to `tolerance`.
bool Separated(IEditBrush* a, IEditBrush* b, double tolerance);
// The centre of the brush's vertices.
vec3f VertexCentre(IEditBrush* brush);

// The summed volume of the brushes of the edit space that are drawn: neither
// subtractions, nor hollow, nor cut into fragments.
double DrawnVolume(IEditSpace* space);

// Brush IDs of a set, in set order.
struct IBrushSet;
std::vector<int32_t> SetIds(IBrushSet* set);

// Counts the creations and destructions the world announces; with
// `editSpacesOnly`, only those of brushes in edit spaces (not the temporary
// brushes of the geometric operations).
class cLifeCountSink : public cDefaultEditorWRSink {
public:
    explicit cLifeCountSink(bool editSpacesOnly) : m_EditSpacesOnly(editSpacesOnly) {}
    HRESULT OnBrushEdit(IEditBrush* brush, int32_t bits) override;
    int m_Created = 0;
    int m_Destroyed = 0;

private:
    bool m_EditSpacesOnly;
};

// Records the creations and destructions the world announces, temporary
// brushes included, as "<event> #<n> <space>": the event (pre-create,
// create, pre-destroy, destroy), the brush numbered in the order first heard
// of from 0, and its edit space ("none" for a temporary one).
class cLifeSequenceSink : public cDefaultEditorWRSink {
public:
    HRESULT OnBrushEdit(IEditBrush* brush, int32_t bits) override;
    std::vector<std::string> m_Events;

private:
    std::vector<int32_t> m_Ids;
};

// The events of one brush as that sink records them: its creation (the pair
// pre-create, create) or its destruction; and several lists as one.
std::vector<std::string> Made(int n, const std::string& space);
std::vector<std::string> Gone(int n, const std::string& space);
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts);

// A fresh world with the CSG component and the relation manager at hand; what
// a test holds through Hold is released at its end.
class CSGWorldTest : public CobristWorldTest {
protected:
    void SetUp() override;
    void TearDown() override;

    template <class T>
    T* Hold(T* object) {
        m_Held.push_back(object);
        return object;
    }
    // A solid box of the given full size and centre in the edit space.
    IEditBrush* Box(const vec3f& center, const vec3f& size, int32_t space = 0) {
        return Hold(MakeBox(WR(), space, center, size));
    }
    // The brushes related to `from` by the kind.
    IBrushSet* Related(int32_t kind, IEditBrush* from) { return Hold(m_pRel->GetRelatedBrushes(kind, from, nullptr)); }

    IBrushCSG* m_pCSG = nullptr;
    IBrushRel* m_pRel = nullptr;

private:
    std::vector<IUnknown*> m_Held;
};
