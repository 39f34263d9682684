// Vector and matrix types of the core library. The rows of a mat3f are the
// axes of a frame written in world coordinates.
#pragma once

#include <cmath>

struct sVec2f {
    float x, y;
};

struct sVec3f {
    float x, y, z;
};

// Row after row: row 0 = elements 0-2.
struct sMat3f {
    float el[9];
};

// Three angles in radians: tx (bank) about x, ty (pitch) about y, tz
// (heading) about z. Their frame is the world's axes turned first by tx about
// x, then by ty about y, then by tz about z, each right-handed about the fixed
// world axes: the rotation Rz(tz) Ry(ty) Rx(tx), whose columns are the rows of
// the frame's mat3f. Turned back into angles, tx and tz lie in [-pi, pi] and
// ty in [-pi/2, pi/2]; at ty = +-pi/2 (gimbal lock) only tz - tx (or tz + tx)
// is fixed by the frame, and tx is then 0.
struct sAng3f {
    float tx, ty, tz;
};

class vec2f : public sVec2f {
public:
    vec2f() : sVec2f{0.0f, 0.0f} {}
    vec2f(float ax, float ay) : sVec2f{ax, ay} {}
    vec2f(const sVec2f& v) : sVec2f(v) {}
    void Set(float ax, float ay) {
        x = ax;
        y = ay;
    }
};

class vec3f : public sVec3f {
public:
    vec3f() : sVec3f{0.0f, 0.0f, 0.0f} {}
    vec3f(float ax, float ay, float az) : sVec3f{ax, ay, az} {}
    vec3f(const sVec3f& v) : sVec3f(v) {}

    void Set(float ax, float ay, float az) {
        x = ax;
        y = ay;
        z = az;
    }
    void Zero() { x = y = z = 0.0f; }
    // Scales to unit length; a zero vector stays zero. Returns the old length.
    float Normalize();

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    vec3f& operator+=(const sVec3f& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    vec3f& operator-=(const sVec3f& v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    vec3f& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    vec3f& operator/=(float s) {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
    vec3f operator-() const { return vec3f(-x, -y, -z); }
};

class mat3f : public sMat3f {
public:
    // The identity.
    mat3f() : sMat3f{{1, 0, 0, 0, 1, 0, 0, 0, 1}} {}
    mat3f(const sMat3f& m) : sMat3f(m) {}
    mat3f(const sVec3f& row0, const sVec3f& row1, const sVec3f& row2)
        : sMat3f{{row0.x, row0.y, row0.z, row1.x, row1.y, row1.z, row2.x, row2.y, row2.z}} {}
    // The rotation by `angle` radians about `axis` (right-handed); the axis
    // is normalised first, a zero axis gives the identity.
    mat3f(const sVec3f& axis, float angle);
    // The frame of the three angles.
    explicit mat3f(const sAng3f& a);

    float* operator[](int row) { return &el[row * 3]; }
    const float* operator[](int row) const { return &el[row * 3]; }
    vec3f Row(int i) const { return vec3f(el[i * 3], el[i * 3 + 1], el[i * 3 + 2]); }
    void SetRow(int i, const sVec3f& v) {
        el[i * 3] = v.x;
        el[i * 3 + 1] = v.y;
        el[i * 3 + 2] = v.z;
    }
    void Identity() { *this = mat3f(); }
};

class ang3f : public sAng3f {
public:
    ang3f() : sAng3f{0.0f, 0.0f, 0.0f} {}
    ang3f(float ax, float ay, float az) : sAng3f{ax, ay, az} {}
    ang3f(const sAng3f& a) : sAng3f(a) {}
    // The angles of a frame; mat3f(ang3f(m)) gives m back for a rotation m.
    // A frame that is no rotation (zero rows, say) still gives finite angles.
    explicit ang3f(const sMat3f& m);
};

// Inline, as PolygonNormal below: it is taken in loops.
inline float Mag(const sVec3f& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
// The unit vector along v (zero for a zero vector).
vec3f Norm(const sVec3f& v);
// Normalises v in place; returns the old length.
float Normalize(sVec3f* v);
void Identity(sMat3f* m);
// out v = a (b v), with m v = v.x * row 0 + v.y * row 1 + v.z * row 2: row i
// of out is a applied to row i of b. out may be a or b.
void Mult(const sMat3f& a, const sMat3f& b, sMat3f* out);
// out[i][j] = Dot(row i of y, row j of x); out may be x or y.
void MultTrans(const sMat3f& x, const sMat3f& y, sMat3f* out);
// The outward unit normal of a loop of `count` points listed clockwise as seen
// from outside (Newell's method, so a slightly warped loop gets its mean
// normal). `scale` multiplies the result, `epsilon` is the length below
// which the normal is taken as zero (then the zero vector is returned, as for
// fewer than three points or a loop of no area).
//
// Newell's sum of the edge cross products, taken about the first point for
// precision. It points along the right-hand normal of the loop's order, which
// for a loop clockwise from outside is inward: the sum runs backwards. Defined
// here, so that a caller that takes one for each face of a brush runs it in
// its own loop, without a call through the library's table of functions.
inline vec3f PolygonNormal(int count, const sVec3f* points, float scale, float epsilon) {
    if (!points || count < 3)
        return vec3f();
    const sVec3f& origin = points[0];
    struct sOffset {
        double x, y, z;
    };
    const auto offset = [&](int i) {
        const sVec3f& p = points[i];
        return sOffset{double(p.x) - origin.x, double(p.y) - origin.y, double(p.z) - origin.z};
    };
    double n[3] = {0, 0, 0};
    // The side from a to b; each side ends where the next begins, so its end
    // is worked out once for both.
    const auto addSide = [&](const sOffset& a, const sOffset& b) {
        n[0] += b.y * a.z - b.z * a.y;
        n[1] += b.z * a.x - b.x * a.z;
        n[2] += b.x * a.y - b.y * a.x;
    };
    // The sides from and back to the first point add zeros, which change no
    // sum, when every point is finite; a point that is not leaves the sum of
    // the other sides not finite, and then every side is summed.
    sOffset a = offset(1);
    for (int i = 2; i < count; ++i) {
        const sOffset b = offset(i);
        addSide(a, b);
        a = b;
    }
    if (!std::isfinite(n[0]) || !std::isfinite(n[1]) || !std::isfinite(n[2])) {
        n[0] = n[1] = n[2] = 0;
        for (int i = 0; i < count; ++i)
            addSide(offset(i), offset(i + 1 < count ? i + 1 : 0));
    }
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > 0.0) || length < epsilon)
        return vec3f();
    const double factor = scale / length;
    return vec3f(static_cast<float>(n[0] * factor), static_cast<float>(n[1] * factor),
                 static_cast<float>(n[2] * factor));
}
