// The editor world representation: how components create, destroy, find,
// lock and hear about brushes; and the world sink through which they hear.
#pragma once

#include <cstdint>

#include "Cobrist/cobristapi.h"
#include "Cobrist/ibrush.h"
#include "quillon/idman.h"
#include "quillon/nxstream.h"
#include "quillon/types.h"

struct IBrushGroup;
struct IBrushSet;
struct IEditSpace;

// World events, the argument of OnWREdit.
enum eEditorWREvent : int32_t {
    kWRE_Reset = 0x1,
    kWRE_Load = 0x2,
    kWRE_Save = 0x4,
    kWRE_Flags = 0x8,
    kWRE_PreLoad = 0x10000,
    kWRE_PreSave = 0x20000,
    kWRE_PreFlags = 0x40000,
};

// Group change kinds, the argument `kind` of OnGroupEdit.
enum eGroupEditKind : int32_t {
    kGE_Create = 1,
    kGE_Destroy = 2,
    kGE_AddBrushes = 4,
    kGE_RemoveBrushes = 8,
    // Before the membership changes; the brushes are those it concerns (the
    // members, and the brushes about to join).
    kGE_PreMembers = 16,
};

// A listener of the world representation. The results are ignored.
struct IEditorWRSink : IUnknown {
    virtual HRESULT OnWREdit(int32_t event) = 0;
    virtual HRESULT OnBrushEdit(IEditBrush* brush, int32_t bits) = 0;
    virtual HRESULT OnGroupEdit(IBrushGroup* group, int32_t count, IEditBrush** brushes, int32_t kind) = 0;
};

struct IEditorWR : IUnknown {
    virtual HRESULT Reset() = 0;
    virtual HRESULT Write(INxStream* stream) = 0;
    virtual HRESULT MergeRead(INxStream* stream, int32_t version) = 0;
    virtual HRESULT SetFlag(int32_t mask, int32_t on) = 0;
    virtual HRESULT SetFlags(int32_t flags) = 0;
    virtual int32_t GetFlags() = 0;
    // Brings a destroyed brush back into its edit space (no new ID).
    virtual HRESULT CreateBrush(IEditBrush* brush) = 0;
    // A new brush with a new ID, or NULL; the caller owns the reference.
    virtual IEditBrush* CreateBrush(eEditBrushType type, int32_t editSpaceID) = 0;
    virtual HRESULT DestroyBrush(IEditBrush* brush) = 0;
    // The first half of CreateBrush: a new brush with a new ID, announced as
    // about to be created and in its edit space, or NULL; the caller owns the
    // reference and finishes with PostCreateBrush.
    virtual IEditBrush* PreCreateBrush(eEditBrushType type, int32_t editSpaceID) = 0;
    virtual HRESULT PostCreateBrush(IEditBrush* brush) = 0;
    // A new group brush, or NULL; the caller owns the reference (the world
    // representation keeps one of its own until DestroyGroup).
    virtual IBrushGroup* CreateGroup(int32_t editSpaceID) = 0;
    virtual HRESULT DestroyGroup(IBrushGroup* group) = 0;
    // A new geometry-view controller (camera, view options and brush cursor),
    // or NULL; the caller owns the reference.
    virtual IUnknown* CreateEditController() = 0;
    // A new, empty brush set; the caller owns the reference.
    virtual IBrushSet* CreateBrushSet() = 0;
    virtual HRESULT CreateEditSpace(int* id) = 0;
    virtual HRESULT DestroyEditSpace(int32_t id) = 0;
    // AddRef'd, or NULL.
    virtual IEditSpace* GetEditSpace(int32_t id) = 0;
    // Borrowed, or NULL.
    virtual IEditSpace* AccessEditSpace(int32_t id) = 0;
    // AddRef'd, or NULL; `editSpaceID` (may be NULL) receives the space, -1
    // when not found.
    virtual IEditBrush* GetBrush(int32_t id, int* editSpaceID) = 0;
    // AddRef'd, or NULL.
    virtual IBrushGroup* GetGroup(int32_t groupID) = 0;
    // A brush reference as its ID, -1 for NULL.
    virtual HRESULT WriteBrushPtr(INxStream* stream, IEditBrush* brush) = 0;
    // *brush receives the stored brush AddRef'd, or NULL for -1 or a brush
    // that no longer exists.
    virtual HRESULT ReadBrushPtr(INxStream* stream, IEditBrush** brush) = 0;
    // The ID managers, AddRef'd.
    virtual IIDManager* GetBrushIDManager() = 0;
    virtual IIDManager* GetGroupIDManager() = 0;
    virtual IIDManager* GetEditSpaceIDManager() = 0;
    virtual HRESULT NotifyBrushEdit(IEditBrush* brush, int32_t bits) = 0;
    virtual HRESULT NotifyGroupEdit(IBrushGroup* group, int32_t count, IEditBrush** brushes, int32_t kind) = 0;
    virtual HRESULT NotifyUndoRedoEdit(IEditBrush* brush, int32_t bits) = 0;
    virtual HRESULT LockBrushNotifications() = 0;
    virtual HRESULT UnlockBrushNotifications() = 0;
    virtual BOOL IsBrushNotifyLocked() = 0;
    // 0 queued, 1 dropped as a duplicate, E_FAIL refused.
    virtual HRESULT QueueNotification(IEditBrush* brush, int32_t bits) = 0;
    virtual HRESULT LockForMajorGeom() = 0;
    virtual HRESULT UnlockForMajorGeom() = 0;
    virtual HRESULT Connect(IEditorWRSink* sink) = 0;
    virtual HRESULT Disconnect(IEditorWRSink* sink) = 0;
};

// Creates the world representation, which registers itself with the
// application object as "Editor WorldRep".
COBRIST_API HRESULT EditorWRCreate();
