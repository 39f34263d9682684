// Game-object identifiers of the object system: a 32-bit value compared by
// value, 0 for no object. A distinct type, so that an object ID is never
// taken for another number by accident.
#pragma once

#include <cstdint>

enum class ObjID : int32_t {};

inline constexpr ObjID OBJ_NULL{0};
