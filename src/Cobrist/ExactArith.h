// Shortcuts that give exactly what the plain operations give, bit for bit,
// in fewer instructions: a floor without the library call, and division by
// a power of two as multiplication by its exact reciprocal.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// floor(v) for a float or a double, the sign of a zero and every special
// value included. Below 2^52 (a double) or 2^23 (a float) in magnitude, the
// truncation to an integer needs at most one step down, taken without a
// branch (the sign of the coordinates it meets is anybody's guess), and the
// result has the sign of v; beyond that every value is an integer already,
// or not a number.
template <class T>
T FloorOf(T v) {
    constexpr T kAllIntegral =
        sizeof(T) == sizeof(double) ? static_cast<T>(4503599627370496.0) : static_cast<T>(8388608.0);
    if (!(std::fabs(v) < kAllIntegral))
        return std::floor(v);
    const T t = static_cast<T>(static_cast<int64_t>(v));
    return std::copysign(t - static_cast<T>(t > v), v);
}

// Whether g is a power of two, of either sign, whose reciprocal is a float:
// then x / g equals x * (1 / g) exactly, in float and in double precision.
inline bool HasExactReciprocal(float g) {
    uint32_t bits;
    std::memcpy(&bits, &g, 4);
    const uint32_t exponent = (bits >> 23) & 0xFFu;
    return (bits & 0x7FFFFFu) == 0 && exponent != 0 && exponent < 0xFEu;
}

// x / d, for float x, as division gives it: by multiplying with the
// reciprocal when that is exact (the usual texture scales are powers of two).
class cExactDivider {
public:
    explicit cExactDivider(float d) : m_Divisor(d), m_Reciprocal(1.0f / d), m_Exact(HasExactReciprocal(d)) {}
    float operator()(float x) const { return m_Exact ? x * m_Reciprocal : x / m_Divisor; }

private:
    float m_Divisor;
    float m_Reciprocal;
    bool m_Exact;
};
