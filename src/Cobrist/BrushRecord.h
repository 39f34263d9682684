// Stream helpers for the vectors and frames in brush records: the floats in
// order (x, y, z; a matrix row 0 first), each 32-bit little-endian. A read
// answers 1 when the whole value came through, else 0.
//
// cRecordWriter and cRecordReader move a record's values through the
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

// Reads a record's values through a buffer of its own, as cRecordWriter
// writes them: the stream is read ahead a piece at a time and each Take
// hands out the next bytes in place. What was read ahead and not taken goes
// back to the stream (a Seek back) in Stream() and when the reader goes, so
// that the stream then stands where reading each value from it directly
// would have left it, also when it ended first (every byte it had is then
// taken). A reader may go on over the records that follow one another
// (the brushes of an edit space).
class cRecordReader {
public:
    // The most a Take asks for: a slice of entries and what follows it.
    static constexpr int32_t kMaxTailBytes = 128;
    static constexpr int32_t kSliceBytes = 4096;

    explicit cRecordReader(INxStream* stream) : m_pStream(stream) {}
    ~cRecordReader() { GiveBack(); }
    cRecordReader(const cRecordReader&) = delete;
    cRecordReader& operator=(const cRecordReader&) = delete;

    // The next `size` bytes (0 to kSliceBytes + kMaxTailBytes), good until
    // the next Take; NULL when the stream ends first.
    const uint8_t* Take(int32_t size) {
        const uint8_t* at = Peek(size);
        m_Used = at != nullptr ? m_Used + size : m_Held;
        return at;
    }

    // The bytes the same Take would hand out, left for a Take to take; NULL,
    // with nothing taken, when the stream ends first.
    const uint8_t* Peek(int32_t size) {
        if (size > m_Held - m_Used && !Fill(size))
            return nullptr;
        return m_Bytes + m_Used;
    }

    // One stored int32; false, *value 0, when the stream ends first.
    bool Int32(int32_t* value) {
        const uint8_t* bytes = Take(4);
        *value = bytes != nullptr ? LoadRecordInt32(bytes) : 0;
        return bytes != nullptr;
    }

    // Takes `count` stored entries of `entryBytes` bytes each (1 to
    // kSliceBytes), kSliceBytes at most at a time, and hands each slice to
    // take(bytes, entries); the `tailBytes` bytes stored after the entries
    // (0 to kMaxTailBytes: the count of the next list, say) come with the
    // last slice. Answers where the tail is (good until the next Take), or
    // NULL when the stream ends first or take answers false. A damaged
    // count costs no more than the bytes behind it; a negative one takes no
    // entries.
    template <class TakeEntries>
    const uint8_t* Entries(int32_t count, int32_t entryBytes, int32_t tailBytes, TakeEntries take) {
        const int32_t perSlice = kSliceBytes / entryBytes;
        count = std::max(count, 0);
        for (;;) {
            const int32_t n = std::min(count, perSlice);
            const bool last = n == count;
            const uint8_t* bytes = Take(n * entryBytes + (last ? tailBytes : 0));
            if (bytes == nullptr || (n > 0 && !take(bytes, n)))
                return nullptr;
            if (last)
                return bytes + n * entryBytes;
            count -= n;
        }
    }

    // The stream, standing after the bytes taken, for what reads from it
    // directly; a Take after it reads on from where that left the stream.
    INxStream* Stream() {
        GiveBack();
        return m_pStream;
    }

private:
    static constexpr int32_t kCapacity = kSliceBytes + kMaxTailBytes;

    // Keeps the bytes not yet taken and reads on behind them up to the
    // buffer's end; false when the stream ends before `size` are held.
    bool Fill(int32_t size) {
        const int32_t held = m_Held - m_Used;
        std::memmove(m_Bytes, m_Bytes + m_Used, static_cast<size_t>(held));
        m_Used = 0;
        m_Held = held;
        const int32_t got = m_pStream->Read(m_Bytes + held, kCapacity - held);
        if (got > 0)
            m_Held += got;
        return m_Held >= size;
    }

    void GiveBack() {
        if (m_Held > m_Used)
            m_pStream->Seek(m_Used - m_Held, 1);
        m_Held = m_Used = 0;
    }

    INxStream* m_pStream;
    int32_t m_Held = 0;  // bytes in the buffer
    int32_t m_Used = 0;  // of which taken
    uint8_t m_Bytes[kCapacity];
};
