// The object system of this layer: objects with names, the position
// property with its listeners and the vector property "Scale", all kept in
// memory by one application-object member.
#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "comtools/apis/aggmember.h"
#include "comtools/apis/objmodel.h"
#include "object/objpos.h"
#include "object/objsys.h"
#include "object/property.h"
#include "quillon/appobj.h"

namespace {

// The objects that exist, with their names; shared by the system and its
// properties.
struct sObjectStore {
    // An object exists exactly when its ID is a key here; an object without a name has an empty
    // string.
    std::map<ObjID, std::string> names;
    // Starts at 1 because 0 is OBJ_NULL. LoadObject keeps it above the IDs it brings back.
    int32_t nextID = 1;
};

// Set checks the shared store for the object, but nothing here notices an object's end, so
// DestroyObject has to delete the value itself.
class cVectorProperty final : public cCTSAO1<IVectorProperty, &IID_IVectorProperty> {
public:
    cVectorProperty(const char* name, std::shared_ptr<sObjectStore> store) : m_Name(name), m_pStore(std::move(store)) {}

    // Answers for its base interface IProperty as for itself.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        // The base class knows only the vector interface's IID, so a request for IID_IProperty is
        // turned into one for that. The same pointer serves, as IVectorProperty derives from
        // IProperty alone.
        return cCTSAO1::QueryInterface(IsEqualGUID(riid, IID_IProperty) ? IID_IVectorProperty : riid, ppv);
    }

    const char* GetName() override { return m_Name.c_str(); }
    BOOL HasValue(ObjID id) override { return m_Values.count(id) != 0 ? TRUE : FALSE; }
    HRESULT Delete(ObjID id) override { return m_Values.erase(id) != 0 ? S_OK : S_FALSE; }

    BOOL Get(ObjID id, const vec3f** value) override {
        // The caller gets a pointer into the map node. It stays valid while other values come and
        // go, sees a later Set on the same object, and dangles once the value is deleted.
        auto it = m_Values.find(id);
        if (it == m_Values.end() || value == nullptr)
            return FALSE;
        *value = &it->second;
        return TRUE;
    }
    HRESULT Set(ObjID id, const vec3f* value) override {
        if (value == nullptr || m_pStore->names.count(id) == 0)
            return E_FAIL;
        m_Values[id] = *value;
        return S_OK;
    }

    // Copies a value from one object to another without asking anything.
    void CopyValue(ObjID from, ObjID to) {
        // Skips the existence check of Set, so the caller must pass a live target, as CloneObject
        // does with the object it has just created.
        auto it = m_Values.find(from);
        if (it != m_Values.end())
            m_Values[to] = it->second;
    }

private:
    std::string m_Name;
    std::shared_ptr<sObjectStore> m_pStore;
    std::map<ObjID, vec3f> m_Values;
};

