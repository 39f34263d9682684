// Little-endian byte order of the stored integers, whatever the machine.
#pragma once

#include <cstdint>

// Shifts pick the bytes by value, not by memory layout: 0x01020304 is stored as 04 03 02 01.
inline void StoreLE32(uint8_t* bytes, uint32_t value) {
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
    bytes[2] = static_cast<uint8_t>(value >> 16);
    bytes[3] = static_cast<uint8_t>(value >> 24);
}

inline uint32_t LoadLE32(const uint8_t* bytes) {
    // Widened before the shift, so that no bit lands in an int's sign.
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}
