// Gathers the stored values of the world file (each a little-endian 32-bit
// word) and writes them to the stream a large piece at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "renderer/rendworld.h"

class cStoredWriter {
public:
    explicit cStoredWriter(INxStream* stream);
    cStoredWriter(const cStoredWriter&) = delete;
    cStoredWriter& operator=(const cStoredWriter&) = delete;

    void Int32s(std::initializer_list<int32_t> values);
    // Each corner as 8 floats: position, texture coordinates, normal.
    void Corners(const sRendVertex* corners, size_t count);
    // Writes what is gathered; false when any write fell short.
    bool Finish();

private:
    static constexpr size_t kPiece = 0x100000;

    void Flush();

    INxStream* m_pStream;
    std::unique_ptr<uint8_t[]> m_Piece;
    size_t m_Used = 0;
    bool m_Ok = true;
};
