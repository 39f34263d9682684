// Stream helpers for the vectors and frames in brush records: the floats in
// order (x, y, z; a matrix row 0 first), each 32-bit little-endian. A read
// answers 1 when the whole value came through, else 0.
#pragma once

#include "quillon/nxstream.h"
#include "quillon/vecmath.h"

inline void NxWriteVec3(INxStream* stream, const sVec3f& v) {
    NxWriteFloat(stream, v.x);
    NxWriteFloat(stream, v.y);
    NxWriteFloat(stream, v.z);
}

inline int NxReadVec3(INxStream* stream, sVec3f* v) {
    return NxReadFloat(stream, &v->x) && NxReadFloat(stream, &v->y) && NxReadFloat(stream, &v->z) ? 1 : 0;
}

inline void NxWriteMat3(INxStream* stream, const sMat3f& m) {
    for (float value : m.el)
        NxWriteFloat(stream, value);
}

inline int NxReadMat3(INxStream* stream, sMat3f* m) {
    for (float& value : m->el)
        if (!NxReadFloat(stream, &value))
            return 0;
    return 1;
}
