/*
 * Stands an editor brush for an object of the object system. The brush stores the object's ID and
 * reads position, facing and scale through it from the object's properties each time, so the frame
 * has one home and a change of ID changes the whole frame. Setters ask whether the new frame is
 * allowed, announce the change, then write the property. Destroying a mapped brush destroys its
 * object but keeps enough of it to bring it back when the brush is created again. Copying and
 * reading give the brush an object ID and file it under that ID in the brush-object map.
 */
#include "Cobrist/BrushObj.h"

#include "Cobrist/BrushObjMap.h"
#include "Cobrist/BrushRecord.h"
#include "Cobrist/ibrushobjmap.h"
#include "comtools/apis/ipointer.h"
#include "object/objsys.h"
#include "object/property.h"
#include "quillon/appobj.h"
#include "quillon/critmsg.h"

namespace {

const char kScaleProperty[] = "Scale";

// The "Scale" property, AddRef'd, or NULL.
IVectorProperty* ScaleProperty() {
    cAutoIPtr<IPropertyManager> properties(AppGetObj<IPropertyManager>(IID_IPropertyManager));
    if (properties == nullptr)
        return nullptr;
    cAutoIPtr<IProperty> scale(properties->GetProperty(kScaleProperty));
    return scale != nullptr ? QueryInterfacePtr<IVectorProperty>(scale, IID_IVectorProperty) : nullptr;
}

// The "Scale" property, AddRef'd, when the object has a value of it.
IVectorProperty* ScaleOf(ObjID id) {
    // The reference from ScaleProperty passes on to the caller on success, so it has to be
    // released here on the one path that returns NULL instead.
    IVectorProperty* scale = ScaleProperty();
    if (scale != nullptr && !scale->HasValue(id)) {
        scale->Release();
        return nullptr;
    }
    return scale;
}

// Writes the object's position record, making one from `fresh` when it has
// none.
HRESULT WriteObjPos(ObjID id, const sObjPos& fresh, void (*change)(sObjPos&, const sObjPos&)) {
    if (g_pObjPosProperty == nullptr)
        return E_FAIL;
    // An existing record is changed in place, so `change` touches one field and the other
    // survives: moving an object from (1,2,3) to (4,5,6) leaves its facing alone. Without a record
    // the whole of `fresh` is stored, and the field the caller did not mean to set gets its
    // default.
    if (sObjPos* record = g_pObjPosProperty->GetForModify(id)) {
        change(*record, fresh);
        g_pObjPosProperty->CommitModify(id, record);
    } else {
        g_pObjPosProperty->Set(id, &fresh);
    }
    return S_OK;
}

}  // namespace

cObjectBrush::cObjectBrush() { SetType(kEBT_Object); }

// The returned pointer belongs to the caller's string, so it lasts as long as `out` is left
// unchanged. With no name service the name is empty.
const char* cObjectBrush::GetDefaultName(cAnsiStr& out) {
    cAutoIPtr<IObjectNameService> names(AppGetObj<IObjectNameService>(IID_IObjectNameService));
    out = names != nullptr ? names->GetName(m_ObjID) : "";
    return out.Text();
}

// --- the object's frame -----------------------------------------------------

const sObjPos* cObjectBrush::GetObjPos() {
    return g_pObjPosProperty != nullptr ? g_pObjPosProperty->Get(m_ObjID) : nullptr;
}

// Refers into the live record when there is one, otherwise to a shared origin; a caller that needs
// the old position after a change must copy it first.
const vec3f& cObjectBrush::GetPosition() {
    static const vec3f origin;
    const sObjPos* position = GetObjPos();
    return position != nullptr ? position->location : origin;
}

// The record holds angles, so the matrix is built on each call and kept in a member to have
// something to refer to. The next call overwrites what an earlier reference shows.
const mat3f& cObjectBrush::GetOrientation() {
    const sObjPos* position = GetObjPos();
    m_Orientation = position != nullptr ? mat3f(position->facing) : mat3f();
    return m_Orientation;
}

const vec3f& cObjectBrush::GetScale() {
    static const vec3f unit(1.0f, 1.0f, 1.0f);
    // Stays at unit scale when the object has no value of its own, so callers cannot tell that
    // case from a stored (1,1,1); ScaleOf can.
    const vec3f* scale = &unit;
    cAutoIPtr<IVectorProperty> property(ScaleOf(m_ObjID));
    if (property != nullptr)
        property->Get(m_ObjID, &scale);
    return *scale;
}

// The object's frame changes through its properties, whose listener brings
// the geometry notification; the pre-bit comes from here, before the change.
HRESULT cObjectBrush::SetPosition(const vec3f& position) {
    // Asked before any notification, so a refused move leaves both the object and the listeners
    // untouched.
    if (!FrameMayBecome(position, GetOrientation(), GetScale()))
        return E_FAIL;
    NotifyChange(kBM_PreGeometry);
    return WriteObjPos(m_ObjID, {position, ang3f()},
                       [](sObjPos& record, const sObjPos& fresh) { record.location = fresh.location; });
}

