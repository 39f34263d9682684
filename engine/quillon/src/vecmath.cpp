// Vector and matrix operations of the core library. Rotations and normals are
// worked out in double precision and rounded once when stored.

#include <cmath>

#include "quillon/vecmath.h"

namespace {

// Below this cosine of the pitch the frame is taken as gimbal-locked.
constexpr double kGimbalLockCos = 1e-6;

}  // namespace

float vec3f::Normalize() { return ::Normalize(this); }

vec3f Norm(const sVec3f& v) {
    vec3f unit(v);
    Normalize(&unit);
    return unit;
}

float Normalize(sVec3f* v) {
    const float length = Mag(*v);
    if (length > 0.0f) {
        v->x /= length;
        v->y /= length;
        v->z /= length;
    }
    return length;
}

void Identity(sMat3f* m) { *m = mat3f(); }

// Rodrigues' rotation R = c I + s [k]x + (1 - c) k k^T; the frame's rows are
// R's columns, so the cross-product term enters transposed.
mat3f::mat3f(const sVec3f& axis, float angle) : mat3f() {
    const double length = std::sqrt(double(axis.x) * axis.x + double(axis.y) * axis.y + double(axis.z) * axis.z);
    if (!(length > 0.0))
        return;
    const double k[3] = {axis.x / length, axis.y / length, axis.z / length};
    const double c = std::cos(double(angle));
    const double s = std::sin(double(angle));
    const double cross[3][3] = {{0, -k[2], k[1]}, {k[2], 0, -k[0]}, {-k[1], k[0], 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            el[i * 3 + j] = static_cast<float>((i == j ? c : 0.0) + (1.0 - c) * k[i] * k[j] - s * cross[i][j]);
}

mat3f::mat3f(const sAng3f& a) {
    const double cx = std::cos(double(a.tx)), sx = std::sin(double(a.tx));
    const double cy = std::cos(double(a.ty)), sy = std::sin(double(a.ty));
    const double cz = std::cos(double(a.tz)), sz = std::sin(double(a.tz));
    // Rows: the images of the x, y and z axes under Rz(tz) Ry(ty) Rx(tx).
    const double rows[9] = {
        cz * cy,
        sz * cy,
        -sy,
        cz * sy * sx - sz * cx,
        sz * sy * sx + cz * cx,
        cy * sx,
        cz * sy * cx + sz * sx,
        sz * sy * cx - cz * sx,
        cy * cx,
    };
    for (int i = 0; i < 9; ++i)
        el[i] = static_cast<float>(rows[i]);
}

ang3f::ang3f(const sMat3f& m) {
    const double m00 = m.el[0], m01 = m.el[1], m02 = m.el[2];
    const double cosPitch = std::hypot(m00, m01);
    ty = static_cast<float>(std::atan2(-m02, cosPitch));
    if (cosPitch > kGimbalLockCos) {
        tx = static_cast<float>(std::atan2(double(m.el[5]), double(m.el[8])));
        tz = static_cast<float>(std::atan2(m01, m00));
    } else {
        // Row 1 is then (-sin(tz - tx), cos(tz - tx), 0) for a pitch of +pi/2
        // and (-sin(tz + tx), cos(tz + tx), 0) for -pi/2: the bank goes to 0.
        tx = 0.0f;
        tz = static_cast<float>(std::atan2(-double(m.el[3]), double(m.el[4])));
    }
}

void Mult(const sMat3f& a, const sMat3f& b, sMat3f* out) {
    sMat3f product;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            product.el[i * 3 + j] =
                b.el[i * 3] * a.el[j] + b.el[i * 3 + 1] * a.el[3 + j] + b.el[i * 3 + 2] * a.el[6 + j];
    *out = product;
}

void MultTrans(const sMat3f& x, const sMat3f& y, sMat3f* out) {
    sMat3f product;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            product.el[i * 3 + j] =
                y.el[i * 3] * x.el[j * 3] + y.el[i * 3 + 1] * x.el[j * 3 + 1] + y.el[i * 3 + 2] * x.el[j * 3 + 2];
    *out = product;
}
