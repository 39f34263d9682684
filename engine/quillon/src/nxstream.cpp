// Stream position, bounds and blocks, and the little-endian value helpers.

#include <algorithm>
#include <cstring>
#include <limits>

#include "nxstreamcore.h"
#include "quillon/critmsg.h"

namespace {

constexpr int32_t kTagSize = 32;
// Tag, major version, minor version, length of the contents.
constexpr int32_t kBlockHeaderSize = kTagSize + 3 * 4;
constexpr int32_t kLengthOffset = kTagSize + 2 * 4;
constexpr int64_t kMaxStreamSize = std::numeric_limits<int32_t>::max();

// The tag as stored: its first 32 characters, padded with NUL.
void StoredTag(const char* tag, uint8_t* out) {
    std::memset(out, 0, kTagSize);
    // A tag of 32 or more characters fills the field with no closing NUL, and tags that differ
    // only after the 32nd character match.
    std::memcpy(out, tag, strnlen(tag, kTagSize));
}

}  // namespace

int32_t cNxStreamCore::ReadThrough(void* buffer, int32_t size) {
    if (!buffer || size <= 0 || !CanRead())
        return 0;
    m_Reading = true;
    // Inside a block being read the limit is the block's end: with 10 bytes left, a request for 16
    // becomes 10.
    const int64_t available = ReadLimit() - m_Pos;
    if (available <= 0)
        return 0;
    const int32_t count = static_cast<int32_t>(std::min<int64_t>(size, available));
    const int32_t got = RawRead(m_Pos, buffer, count);
    m_Pos += got;
    return got;
}

int32_t cNxStreamCore::Write(const void* buffer, int32_t size) {
    if (!buffer || size <= 0 || !CanWrite())
        return 0;
    m_Reading = false;
    const int32_t written = WriteAt(m_Pos, buffer, size);
    m_Pos += written;
    return written;
}

// Moves within 0 to the stream's size, the end included; a refused move leaves position and
// direction as they were.
HRESULT cNxStreamCore::Seek(int32_t offset, int32_t origin) {
    int64_t base;
    switch (origin) {
    case 0:
        base = 0;
        break;
    case 1:
        base = m_Pos;
        break;
    case 2:
        base = RawSize();
        break;
    default:
        return E_FAIL;
    }
    const int64_t target = base + offset;
    if (target < 0 || target > RawSize())
        return E_FAIL;
    m_Pos = target;
    m_Reading = true;
    return S_OK;
}

HRESULT cNxStreamCore::OpenBlock(const char* tag, sVersionNum* version) {
    if (!tag)
        return E_FAIL;
    bool writing;
    // A nested block takes the direction of the block around it. An outermost one on a read-write
    // stream writes only at the end and when the last operation was no read or seek.
    if (!m_Blocks.empty())
        writing = m_Blocks.back().writing;
    else if (CanRead() && CanWrite())
        writing = !m_Reading && m_Pos >= RawSize();
    else
        writing = CanWrite();
    return writing ? OpenBlockForWrite(tag, version) : OpenBlockForRead(tag, version);
}

HRESULT cNxStreamCore::CloseBlock() {
    if (m_Blocks.empty())
        return E_FAIL;
    const sOpenBlock block = m_Blocks.back();
    m_Blocks.pop_back();
    // Comes after the pop, since ReadLimit looks at the innermost open block.
    UpdateFastReadEnd();
    // Skips contents left unread, and returns behind the written contents after a seek back.
    m_Pos = block.end;
    if (!block.writing)
        return S_OK;
    // The length is patched through RawWrite directly, so the window that WriteAt would drop is
    // dropped here.
    DropReadWindow();
    uint8_t length[4];
    // A block at 100 has its data at 144; after 10 bytes its end is 154, and the length 10 goes to
    // 140.
    StoreLE32(length, static_cast<uint32_t>(block.end - block.dataPos));
    return RawWrite(block.headerPos + kLengthOffset, length, 4) == 4 ? S_OK : E_FAIL;
}

// The innermost block is enough, because OpenBlockForRead refuses a block that runs past the limit
// around it.
int64_t cNxStreamCore::ReadLimit() const {
    if (!m_Blocks.empty() && !m_Blocks.back().writing)
        return m_Blocks.back().end;
    return RawSize();
}

// Borrows the bytes: they must stay in place until the window is dropped or replaced.
void cNxStreamCore::SetReadWindow(const uint8_t* data, int64_t start, int64_t size) {
    m_pWindow = data;
    m_WindowStart = start;
    m_WindowEnd = start + size;
    UpdateFastReadEnd();
}

void cNxStreamCore::UpdateFastReadEnd() {
    // Must be redone whenever the window or the innermost block changes: a window from 0 to 65536
    // inside a block ending at 154 gives 154.
    m_FastReadEnd = m_pWindow != nullptr ? std::min(m_WindowEnd, ReadLimit()) : 0;
}

void cNxStreamCore::DropReadWindow() {
    m_pWindow = nullptr;
    m_WindowStart = m_WindowEnd = m_FastReadEnd = 0;
}

