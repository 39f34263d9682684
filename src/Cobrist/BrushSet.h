// Brush sets, and the default world sink from which sets and iterators take
// their sink side.
#pragma once

#include <cstdint>

#include "Cobrist/ibrushset.h"
#include "Cobrist/ieditwr.h"
#include "comtools/apis/objmodel.h"
#include "cpptools/apis/dynarray.h"

// A world sink whose handlers do nothing. Embedded in another object it keeps
// a count of its own, so a connection does not keep the embedding object
// alive: the embedding object disconnects before it goes.
class cDefaultEditorWRSink : public cCTSAO1<IEditorWRSink, &IID_IEditorWRSink> {
public:
    HRESULT OnWREdit(int32_t event) override;
    HRESULT OnBrushEdit(IEditBrush* brush, int32_t bits) override;
    HRESULT OnGroupEdit(IBrushGroup* group, int32_t count, IEditBrush** brushes, int32_t kind) override;
};

// An ordered list of brushes of one edit space, one reference held per
// member. A brush announced as about to be destroyed leaves the set.
class cBrushSet : public cCTSAO1<IBrushSet, &IID_IBrushSet> {
public:
    cBrushSet();
    ~cBrushSet() override;

    HRESULT AddBrush(IEditBrush* brush) override;
    HRESULT RemoveBrush(IEditBrush* brush) override;
    HRESULT RemoveAll() override;
    HRESULT AddSet(IBrushSet* other) override;
    int32_t GetEditSpace() override;
    vec3f GetCenter() override;
    HRESULT GetBounds(vec3f* min, vec3f* max) override;
    int32_t GetNumBrushes() override;
    IEditBrush* GetBrush(int32_t index) override;
    IEditBrush* AccessBrush(int32_t index) override;

private:
    class cSink : public cDefaultEditorWRSink {
    public:
        explicit cSink(cBrushSet* owner) : m_pOwner(owner) {}
        HRESULT OnBrushEdit(IEditBrush* brush, int32_t bits) override;

    private:
        cBrushSet* m_pOwner;
    };

    cSink m_Sink;
    int32_t m_EditSpaceID = kNoEditSpace;
    cDynArray<IEditBrush*> m_BrushSet;
    IEditorWR* m_pEditorWR;  // reference held
};
