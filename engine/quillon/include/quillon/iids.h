// The interface identifiers of every interface, the system's and the engine's,
// in one table. Each is a fixed 16-byte value of this project; new interfaces
// are appended with the next free number so that no value ever changes.
#pragma once

#include "quillon/types.h"

// The number enters twice, added to the first field and as the last byte: 65 gives 0x7c0b0041 and
// a final 0x41. That last place is one byte wide, so n must stay at or below 255. Being inline,
// each identifier is one object with one address in the whole program, which matters because code
// passes &IID_IConCell and the like as template arguments and stores such pointers in interface
// tables.
#define QL_DEFINE_IID(name, n)          \
    inline constexpr IID IID_##name = { \
        0x7c0b0000u + (n), 0x5a17, 0x4e2b, {0x9a, 0x31, 0x62, 0x0d, 0x11, 0x3c, 0x00, (n)}}

// Number 0 leaves the base value unchanged. This is the project's own IUnknown identifier, not the
// one COM defines, so the two do not compare equal.
QL_DEFINE_IID(IUnknown, 0);
QL_DEFINE_IID(ICompoundControl, 1);
QL_DEFINE_IID(IEditBrush, 2);
QL_DEFINE_IID(IEditBasicBrush, 3);
QL_DEFINE_IID(IEditVertexBrush, 4);
QL_DEFINE_IID(IEditFaceBrush, 5);
QL_DEFINE_IID(ISolidBrush, 6);
QL_DEFINE_IID(IQmxBrush, 7);
QL_DEFINE_IID(IObjectBrush, 8);
QL_DEFINE_IID(IBrushGroup, 9);
QL_DEFINE_IID(IEditorWR, 10);
QL_DEFINE_IID(IEditorWRSink, 11);
QL_DEFINE_IID(IEditSpace, 12);
QL_DEFINE_IID(IEditBrushIter, 13);
QL_DEFINE_IID(IBrushSet, 14);
QL_DEFINE_IID(IBrushMaterialManager, 15);
QL_DEFINE_IID(IBrushMaterialSink, 16);
QL_DEFINE_IID(IBrushMeshManager, 17);
QL_DEFINE_IID(IBrushMeshCube, 18);
QL_DEFINE_IID(IBrushMeshMapping, 19);
QL_DEFINE_IID(IBrushCSG, 20);
QL_DEFINE_IID(IBrushRel, 21);
QL_DEFINE_IID(IBrushRelSink, 22);
QL_DEFINE_IID(IBrushObjMap, 23);
QL_DEFINE_IID(IObjPosSink, 24);
QL_DEFINE_IID(IPersistClient, 25);
QL_DEFINE_IID(IPersistClientManager, 26);
QL_DEFINE_IID(IGeomViewCamera, 27);
QL_DEFINE_IID(IGeomViewCameraSink, 28);
QL_DEFINE_IID(IGeomViewOptions, 29);
QL_DEFINE_IID(IGeomViewOptionsSink, 30);
QL_DEFINE_IID(IEditBrushCursor, 31);
QL_DEFINE_IID(IEditBrushCursorSink, 32);
QL_DEFINE_IID(IUndoRedoNotify, 33);
QL_DEFINE_IID(IUndoManager, 34);
QL_DEFINE_IID(IEditConfig, 35);
QL_DEFINE_IID(IEditorApp, 36);
QL_DEFINE_IID(IWinUITools, 37);
QL_DEFINE_IID(ICmdList, 38);
QL_DEFINE_IID(ICmdReceiver, 39);
QL_DEFINE_IID(IConfig, 40);
QL_DEFINE_IID(IIDManager, 41);
QL_DEFINE_IID(INxStream, 42);
QL_DEFINE_IID(INxBufStream, 43);
QL_DEFINE_IID(IRandomizer, 44);
QL_DEFINE_IID(IResMan, 45);
QL_DEFINE_IID(IWinApp, 46);
QL_DEFINE_IID(IWinAppLoopSink, 47);
QL_DEFINE_IID(ILoopManager, 48);
QL_DEFINE_IID(ILoopClient, 49);
QL_DEFINE_IID(ILoopMode, 50);
QL_DEFINE_IID(IEngineNetworking, 51);
QL_DEFINE_IID(IMUDManager, 52);
QL_DEFINE_IID(IProjectManager, 53);
QL_DEFINE_IID(ISaveFileNamer, 54);
QL_DEFINE_IID(IRendWorldManager, 55);
QL_DEFINE_IID(IRendWorld, 56);
QL_DEFINE_IID(IObjectSystem, 57);
QL_DEFINE_IID(IObjectNameService, 58);
QL_DEFINE_IID(IPropertyManager, 59);
QL_DEFINE_IID(IProperty, 60);
QL_DEFINE_IID(IVectorProperty, 61);
QL_DEFINE_IID(IObjPosProperty, 62);
// These last three belong to the cell service: the service itself, its cells and the portals
// between them.
QL_DEFINE_IID(IConWR, 63);
QL_DEFINE_IID(IConCell, 64);
// The highest number in use, so the next interface takes 66. Giving a number out twice would make
// two identifiers equal, and a lookup by identifier could not tell their interfaces apart.
QL_DEFINE_IID(IConPortal, 65);
