// Streams: raw little-endian bytes with tagged, versioned, nestable blocks.
//
// A block is stored as its 32-byte tag, the major and minor version and the
// length of its contents (each an int32), then the contents. A stream that can
// only read (or only write) reads (or writes) its blocks. A stream that can do
// both reads its blocks once it has been read or sought (a block asked for at
// the end of its data is then missing, and nothing is written); until then,
// and again after a write, it writes a block when it stands at its end and
// reads one otherwise.
// Blocks opened inside a block go the same way as the block around them.
#pragma once

#include <cstdint>

#include "quillon/str.h"
#include "quillon/types.h"

struct sVersionNum {
    unsigned major;
    unsigned minor;
};

// A block tag: 32 characters, NUL-padded.
struct sBlockTag {
    char text[32];
};

struct INxStream : IUnknown {
    // Reads up to `size` bytes; returns how many it got (never past the end,
    // nor past the end of the innermost open block).
    virtual int32_t Read(void* buffer, int32_t size) = 0;
    // Writes `size` bytes; returns how many it wrote.
    virtual int32_t Write(const void* buffer, int32_t size) = 0;
    // Moves to `offset` from the start (origin 0), the current position (1)
    // or the end (2). Seek(0, 0) rewinds. Returns 0, or a negative result.
    virtual HRESULT Seek(int32_t offset, int32_t origin) = 0;
    // Writing: starts a block with the tag and *version. Reading: opens the
    // block at the current position if it carries the tag and stores its
    // version in *version; a block with another tag, or one whose stored
    // length runs past what holds it, is left unread and the result is
    // negative.
    virtual HRESULT OpenBlock(const char* tag, sVersionNum* version) = 0;
    // Ends the innermost open block (writing: stores its length; reading:
    // moves past its end). Negative when no block is open.
    virtual HRESULT CloseBlock() = 0;
};

struct INxBufStream : INxStream {
    // The number of bytes the stream holds.
    virtual int32_t GetSize() = 0;
};

// Opens a stream on a file; mode as for fopen ("rb", "wb", "rt", "r+b"...; text
// and binary modes are the same here). NULL on failure. The last Release closes
// the file.
INxStream* CreateNxStreamFromFile(const cFileSpec& file, const char* mode);
// A memory stream; `flags` are not used and `sizeHint` is a hint, the stream
// grows as it is written.
INxBufStream* CreateEmptyNxBufStream(int flags, int32_t sizeHint);

// Little-endian helpers for the stored integers and floats: each answers 1
// when the whole value went through, else 0 (a short read leaves *value 0).
int NxWriteInt32(INxStream* stream, int32_t value);
int NxReadInt32(INxStream* stream, int32_t* value);
int NxWriteFloat(INxStream* stream, float value);
int NxReadFloat(INxStream* stream, float* value);
// The same for `count` values at once, stored one after the other, in a few
// large writes; 1 when all of them went through, else 0.
int NxWriteInt32s(INxStream* stream, const int32_t* values, int32_t count);
int NxWriteFloats(INxStream* stream, const float* values, int32_t count);