HRESULT cObjectBrush::SetOrientation(const mat3f& orientation) {
    if (!FrameMayBecome(GetPosition(), orientation, GetScale()))
        return E_FAIL;
    NotifyChange(kBM_PreGeometry);
    return WriteObjPos(m_ObjID, {vec3f(), ang3f(orientation)},
                       [](sObjPos& record, const sObjPos& fresh) { record.facing = fresh.facing; });
}

HRESULT cObjectBrush::SetScale(const vec3f& scale) {
    // An object without a scale value is refused rather than given one.
    cAutoIPtr<IVectorProperty> property(ScaleOf(m_ObjID));
    if (property == nullptr || !FrameMayBecome(GetPosition(), GetOrientation(), scale))
        return E_FAIL;
    // No listener tells of a scale change: both notifications are sent here.
    NotifyChange(kBM_PreGeometry);
    const vec3f value = scale;
    property->Set(m_ObjID, &value);
    NotifyChange(kBM_Geometry);
    return S_OK;
}

// --- the object -------------------------------------------------------------

ObjID* cObjectBrush::GetObjID(ObjID* out) {
    *out = m_ObjID;
    return out;
}

HRESULT cObjectBrush::SetObjID(ObjID id) {
    if (id == m_ObjID)
        return S_FALSE;
    m_ObjID = id;
    NotifyChange(kBM_Geometry);
    return S_OK;
}

// While this is set, destroying the brush takes the object with it; OnModify looks at it.
HRESULT cObjectBrush::SetMapped(BOOL mapped) {
    m_Mapped = mapped;
    return S_OK;
}

BOOL cObjectBrush::IsMapped() { return m_Mapped; }

// The second half of the pair that SetPosition and SetOrientation begin with the pre-bit.
HRESULT cObjectBrush::OnPositionChange(int32_t) { return NotifyChange(kBM_Geometry); }

void cObjectBrush::OnModify(int32_t bits) {
    cEditBasicBrush::OnModify(bits);
    // An exact match, unlike the bit test below: a notification that combines destruction with
    // other bits does not destroy the object.
    if (bits == kBM_Destroy && m_Mapped)
        DestroyObject();
    // Only a destroyed brush brought back has a departed object.
    if ((bits & kBM_PreCreate) != 0 && m_Departed.id != OBJ_NULL)
        BringBackObject();
}

void cObjectBrush::DestroyObject() {
    // The object goes too; its removal then takes this brush out of the map,
    // which finds the object ID cleared and does not destroy the brush again.
    sDepartedObject departed;
    // Everything is gathered while m_ObjID is still set, since the name, position and scale are
    // all looked up through it.
    departed.id = m_ObjID;
    cAutoIPtr<IObjectNameService> names(AppGetObj<IObjectNameService>(IID_IObjectNameService));
    if (names != nullptr)
        departed.name = names->GetName(m_ObjID);
    if (const sObjPos* position = GetObjPos()) {
        departed.hasPosition = true;
        departed.position = *position;
    }
    // Noted apart from the value, because GetScale answers (1,1,1) for an object without one and
    // the returning object should not gain a property it lacked.
    departed.hasScale = cAutoIPtr<IVectorProperty>(ScaleOf(m_ObjID)) != nullptr;
    departed.scale = GetScale();
    cAutoIPtr<IObjectSystem> objects(AppGetObj<IObjectSystem>(IID_IObjectSystem));
    m_ObjID = OBJ_NULL;
    m_Mapped = FALSE;
    // Remembered only when the object really went; otherwise m_Departed.id stays null and a later
    // creation brings nothing back.
    if (objects != nullptr && SUCCEEDED(objects->DestroyObject(departed.id)))
        m_Departed = departed;
}

void cObjectBrush::BringBackObject() {
    const sDepartedObject departed = m_Departed;
    // Cleared first, so one departure is restored at most once, even if notifications below lead
    // back to OnModify.
    m_Departed = sDepartedObject();
    cAutoIPtr<IObjectSystem> objects(AppGetObj<IObjectSystem>(IID_IObjectSystem));
    cAutoIPtr<IObjectNameService> names(AppGetObj<IObjectNameService>(IID_IObjectNameService));
    cAutoIPtr<IBrushObjMap> map(AppGetObj<IBrushObjMap>(IID_IBrushObjMap));
    if (objects == nullptr || map == nullptr)
        return;
    ObjID live = OBJ_NULL;
    // The object may come back under another ID, so everything below uses `live`, not the departed
    // ID.
    objects->LoadObject(&live, departed.id);
    if (names != nullptr)
        names->SetName(live, departed.name.Text());
    // ScaleProperty and not ScaleOf, which would give NULL for an object that has no value yet.
    cAutoIPtr<IVectorProperty> scale(departed.hasScale ? ScaleProperty() : nullptr);
    if (scale != nullptr)
        scale->Set(live, &departed.scale);
    // In the map before the object has a position: the position listener
    // then finds this brush and does not make another.
    m_ObjID = live;
    map->AddBrush(live, this);
    if (departed.hasPosition && g_pObjPosProperty != nullptr)
        g_pObjPosProperty->Set(live, &departed.position);
}

