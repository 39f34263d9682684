/*
 * Values are gathered in one buffer and handed to the stream when the next ones would not fit, so
 * many small values share a Write. A failure is remembered rather than returned at once; Finish
 * sends the remainder and reports it, so it must come last.
 */
#include "storedwriter.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Shifting gives the low byte first on any machine: 0x01020304 is stored as 04 03 02 01.
uint8_t* StoreWord(uint8_t* out, uint32_t word) {
    for (int k = 0; k < 4; ++k)
        *out++ = static_cast<uint8_t>(word >> (8 * k));
    return out;
}

// On a little-endian machine a corner's floats are its stored bytes.
static_assert(sizeof(sRendVertex) == 32, "a corner is 8 floats without padding");

uint8_t* StoreCorners(uint8_t* out, const sRendVertex* corners, size_t count) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, corners, sizeof(sRendVertex) * count);
        return out + sizeof(sRendVertex) * count;
    } else {
        for (size_t i = 0; i < count; ++i) {
            const sRendVertex& v = corners[i];
            for (const float value : {v.position.x, v.position.y, v.position.z, v.texCoord.x, v.texCoord.y, v.normal.x,
                                      v.normal.y, v.normal.z})
                out = StoreWord(out, std::bit_cast<uint32_t>(value));
        }
        return out;
    }
}

}  // namespace

cStoredWriter::cStoredWriter(INxStream* stream) : m_pStream(stream), m_Piece(new uint8_t[kPiece]) {}

void cStoredWriter::Int32s(std::initializer_list<int32_t> values) {
    // A list is never split, so it must fit into an empty piece.
    if (m_Used + 4 * values.size() > kPiece)
        Flush();
    uint8_t* out = m_Piece.get() + m_Used;
    for (const int32_t value : values)
        out = StoreWord(out, static_cast<uint32_t>(value));
    m_Used += 4 * values.size();
}

void cStoredWriter::Corners(const sRendVertex* corners, size_t count) {
    while (count > 0) {
        // Flushing when under 32 bytes remain keeps each corner whole within a piece.
        if (kPiece - m_Used < sizeof(sRendVertex))
            Flush();
        const size_t n = std::min(count, (kPiece - m_Used) / sizeof(sRendVertex));
        StoreCorners(m_Piece.get() + m_Used, corners, n);
        m_Used += sizeof(sRendVertex) * n;
        corners += n;
        count -= n;
    }
}

bool cStoredWriter::Finish() {
    Flush();
    return m_Ok;
}

void cStoredWriter::Flush() {
    const auto size = static_cast<int32_t>(m_Used);
    // After one short write the stream is not called again; an empty piece counts as success.
    m_Ok = m_Ok && (size == 0 || m_pStream->Write(m_Piece.get(), size) == size);
    m_Used = 0;
}
