// The material manager of one solid brush and the relay through which its
// brush hears of material changes.
#pragma once

#include "Cobrist/ibrush.h"
#include "Cobrist/ibrushmat.h"
#include "comtools/apis/cnpntimp.h"
#include "comtools/apis/objmodel.h"
#include "cpptools/apis/hashpp.h"
#include "quillon/idman.h"

class cBrushMaterialManager : public cCTSAO1<IBrushMaterialManager, &IID_IBrushMaterialManager> {
public:
    cBrushMaterialManager();
    ~cBrushMaterialManager() override;

    // Whether the face has a material (of its own or its pool's) and
    // attributes; asks quietly.
    bool IsFaceComplete(int face) const;

    HRESULT CreatePool(int* pool) override;
    HRESULT DeletePool(int pool) override;
    HRESULT CreateFaceInPool(int face, int pool) override;
    HRESULT CreateFace(int face) override;
    HRESULT DeleteFace(int face, int renumber) override;
    int FaceExists(int face) override;
    HRESULT SetMaterial(int face, int material) override;
    HRESULT GetMaterial(int face, int* material) override;
    HRESULT SetAttribs(int face, const sBrushMaterialAttribs* attribs) override;
    HRESULT GetAttribs(int face, sBrushMaterialAttribs* attribs) override;
    HRESULT Write(INxStream* stream) override;
    HRESULT Read(INxStream* stream, int version) override;
    HRESULT Connect(IBrushMaterialSink* sink) override { return m_Sinks.Connect(sink); }
    HRESULT Disconnect(IBrushMaterialSink* sink) override { return m_Sinks.Disconnect(sink); }

    // Drops every face and pool; the sinks are not told.
    void ClearAll();
    // Reads a block as Read does, but in place of what the tables hold: the
    // faces and pools are the block's alone.
    HRESULT ReadWhole(INxStream* stream);
    // The heap the manager takes: its object, tables, sink list and pools.
    int32_t HeapBytes() const;

private:
    typedef cHashTable<int, int, cHashTableFunctions<int>> tIntTable;
    // The attributes are kept in the table's slots, 20 bytes each.
    typedef cHashTable<int, sBrushMaterialAttribs, cHashTableFunctions<int>> tAttribTable;

    // The pool tables and the pool ID manager, made when the manager first
    // needs a pool: most brushes have none.
    struct sPools {
        sPools();
        ~sPools();
        sPools(const sPools&) = delete;
        sPools& operator=(const sPools&) = delete;

        tIntTable facePools;      // face -> pool
        tIntTable poolMaterials;  // pool -> material
        IIDManager* pIDs;         // one reference
    };
    sPools& Pools();

    // Enters the face in `table` (the material or the pool table) with
    // `value` and default attributes; a face that was in the table already
    // (`enteredMsg`) or had attributes is reported, and overwritten.
    void EnterFace(tIntTable& table, const char* enteredMsg, int face, int value);
    // Read and ReadWhole: merging into the tables, or replacing them.
    HRESULT ReadBlock(INxStream* stream, bool replace);
    // Calls the operation on every sink in connection order.
    template <class Call>
    void TellSinks(Call call);

    cCTConnections<IBrushMaterialSink> m_Sinks;
    tIntTable m_FaceMaterialTable;
    tAttribTable m_FaceAttribTable;
    sPools* m_pPools = nullptr;  // owned; NULL until the first pool
};

// Turns the manager's events into change notifications of the owning solid
// brush and into a refresh of the changed face. The owner destroys it
// directly; its destructor disconnects it from the manager.
class cBrushMaterialSinkRelay : public cCTSAO1<IBrushMaterialSink, &IID_IBrushMaterialSink> {
public:
    explicit cBrushMaterialSinkRelay(IEditBrush* owner);
    ~cBrushMaterialSinkRelay() override;

    HRESULT PreSetMaterial(int face, int material) override;
    HRESULT PreSetAttribs(int face, const sBrushMaterialAttribs* attribs) override;
    HRESULT MaterialChanged(int face) override;
    HRESULT AttribsChanged(int face) override;

private:
    IBrushMaterialManager* m_pManager;
    IEditBrush* m_pOwner;  // no reference: the owner holds the relay
};
