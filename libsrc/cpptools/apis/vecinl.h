// Free vector helpers over the core library's vector types. Each one fixes
// its formula and order of operations so that every caller gets the same
// numbers; every result component is rounded to float when stored. A matrix
// is a frame: its rows are the frame's axes in world coordinates.
#pragma once

#include <bit>
#include <cstdint>

#include "quillon/vecmath.h"

inline vec3f operator+(const sVec3f& a, const sVec3f& b) { return vec3f(a.x + b.x, a.y + b.y, a.z + b.z); }

inline vec3f operator-(const sVec3f& a, const sVec3f& b) { return vec3f(a.x - b.x, a.y - b.y, a.z - b.z); }

// Componentwise product.
inline vec3f operator*(const sVec3f& a, const sVec3f& b) { return vec3f(a.x * b.x, a.y * b.y, a.z * b.z); }

inline vec3f operator*(const sVec3f& a, float s) { return vec3f(s * a.x, s * a.y, s * a.z); }

// No test of s: a zero gives the IEEE results.
inline vec3f operator/(const sVec3f& a, float s) { return vec3f(a.x / s, a.y / s, a.z / s); }

// Componentwise quotient; no test of b.
inline vec3f operator/(const sVec3f& a, const sVec3f& b) { return vec3f(a.x / b.x, a.y / b.y, a.z / b.z); }

// Frame to world: a.x * row 0 + a.y * row 1 + a.z * row 2.
inline vec3f operator*(const sMat3f& m, const sVec3f& a) {
    const float* e = m.el;
    return vec3f(e[0] * a.x + e[3] * a.y + e[6] * a.z, e[1] * a.x + e[4] * a.y + e[7] * a.z,
                 e[2] * a.x + e[5] * a.y + e[8] * a.z);
}

inline vec3f Midpoint(const sVec3f& a, const sVec3f& b) {
    return vec3f((a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, (a.z + b.z) / 2.0f);
}

inline float Dot(const sVec3f& a, const sVec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline vec3f Cross(const sVec3f& a, const sVec3f& b) {
    return vec3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

inline float Sq(const float& x) { return x * x; }

inline float MagSq(const sVec3f& a) {
    const float xy = Sq(a.x) + Sq(a.y);
    return xy + Sq(a.z);
}

inline float DistSq(const sVec3f& a, const sVec3f& b) { return MagSq(a - b); }

inline float Dist(const vec3f& a, const vec3f& b) { return Mag(a - b); }

// out[i][j] = m[j][i]; out must not be m.
inline void Transpose(const sMat3f& m, sMat3f* out) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out->el[i * 3 + j] = m.el[j * 3 + i];
}

// |a| <= |b| on the bit patterns with the sign bit cleared, compared as
// integers: +0 equals -0, a NaN a fails against everything, a NaN b passes
// every a that is not a NaN.
inline int AbsLessEqual(const float& a, const float& b) {
    const uint32_t ma = std::bit_cast<uint32_t>(a) & 0x7FFFFFFFu;
    const uint32_t mb = std::bit_cast<uint32_t>(b) & 0x7FFFFFFFu;
    return ma <= mb ? 1 : 0;
}
