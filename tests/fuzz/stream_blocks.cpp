// Nested blocks of a memory stream read back: at each place the header found
// there is opened as a block, an int read inside, then its inner blocks, to
// a depth of 16. The walk keeps its own account of where it stands and where
// each open block ends: every read gets no more than what is left of its
// block, and a block opens exactly when its header is whole, its tag is one
// (NUL-padded) and its length fits in what holds it.
#include <cstring>

#include "comtools/apis/ipointer.h"
#include "fuzz_support.h"
#include "quillon/critmsg.h"

namespace {

// A block header: the tag, the major and minor version, the length of what
// follows.
constexpr int32_t kTagSize = 32;
constexpr int32_t kHeaderSize = kTagSize + 12;

int32_t LoadLE32(const uint8_t* bytes) {
    return static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

// Reads at most `size` bytes and checks the stream gave no more than the
// block's `end` leaves from `pos`, which moves on by what was read.
int32_t ReadChecked(INxStream* stream, void* buffer, int32_t size, int64_t& pos, int64_t end) {
    const int32_t got = stream->Read(buffer, size);
    if (got < 0 || got > size || got > end - pos)
        Expect("a read passed the end of its block", "a nested read");
    if (got < size && pos + got < end)
        Expect("a read stopped short inside its block", "a nested read");
    pos += got;
    return got;
}

// The tag as OpenBlock takes it, and whether the header holds it the way a
// block stores its tag: its characters, then NULs only.
bool TagOf(const uint8_t* header, char (&tag)[kTagSize + 1]) {
    std::memcpy(tag, header, kTagSize);
    tag[kTagSize] = '\0';
    for (size_t i = std::strlen(tag); i < kTagSize; ++i)
        if (header[i] != 0)
            return false;
    return true;
}

void Walk(INxBufStream* stream, int depth, int64_t& pos, int64_t end) {
    for (int block = 0; block < 8; ++block) {
        uint8_t header[kHeaderSize] = {};
        const int32_t got = ReadChecked(stream, header, kHeaderSize, pos, end);
        stream->Seek(-got, 1);
        pos -= got;
        if (got < kHeaderSize)
            return;
        char tag[kTagSize + 1];
        const bool stored = TagOf(header, tag);
        const int32_t length = LoadLE32(header + kHeaderSize - 4);
        const bool fits = length >= 0 && length <= end - pos - kHeaderSize;
        sVersionNum version = {0, 0};
        const bool opened = SUCCEEDED(stream->OpenBlock(tag, &version));
        if (opened != (stored && fits))
            Expect(opened ? "a block opened whose header it does not hold" : "a whole block did not open",
                   "a nested read");
        if (!opened)
            return;
        if (version.major != static_cast<unsigned>(LoadLE32(header + kTagSize)) ||
            version.minor != static_cast<unsigned>(LoadLE32(header + kTagSize + 4)))
            Expect("a block opened with another version than it stores", "a nested read");
        pos += kHeaderSize;
        const int64_t blockEnd = pos + length;
        int32_t value = 0;
        ReadChecked(stream, &value, 4, pos, blockEnd);
        if (depth < 16)
            Walk(stream, depth + 1, pos, blockEnd);
        if (FAILED(stream->CloseBlock()))
            Expect("an open block did not close", "a nested read");
        pos = blockEnd;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cCritMsgCapture messages;
    cAutoIPtr<INxBufStream> stream(StreamOfBytes(tBytes(data, data + size)));
    int64_t pos = 0;
    Walk(stream, 0, pos, static_cast<int64_t>(size));
    // Where the walk thinks it stands, the stream stands too.
    uint8_t next = 0;
    if (stream->Read(&next, 1) != (pos < static_cast<int64_t>(size) ? 1 : 0) ||
        (pos < static_cast<int64_t>(size) && next != data[pos]))
        Expect("the stream does not stand where its blocks end", "a nested read");
    if (stream->GetSize() != static_cast<int32_t>(size))
        Expect("reading changed the stream", "a nested read");
    return 0;
}