HRESULT cObjectBrush::CopyFrom(IEditBrush* source) {
    const HRESULT hr = cEditBasicBrush::CopyFrom(source);
    if (FAILED(hr))
        return hr;
    cAutoIPtr<IObjectBrush> sourceObject(QueryInterfacePtr<IObjectBrush>(source, IID_IObjectBrush));
    cAutoIPtr<IObjectSystem> objects(AppGetObj<IObjectSystem>(IID_IObjectSystem));
    // A source that is no object brush still counts as copied; this brush then keeps the object ID
    // it had.
    if (sourceObject == nullptr || objects == nullptr)
        return S_OK;
    ObjID original = OBJ_NULL;
    sourceObject->GetObjID(&original);
    ObjID copy = OBJ_NULL;
    m_ObjID = *objects->CloneObject(&copy, original, 1, OBJ_NULL);
    // The brush stands for the copy from now on: it follows the copy's moves
    // and takes the copy with it when it is destroyed.
    cAutoIPtr<IBrushObjMap> map(AppGetObj<IBrushObjMap>(IID_IBrushObjMap));
    if (map != nullptr && m_ObjID != OBJ_NULL)
        map->AddBrush(m_ObjID, this);
    return S_OK;
}

// --- record -----------------------------------------------------------------

void cObjectBrush::WriteObjectFrame(INxStream* stream) {
    // Nine floats: location, three angles, scale. ReadObjectFrame takes them in the same order, so
    // the two must change together.
    const sObjPos* position = GetObjPos();
    const sObjPos frame = position != nullptr ? *position : sObjPos{vec3f(), ang3f()};
    NxWriteVec3(stream, frame.location);
    for (float angle : {frame.facing.tx, frame.facing.ty, frame.facing.tz})
        NxWriteFloat(stream, angle);
    NxWriteVec3(stream, GetScale());
}

void cObjectBrush::ReadObjectFrame(INxStream* stream) {
    sObjPos frame{};
    vec3f scale;
    // All nine values are read before anything is applied, so a short stream leaves the object as
    // it was.
    if (!NxReadVec3(stream, &frame.location) || !NxReadFloat(stream, &frame.facing.tx) ||
        !NxReadFloat(stream, &frame.facing.ty) || !NxReadFloat(stream, &frame.facing.tz) ||
        !NxReadVec3(stream, &scale) || g_pObjPosProperty == nullptr)
        return;
    NotifyChange(kBM_PreGeometry);
    if (sObjPos* record = g_pObjPosProperty->GetForModify(m_ObjID)) {
        *record = frame;
        g_pObjPosProperty->CommitModify(m_ObjID, record);
    } else {
        g_pObjPosProperty->Set(m_ObjID, &frame);
    }
    // Comes after the position record, so the scale is judged against the new frame. An object
    // without a scale value refuses it, and the written (1,1,1) is then dropped.
    SetScale(scale);
}

HRESULT cObjectBrush::Write(INxStream* stream) {
    const HRESULT hr = cEditBasicBrush::Write(stream);
    if (FAILED(hr))
        return hr;
    return NxWriteInt32(stream, static_cast<int32_t>(m_ObjID)) ? S_OK : E_FAIL;
}

void cObjectBrush::DropUnloaded() {
    cAutoIPtr<IBrushObjMap> map(AppGetObj<IBrushObjMap>(IID_IBrushObjMap));
    const ObjID id = m_ObjID;
    if (map == nullptr || id == OBJ_NULL)
        return;
    // Another brush may be filed under this ID by now; removing by ID would then take out that
    // one.
    cAutoIPtr<IObjectBrush> mapped(map->GetBrush(id));
    if (mapped != static_cast<IObjectBrush*>(this))
        return;
    // The map destroys the brush of an object it drops unless the brush's
    // object is already cleared.
    m_ObjID = OBJ_NULL;
    map->RemoveBrush(id);
    // Put back once the map has let go, so the brush still names its object.
    m_ObjID = id;
}

HRESULT cObjectBrush::Read(INxStream* stream, int32_t version) {
    const HRESULT hr = cEditBasicBrush::Read(stream, version);
    if (FAILED(hr))
        return hr;
    int32_t stored = 0;
    if (!NxReadInt32(stream, &stored)) {
        CriticalMsg("Object brush record is cut short");
        return E_FAIL;
    }
    // Starts as the stored ID, which stands when there is no object system to map it. If 12 was
    // stored and the object now lives as 40, the brush takes 40.
    ObjID live{stored};
    cAutoIPtr<IObjectSystem> objects(AppGetObj<IObjectSystem>(IID_IObjectSystem));
    if (objects != nullptr)
        objects->MapStoredID(&live, ObjID{stored});
    m_ObjID = live;
    // A brush of no object is filed under none.
    cAutoIPtr<IBrushObjMap> map(AppGetObj<IBrushObjMap>(IID_IBrushObjMap));
    if (map != nullptr && m_ObjID != OBJ_NULL)
        map->AddBrush(m_ObjID, this);
    return S_OK;
}
