// Conversions of a console-command argument. Text results of numbers and
// vectors live in the one shared buffer gm_scratch, so each conversion to
// text overwrites the previous one.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "quillon/cmdman.h"

char cMultiParm::gm_scratch[256];

namespace {

// Truncation toward zero, held to the range of int (NaN gives 0) so that an
// out-of-range float never reaches an undefined conversion.
int TruncateToInt(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

// atoi of the text, held to the range of int.
int TextToInt(const char* text) {
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// atof of the text, as float; beyond the float range it gives infinity.
float TextToFloat(const char* text) {
    const double value = std::strtod(text, nullptr);
    if (value > FLT_MAX)
        return HUGE_VALF;
    if (value < -FLT_MAX)
        return -HUGE_VALF;
    return static_cast<float>(value);
}

}  // namespace

const char* cMultiParm::VecToTempString(const float* vec) {
    std::snprintf(gm_scratch, sizeof(gm_scratch), "%g %g %g", vec[0], vec[1], vec[2]);
    return gm_scratch;
}

cMultiParm::operator const char*() const {
    switch (m_Type) {
    case kInt:
        std::snprintf(gm_scratch, sizeof(gm_scratch), "%d", m_Int);
        return gm_scratch;
    case kFloat:
        // 32 significant digits, trailing zeros dropped, as gcvt writes them.
        std::snprintf(gm_scratch, sizeof(gm_scratch), "%.32g", static_cast<double>(m_Float));
        return gm_scratch;
    case kString:
        return m_pString ? m_pString : "";
    case kVector:
        VecToTempString(m_Vec);
        return gm_scratch;
    default:
        gm_scratch[0] = '\0';
        return gm_scratch;
    }
}

cMultiParm::operator int() const {
    switch (m_Type) {
    case kInt:
        return m_Int;
    case kFloat:
        return TruncateToInt(m_Float);
    case kString:
        return m_pString ? TextToInt(m_pString) : 0;
    default:
        return 0;
    }
}

cMultiParm::operator float() const {
    switch (m_Type) {
    case kInt:
        return static_cast<float>(m_Int);
    case kFloat:
        return m_Float;
    case kString:
        return m_pString ? TextToFloat(m_pString) : 0.0f;
    default:
        return 0.0f;
    }
}