int32_t cNxStreamCore::WriteAt(int64_t pos, const void* buffer, int32_t size) {
    const int32_t count = static_cast<int32_t>(std::min<int64_t>(size, kMaxStreamSize - pos));
    if (count <= 0)
        return 0;
    // RawWrite may change or move the bytes the window points to, as a growing vector does.
    DropReadWindow();
    const int32_t written = RawWrite(pos, buffer, count);
    // Every block open for writing grows, so that an outer length covers nested headers and
    // contents; max keeps the end when earlier bytes are overwritten.
    for (sOpenBlock& block : m_Blocks) {
        if (block.writing)
            block.end = std::max(block.end, pos + written);
    }
    return written;
}

HRESULT cNxStreamCore::OpenBlockForWrite(const char* tag, const sVersionNum* version) {
    uint8_t header[kBlockHeaderSize];
    StoredTag(tag, header);
    StoreLE32(header + kTagSize, version ? version->major : 0);
    StoreLE32(header + kTagSize + 4, version ? version->minor : 0);
    StoreLE32(header + kLengthOffset, 0);  // filled in by CloseBlock
    const int64_t headerPos = m_Pos;
    m_Reading = false;
    // Written before the block is pushed: the header counts into the blocks around it, and a
    // failure leaves no new block open.
    if (WriteAt(headerPos, header, kBlockHeaderSize) != kBlockHeaderSize)
        return E_FAIL;
    const int64_t dataPos = headerPos + kBlockHeaderSize;
    m_Blocks.push_back({true, headerPos, dataPos, dataPos});
    UpdateFastReadEnd();
    m_Pos = dataPos;
    return S_OK;
}

// A failure leaves m_Pos at the header and the version untouched, so the caller can try another
// tag there.
HRESULT cNxStreamCore::OpenBlockForRead(const char* tag, sVersionNum* version) {
    const int64_t limit = ReadLimit();
    const int64_t headerPos = m_Pos;
    m_Reading = true;
    uint8_t header[kBlockHeaderSize];
    if (limit - headerPos < kBlockHeaderSize || RawRead(headerPos, header, kBlockHeaderSize) != kBlockHeaderSize)
        return E_FAIL;
    uint8_t expected[kTagSize];
    StoredTag(tag, expected);
    if (std::memcmp(header, expected, kTagSize) != 0)
        return E_FAIL;
    const int64_t dataPos = headerPos + kBlockHeaderSize;
    const int32_t length = static_cast<int32_t>(LoadLE32(header + kLengthOffset));
    if (length < 0 || dataPos + length > limit) {
        CriticalMsg("Damaged stream block: its length runs past the end of the data");
        return E_FAIL;
    }
    if (version) {
        version->major = LoadLE32(header + kTagSize);
        version->minor = LoadLE32(header + kTagSize + 4);
    }
    m_Blocks.push_back({false, headerPos, dataPos, dataPos + length});
    UpdateFastReadEnd();
    m_Pos = dataPos;
    return S_OK;
}

int NxWriteInt32(INxStream* stream, int32_t value) {
    uint8_t bytes[4];
    StoreLE32(bytes, static_cast<uint32_t>(value));
    return stream->Write(bytes, 4) == 4 ? 1 : 0;
}

int NxReadInt32(INxStream* stream, int32_t* value) {
    uint8_t bytes[4];
    // A short read counts as failure and gives 0; the bytes it took stay consumed.
    if (stream->Read(bytes, 4) != 4) {
        *value = 0;
        return 0;
    }
    *value = static_cast<int32_t>(LoadLE32(bytes));
    return 1;
}

namespace {

// Encodes the values a piece at a time into a buffer of its own and writes
// each piece in one call.
template <class T>
int WriteValues(INxStream* stream, const T* values, int32_t count) {
    static_assert(sizeof(T) == 4, "stored values are 32 bits");
    constexpr int32_t kPiece = 1024;
    uint8_t bytes[4 * kPiece];
    // 2500 values go out as pieces of 1024, 1024 and 452. A count of 0 writes nothing and
    // succeeds; when a piece fails, the earlier ones stay written.
    for (int32_t done = 0; done < count;) {
        const int32_t n = std::min(kPiece, count - done);
        for (int32_t i = 0; i < n; ++i) {
            uint32_t bits;
            std::memcpy(&bits, &values[done + i], 4);
            StoreLE32(bytes + 4 * i, bits);
        }
        if (stream->Write(bytes, 4 * n) != 4 * n)
            return 0;
        done += n;
    }
    return 1;
}

}  // namespace

int NxWriteInt32s(INxStream* stream, const int32_t* values, int32_t count) {
    return WriteValues(stream, values, count);
}

int NxWriteFloats(INxStream* stream, const float* values, int32_t count) { return WriteValues(stream, values, count); }

int NxWriteFloat(INxStream* stream, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return NxWriteInt32(stream, static_cast<int32_t>(bits));
}

int NxReadFloat(INxStream* stream, float* value) {
    int32_t bits;
    // A failed read sets bits to 0, so the caller gets 0.0f along with the result 0.
    const int ok = NxReadInt32(stream, &bits);
    std::memcpy(value, &bits, 4);
    return ok;
}
