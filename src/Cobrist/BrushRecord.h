// Stream helpers for the vectors and frames in brush records: the floats in
// order (x, y, z; a matrix row 0 first), each 32-bit little-endian. A read
// answers 1 when the whole value came through, else 0.
//
// cRecordWriter and ReadStoredValues move a record's values through the
// stream a piece at a time rather than a value at a time: the bytes are the
// same.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "quillon/nxstream.h"
#include "quillon/vecmath.h"

inline void NxWriteVec3(INxStream* stream, const sVec3f& v) {
    NxWriteFloat(stream, v.x);
    NxWriteFloat(stream, v.y);
    NxWriteFloat(stream, v.z);
}

inline int NxReadVec3(INxStream* stream, sVec3f* v) {
    return NxReadFloat(stream, &v->x) && NxReadFloat(stream, &v->y) && NxReadFloat(stream, &v->z) ? 1 : 0;
}

inline void NxWriteMat3(INxStream* stream, const sMat3f& m) {
    for (float value : m.el)
        NxWriteFloat(stream, value);
}

inline int NxReadMat3(INxStream* stream, sMat3f* m) {
    for (float& value : m->el)
        if (!NxReadFloat(stream, &value))
            return 0;
    return 1;
}

// One stored 32-bit value: its little-endian bytes.
inline void StoreRecordValue(uint8_t* bytes, uint32_t value) {
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
    bytes[2] = static_cast<uint8_t>(value >> 16);
    bytes[3] = static_cast<uint8_t>(value >> 24);
}

inline uint32_t LoadRecordValue(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

inline int32_t LoadRecordInt32(const uint8_t* bytes) { return static_cast<int32_t>(LoadRecordValue(bytes)); }

inline float LoadRecordFloat(const uint8_t* bytes) {
    const uint32_t bits = LoadRecordValue(bytes);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

inline sVec3f LoadRecordVec3(const uint8_t* bytes) {
    return {LoadRecordFloat(bytes), LoadRecordFloat(bytes + 4), LoadRecordFloat(bytes + 8)};
}

// Gathers the values of a record and writes them to the stream a piece at a
// time (an ordinary brush record in one write), in the order given. Finish
// (or the destructor) writes what is left.
class cRecordWriter {
public:
    explicit cRecordWriter(INxStream* stream) : m_pStream(stream) {}
    ~cRecordWriter() { Finish(); }
    cRecordWriter(const cRecordWriter&) = delete;
    cRecordWriter& operator=(const cRecordWriter&) = delete;

    void Int32(int32_t value) {
        if (m_Used + 4 > kPiece)
            Flush();
        StoreRecordValue(m_Bytes + m_Used, static_cast<uint32_t>(value));
        m_Used += 4;
    }
    void Float(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        Int32(static_cast<int32_t>(bits));
    }
    void Vec3(const sVec3f& v) {
        Float(v.x);
        Float(v.y);
        Float(v.z);
    }
    void Mat3(const sMat3f& m) {
        for (float value : m.el)
            Float(value);
    }
    // Bytes as they are (the characters of a name).
    void Bytes(const void* data, int32_t size) {
        const auto* from = static_cast<const uint8_t*>(data);
        while (size > 0) {
            if (m_Used == kPiece)
                Flush();
            const int32_t n = std::min(size, kPiece - m_Used);
            std::memcpy(m_Bytes + m_Used, from, static_cast<size_t>(n));
            m_Used += n;
            from += n;
            size -= n;
        }
    }

    // Writes what is gathered; true when every write of the record so far
    // went through.
    bool Finish() {
        Flush();
        return !m_Failed;
    }

private:
    static constexpr int32_t kPiece = 1024;

    void Flush() {
        if (m_Used > 0 && m_pStream->Write(m_Bytes, m_Used) != m_Used)
            m_Failed = true;
        m_Used = 0;
    }

    INxStream* m_pStream;
    int32_t m_Used = 0;
    bool m_Failed = false;
    uint8_t m_Bytes[kPiece];
};

// Reads `count` stored entries of `entryBytes` bytes each (1 to 4,096), a
// slice of 4,096 bytes at most at a time, and hands each slice to
// take(bytes, entries); then the `tailBytes` bytes stored after the entries
// (0 to kMaxTailBytes: the count of the next list, say) into `tail`, in the
// same read as the last slice. False when the stream ends first or take
// answers false. A damaged count costs no more than the bytes behind it; a
// negative one reads no entries.
constexpr int32_t kMaxTailBytes = 128;
template <class Take>
bool ReadStoredValuesThen(INxStream* stream, int32_t count, int32_t entryBytes, uint8_t* tail, int32_t tailBytes,
                          Take take) {
    constexpr int32_t kSliceBytes = 4096;
    uint8_t bytes[kSliceBytes + kMaxTailBytes];
    const int32_t perSlice = kSliceBytes / entryBytes;
    count = std::max(count, 0);
    do {
        const int32_t n = std::min(count, perSlice);
        const int32_t size = n * entryBytes;
        const bool last = n == count;
        const int32_t wanted = size + (last ? tailBytes : 0);
        if (wanted > 0 && stream->Read(bytes, wanted) != wanted)
            return false;
        if (n > 0 && !take(static_cast<const uint8_t*>(bytes), n))
            return false;
        if (last && tailBytes > 0)
            std::memcpy(tail, bytes + size, static_cast<size_t>(tailBytes));
        count -= n;
    } while (count > 0);
    return true;
}

template <class Take>
bool ReadStoredValues(INxStream* stream, int32_t count, int32_t entryBytes, Take take) {
    return ReadStoredValuesThen(stream, count, entryBytes, nullptr, 0, take);
}
