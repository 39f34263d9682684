// Vector and matrix operations of the core library. Rotations and normals are
// worked out in double precision and rounded once when stored.

#include <cmath>

#include "quillon/vecmath.h"

namespace {

// Below this cosine of the pitch the frame is taken as gimbal-locked.
constexpr double kGimbalLockCos = 1e-6;

}  // namespace

float vec3f::Normalize() { return ::Normalize(this); }

float Mag(const sVec3f& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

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

// Newell's sum of the edge cross products, taken about the first point for
// precision. It points along the right-hand normal of the loop's order, which
// for a loop clockwise from outside is inward: the sum runs backwards.
vec3f PolygonNormal(int count, const sVec3f* points, float scale, float epsilon) {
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