class cObjectSystem final : public cCTE1<cCTCM3<IObjectSystem, &IID_IObjectSystem, IObjectNameService,
                                                &IID_IObjectNameService, IPropertyManager, &IID_IPropertyManager>,
                                         IObjPosProperty, &IID_IObjPosProperty> {
public:
    // The property is built from m_pStore, so m_pStore must stay declared before m_pScale: members
    // are initialised in declaration order.
    cObjectSystem() : m_pStore(std::make_shared<sObjectStore>()), m_pScale(new cVectorProperty("Scale", m_pStore)) {}
    ~cObjectSystem() {
        // Releases the listeners that never called Unlisten; they get no removal call for the
        // positions still stored.
        for (IObjPosSink* sink : m_Sinks)
            sink->Release();
        m_pScale->Release();
    }

    // IObjectSystem
    ObjID* CreateObject(ObjID* out) override {
        const ObjID id{m_pStore->nextID++};
        // The bare lookup inserts an empty name, and that entry is what makes the object exist.
        m_pStore->names[id];
        *out = id;
        return out;
    }
    ObjID* CloneObject(ObjID* out, ObjID source, int32_t, ObjID) override {
        auto it = m_pStore->names.find(source);
        if (it == m_pStore->names.end()) {
            *out = OBJ_NULL;
            return out;
        }
        const std::string name = it->second;
        CreateObject(out);
        m_pStore->names[*out] = name;
        auto pos = m_Positions.find(source);
        // Written straight into the map rather than through Set, which would call the listeners.
        if (pos != m_Positions.end())
            m_Positions[*out] = pos->second;
        m_pScale->CopyValue(source, *out);
        return out;
    }
    HRESULT DestroyObject(ObjID id) override {
        // The name goes first and the position last, so a listener called from Remove already
        // finds the object gone: ObjectExists answers FALSE and a Set on the ID fails.
        if (m_pStore->names.erase(id) == 0)
            return E_FAIL;
        m_pScale->Delete(id);
        // The map is keyed by stored ID, so the live ID has to be searched for by value.
        // Afterwards MapStoredID no longer leads to the destroyed object by way of this table.
        for (auto it = m_Loaded.begin(); it != m_Loaded.end();)
            it = it->second == id ? m_Loaded.erase(it) : std::next(it);
        Remove(id);
        return S_OK;
    }
    BOOL ObjectExists(ObjID id) override { return m_pStore->names.count(id) != 0 ? TRUE : FALSE; }
    ObjID* LoadObject(ObjID* out, ObjID stored) override {
        const int32_t value = static_cast<int32_t>(stored);
        // With nextID at 1, loading stored ID 5 gives live ID 5 and moves nextID to 6. Loading 5
        // again finds it taken and gives 6. Zero and negative IDs also get a new one.
        if (value > 0 && m_pStore->names.count(stored) == 0) {
            m_pStore->names[stored];
            m_pStore->nextID = std::max(m_pStore->nextID, value + 1);
            *out = stored;
        } else {
            CreateObject(out);
        }
        // Loading the same stored ID again replaces the entry, so MapStoredID answers with the
        // latest object.
        m_Loaded[stored] = *out;
        return out;
    }
    ObjID* MapStoredID(ObjID* out, ObjID stored) override {
        auto it = m_Loaded.find(stored);
        *out = it != m_Loaded.end() ? it->second : stored;
        return out;
    }

    // IObjectNameService
    const char* GetName(ObjID id) override {
        auto it = m_pStore->names.find(id);
        // The pointer belongs to the stored string, so it is good only until the object is renamed
        // or destroyed.
        return it != m_pStore->names.end() ? it->second.c_str() : "";
    }
    HRESULT SetName(ObjID id, const char* name) override {
        auto it = m_pStore->names.find(id);
        if (it == m_pStore->names.end())
            return E_FAIL;
        it->second = name != nullptr ? name : "";
        return S_OK;
    }

    // IPropertyManager
    IProperty* GetProperty(const char* name) override {
        if (name == nullptr || std::string(name) != m_pScale->GetName())
            return nullptr;
        m_pScale->AddRef();
        return m_pScale;
    }

    // IObjPosProperty
    const sObjPos* Get(ObjID id) override {
        auto it = m_Positions.find(id);
        return it != m_Positions.end() ? &it->second : nullptr;
    }
    sObjPos* GetForModify(ObjID id) override {
        // Changes made through this pointer are visible to Get at once, but listeners hear nothing
        // until CommitModify.
        auto it = m_Positions.find(id);
        return it != m_Positions.end() ? &it->second : nullptr;
    }
    HRESULT CommitModify(ObjID id, sObjPos* position) override {
        auto it = m_Positions.find(id);
        if (it == m_Positions.end() || position == nullptr)
            return E_FAIL;
        // A caller may hand back the record from GetForModify, which is already up to date, or a
        // record of its own, which is copied in.
        if (position != &it->second)
            it->second = *position;
        TellChange(id, 0);
        return S_OK;
    }
    HRESULT Set(ObjID id, const sObjPos* position) override {
        if (position == nullptr || m_pStore->names.count(id) == 0)
            return E_FAIL;
        // Must be read before the assignment below, which inserts the entry and would make every
        // position look old.
        const bool created = m_Positions.count(id) == 0;
        m_Positions[id] = *position;
        TellChange(id, created ? 1 : 0);
        return S_OK;
    }
    HRESULT Remove(ObjID id) override {
        // Erased before the calls, so Get answers NULL for this ID when the first listener runs.
        if (m_Positions.erase(id) == 0)
            return S_FALSE;
        for (IObjPosSink* sink : HeldSinks()) {
            sink->OnPositionRemove(id);
            sink->Release();
        }
        return S_OK;
    }
    HRESULT Listen(IObjPosSink* sink) override {
        if (sink == nullptr)
            return E_FAIL;
        sink->AddRef();
        // Duplicates are not filtered: a sink added twice is called twice per change and needs two
        // Unlisten calls.
        m_Sinks.push_back(sink);
        return S_OK;
    }
    HRESULT Unlisten(IObjPosSink* sink) override {
        auto it = std::find(m_Sinks.begin(), m_Sinks.end(), sink);
        if (it == m_Sinks.end())
            return E_FAIL;
        m_Sinks.erase(it);
        sink->Release();
        return S_OK;
    }

private:
    // The listeners of this moment, each with a reference for the caller to
    // release, so that a listener may stop listening while it is called.
    std::vector<IObjPosSink*> HeldSinks() {
        // Works on a copy, so Listen and Unlisten during a round cannot upset the loop. A sink
        // removed meanwhile is still called in that round, and one added waits for the next.
        std::vector<IObjPosSink*> sinks = m_Sinks;
        for (IObjPosSink* sink : sinks)
            sink->AddRef();
        return sinks;
    }
    void TellChange(ObjID id, int32_t created) {
        for (IObjPosSink* sink : HeldSinks()) {
            sink->OnPositionChange(id, created, 0);
            sink->Release();
        }
    }

    std::shared_ptr<sObjectStore> m_pStore;
    cVectorProperty* m_pScale;  // reference held
    std::map<ObjID, sObjPos> m_Positions;
    std::map<ObjID, ObjID> m_Loaded;    // stored ID -> live ID
    std::vector<IObjPosSink*> m_Sinks;  // reference held each
};

}  // namespace

HRESULT ObjectSystemCreate() {
    auto* system = new cObjectSystem;
    // Each interface is a separate base with its own pointer value, hence the cast for every IID.
    // The count passed below must match the number of pairs.
    const sCTInterfaceIIDPair pairs[] = {
        {static_cast<IObjectSystem*>(system), &IID_IObjectSystem},
        {static_cast<IObjectNameService*>(system), &IID_IObjectNameService},
        {static_cast<IPropertyManager*>(system), &IID_IPropertyManager},
        {static_cast<IObjPosProperty*>(system), &IID_IObjPosProperty},
    };
    IUnknown* appObj = _AppGetObj(IID_IUnknown);
    const HRESULT hr = CTAddObjectToCompound(appObj, static_cast<ICompoundControl*>(system), pairs, 4, "Object System",
                                             0x8000, nullptr);
    if (appObj != nullptr)
        appObj->Release();
    // The application object holds its own reference from the registration.
    system->Release();
    return hr;
}
