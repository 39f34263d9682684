// The material manager of one solid brush and the relay through which its
// brush hears of material changes.
#pragma once

#include "Cobrist/ReusedList.h"
#include "Cobrist/ibrush.h"
#include "Cobrist/ibrushmat.h"
#include "comtools/apis/cnpntimp.h"
#include "comtools/apis/objmodel.h"
#include "cpptools/apis/dynarray.h"
#include "cpptools/apis/hashpp.h"
#include "cpptools/apis/prefetch.h"
#include "quillon/idman.h"
#include "quillon/smallobject.h"

// The faces' own materials and their attributes lie in one list in face
// order (most brushes have a handful of faces, and a list is written in
// order as it stands); the pools in hash tables, made with the first pool.
class cRecordReader;

class cBrushMaterialManager final : public cCTSAO1<IBrushMaterialManager, &IID_IBrushMaterialManager>,
                                    public cSmallBlockObject {
public:
    cBrushMaterialManager();
    ~cBrushMaterialManager() override;

    // Whether the face has a material (of its own or its pool's) and
    // attributes; asks quietly.
    bool IsFaceComplete(int face) const;
    // The first of faces 0 to count - 1 that is not complete, or -1.
    int FirstIncompleteFace(int count) const;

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
    // GetMaterial and then GetAttribs, in one look at the face list for a
    // face that has both of its own, as a mesh of a face asks: most faces are
    // the entry at their own index.
    void GetLook(int face, int* material, sBrushMaterialAttribs* attribs) {
        if (face >= 0 && static_cast<unsigned>(face) < m_Faces.Size()) {
            const sFaceEntry& entry = m_Faces.AsPointer()[face];
            if (entry.face == face && entry.ownMaterial && entry.hasAttribs) {
                *material = entry.material;
                *attribs = entry.attribs;
                return;
            }
        }
        GetLookElsewhere(face, material, attribs);
    }
    HRESULT Write(INxStream* stream) override;
    HRESULT Read(INxStream* stream, int version) override;
    HRESULT Connect(IBrushMaterialSink* sink) override { return m_Sinks.Connect(sink); }
    HRESULT Disconnect(IBrushMaterialSink* sink) override { return m_Sinks.Disconnect(sink); }

    // Drops every face and pool; the sinks are not told.
    void ClearAll();
    // Reads a block as Read does, but in place of what the manager holds: the
    // faces and pools are the block's alone.
    HRESULT ReadWhole(cRecordReader& in);
    // The heap the manager takes: its object, face list, sink list and pools.
    int32_t HeapBytes() const;
    // Asks the processor for the face list ahead of its reading.
    void FetchFaces() const { PrefetchBytes(m_Faces.AsPointer(), m_Faces.Size() * sizeof(sFaceEntry)); }

private:
    typedef cHashTable<int, int, cHashTableFunctions<int>> tIntTable;

    // What the manager knows of one face: a material of its own, attributes,
    // or both. A face without either has no entry.
    struct sFaceEntry {
        int face;
        int material;                   // when ownMaterial
        bool ownMaterial;               // the face has a material of its own
        bool hasAttribs;                // the face has attributes
        sBrushMaterialAttribs attribs;  // when hasAttribs
    };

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
    bool InPool(int face) const { return m_pPools != nullptr && m_pPools->facePools.HasKey(face); }

    // GetLook for a face that is not the entry at its own index or lacks a
    // material or attributes of its own.
    void GetLookElsewhere(int face, int* material, sBrushMaterialAttribs* attribs);
    // The face's entry, or NULL.
    sFaceEntry* Find(int face);
    const sFaceEntry* Find(int face) const;
    // The face's entry, made empty when it has none (which moves the entries
    // after it).
    sFaceEntry& Entry(int face);
    // Drops the entry when it holds neither a material nor attributes.
    void DropIfEmpty(int face);
    // Gives the face default attributes and, unless it goes into a pool, a
    // material of its own; what it had is reported (the messages name the
    // tables of old) and overwritten.
    void EnterFace(int face, bool own, int material);
    // Read and ReadWhole: merging into what the manager holds, or replacing
    // it.
    HRESULT ReadBlock(cRecordReader& in, bool replace);
    // ReadBlock's replacement by the block's sections when they hold only
    // faces with both a material and attributes of their own, and no pools.
    template <class MaterialAt, class AttribsAt>
    bool TakeOwnFaces(unsigned n, MaterialAt materialAt, AttribsAt attribsAt);
    // The same straight from the reader's buffer, for ReadWhole.
    bool TakeOwnFacesInPlace(cRecordReader& in);
    // Applies update(entry, e) to the entry of the face of every e (in key
    // order, no key twice), made empty for a face without one.
    template <class Item, class Update>
    void MergeFaces(const cReusedList<Item>& entries, Update update);
    // Whether the entries name exactly the faces held, in the same order.
    template <class Item>
    bool SameFaces(const cReusedList<Item>& entries) const;
    // Calls the operation on every sink in connection order.
    template <class Call>
    void TellSinks(Call call);

    cCTConnections<IBrushMaterialSink> m_Sinks;
    cDynArray<sFaceEntry> m_Faces;  // ascending face order
    sPools* m_pPools = nullptr;     // owned; NULL until the first pool
};

// Turns the manager's events into change notifications of the owning solid
// brush and into a refresh of the changed face. The owner destroys it
// directly; its destructor disconnects it from the manager.
class cBrushMaterialSinkRelay : public cCTSAO1<IBrushMaterialSink, &IID_IBrushMaterialSink>, public cSmallBlockObject {
public:
    // Relays what `manager` (the owner's material manager, or NULL) tells.
    cBrushMaterialSinkRelay(IEditBrush* owner, IBrushMaterialManager* manager);
    ~cBrushMaterialSinkRelay() override;

    HRESULT PreSetMaterial(int face, int material) override;
    HRESULT PreSetAttribs(int face, const sBrushMaterialAttribs* attribs) override;
    HRESULT MaterialChanged(int face) override;
    HRESULT AttribsChanged(int face) override;

private:
    IBrushMaterialManager* m_pManager;
    IEditBrush* m_pOwner;  // no reference: the owner holds the relay
};
