// Nested blocks of a memory stream read back: each block opened with the tag
// found where it starts, an int read inside, then its inner blocks, to a
// depth of 16. Reads never reach past the block that holds them.
#include <cstring>

#include "comtools/apis/ipointer.h"
#include "fuzz_support.h"
#include "quillon/critmsg.h"

namespace {

void Walk(INxBufStream* stream, int depth, int32_t room) {
    for (int block = 0; block < 8; ++block) {
        char tag[33] = {};
        const int32_t got = stream->Read(tag, 32);
        if (got > room)
            Expect("a read passed the end of its block", "a nested read");
        stream->Seek(-got, 1);
        sVersionNum version = {0, 0};
        if (got < 32 || FAILED(stream->OpenBlock(tag, &version)))
            return;
        int32_t value = 0;
        NxReadInt32(stream, &value);
        if (depth < 16)
            Walk(stream, depth + 1, room);
        if (FAILED(stream->CloseBlock()))
            Expect("an open block did not close", "a nested read");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cCritMsgCapture messages;
    cAutoIPtr<INxBufStream> stream(StreamOfBytes(tBytes(data, data + size)));
    Walk(stream, 0, static_cast<int32_t>(size));
    if (stream->GetSize() != static_cast<int32_t>(size))
        Expect("reading changed the stream", "a nested read");
    return 0;
}
