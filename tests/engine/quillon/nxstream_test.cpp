/*
 * Checks the memory and file streams: how values are laid out in bytes, how reads, writes and
 * seeks behave at the edges, and how tagged, versioned blocks nest. A block is a 44-byte header,
 * made of a 32-byte tag, two version numbers and a length, followed by its contents. OpenBlock
 * writes a header or looks for one depending on whether the stream is writing or reading, so tests
 * rewind with Seek before reading blocks back. While a block is open, reads end where it ends, and
 * CloseBlock moves on to what follows it. The last fixture runs the same tests on both kinds of
 * stream.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "quillon/critmsg.h"
#include "quillon/iids.h"
#include "quillon/nxstream.h"

namespace {

// Holds the creation reference of a stream and releases it at the end.
template <class T>
struct sStreamRef {
    T* p;
    explicit sStreamRef(T* stream) : p(stream) {}
    // The pointer may be null, since opening a file stream can fail.
    ~sStreamRef() {
        if (p)
            p->Release();
    }
    // A copy would release the same reference a second time.
    sStreamRef(const sStreamRef&) = delete;
    sStreamRef& operator=(const sStreamRef&) = delete;
    T* operator->() const { return p; }
};

// Rewinds first and leaves the stream at its end, so a caller has to seek before reading further.
// The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
std::vector<uint8_t> AllBytes(INxBufStream* stream) {
    std::vector<uint8_t> bytes(static_cast<size_t>(stream->GetSize()));
    EXPECT_EQ(stream->Seek(0, 0), S_OK);
    EXPECT_EQ(stream->Read(bytes.data(), static_cast<int32_t>(bytes.size())), static_cast<int32_t>(bytes.size()));
    return bytes;
}

class MemoryStream : public ::testing::Test {
protected:
    sStreamRef<INxBufStream> m_Stream{CreateEmptyNxBufStream(0, 0x10000)};
};

}  // namespace

TEST_F(MemoryStream, IntegersAndFloatsAreStoredLittleEndian) {
    // Comparing raw bytes fixes the order itself; a round trip alone would pass with any order
    // used both ways. 0x12345678 has four different bytes, so every swap shows.
    struct sCase {
        int32_t value;
        uint8_t bytes[4];
    };
    const sCase cases[] = {
        {0, {0, 0, 0, 0}},
        {1, {1, 0, 0, 0}},
        {-1, {0xff, 0xff, 0xff, 0xff}},
        {0x12345678, {0x78, 0x56, 0x34, 0x12}},
        {static_cast<int32_t>(0x80000000u), {0, 0, 0, 0x80}},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(NxWriteInt32(m_Stream.p, c.value), 1);
    ASSERT_EQ(NxWriteFloat(m_Stream.p, 1.0f), 1);  // 0x3f800000
    const std::vector<uint8_t> bytes = AllBytes(m_Stream.p);
    // Five ints and one float, 4 bytes each, make 24 bytes with nothing in between.
    ASSERT_EQ(bytes.size(), 4 * std::size(cases) + 4);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(0, std::memcmp(&bytes[4 * i], cases[i].bytes, 4)) << "value " << cases[i].value;
    const uint8_t one[4] = {0, 0, 0x80, 0x3f};
    EXPECT_EQ(0, std::memcmp(&bytes[4 * std::size(cases)], one, 4));

    ASSERT_EQ(m_Stream->Seek(0, 0), S_OK);
    for (const sCase& c : cases) {
        // Starts at a value none of the cases uses, so a read that stores nothing cannot pass.
        int32_t value = 7;
        EXPECT_EQ(NxReadInt32(m_Stream.p, &value), 1);
        EXPECT_EQ(value, c.value);
    }
    float f = 0;
    EXPECT_EQ(NxReadFloat(m_Stream.p, &f), 1);
    EXPECT_EQ(f, 1.0f);
}

TEST_F(MemoryStream, ShortReadReportsWhatItGotAndStopsAtTheEnd) {
    const uint8_t three[3] = {1, 2, 3};
    ASSERT_EQ(m_Stream->Write(three, 3), 3);
    ASSERT_EQ(m_Stream->Seek(0, 0), S_OK);
    int32_t value = 99;
    // Three bytes are not enough for an int: the read reports 0 and sets the value to 0 instead of
    // leaving 99 or a partly filled number.
    EXPECT_EQ(NxReadInt32(m_Stream.p, &value), 0);
    EXPECT_EQ(value, 0);

    // From position 1 only the bytes 2 and 3 remain, so a request for 10 returns 2.
    ASSERT_EQ(m_Stream->Seek(1, 0), S_OK);
    uint8_t buffer[10] = {};
    EXPECT_EQ(m_Stream->Read(buffer, 10), 2);
    EXPECT_EQ(buffer[0], 2);
    EXPECT_EQ(buffer[1], 3);
    EXPECT_EQ(buffer[2], 0);
    EXPECT_EQ(m_Stream->Read(buffer, 10), 0);
    // A negative count reads nothing and returns 0, the same answer as at the end.
    EXPECT_EQ(m_Stream->Read(buffer, -4), 0);
}

TEST_F(MemoryStream, GrowsAsWrittenWhateverTheHintAndOverwritesInPlace) {
    // The second argument is only a hint: even the largest one leaves the new stream empty.
    sStreamRef<INxBufStream> hinted(CreateEmptyNxBufStream(0, 0x7fffffff));
    EXPECT_EQ(hinted->GetSize(), 0);
    std::vector<uint8_t> big(100000, 0xab);
    EXPECT_EQ(m_Stream->Write(big.data(), 100000), 100000);
    EXPECT_EQ(m_Stream->GetSize(), 100000);
    // Bytes 10 to 13 lie inside the data, so the write replaces them and the size stays at 100000.
    ASSERT_EQ(m_Stream->Seek(10, 0), S_OK);
    EXPECT_EQ(NxWriteInt32(m_Stream.p, 5), 1);
    EXPECT_EQ(m_Stream->GetSize(), 100000);
    ASSERT_EQ(m_Stream->Seek(10, 0), S_OK);
    int32_t value = 0;
    EXPECT_EQ(NxReadInt32(m_Stream.p, &value), 1);
    EXPECT_EQ(value, 5);
}

TEST_F(MemoryStream, SeekByOriginAndRefusesPositionsOutsideTheData) {
    // Values 0 to 3 at offsets 0, 4, 8 and 12, so the value read tells the position: 16 bytes in
    // all.
    for (int32_t i = 0; i < 4; ++i)
        NxWriteInt32(m_Stream.p, i);
    struct sCase {
        int32_t offset, origin;
        HRESULT result;
        int32_t valueAfter;  // the int read after the seek (from the position before it when refused)
    };
    // Each case starts at position 4 (value 1).
    const sCase cases[] = {
        {8, 0, S_OK, 2},    {4, 1, S_OK, 2},    {-4, 2, S_OK, 3},  {-4, 1, S_OK, 0},
        {-1, 0, E_FAIL, 1}, {17, 0, E_FAIL, 1}, {1, 2, E_FAIL, 1}, {0, 3, E_FAIL, 1},
    };
    for (const sCase& c : cases) {
        ASSERT_EQ(m_Stream->Seek(4, 0), S_OK);
        EXPECT_EQ(m_Stream->Seek(c.offset, c.origin), c.result) << c.offset << "," << c.origin;
        int32_t value = -1;
        EXPECT_EQ(NxReadInt32(m_Stream.p, &value), 1);
        EXPECT_EQ(value, c.valueAfter) << c.offset << "," << c.origin;
    }
}

TEST_F(MemoryStream, AnswersItsInterfacesAndCountsReferences) {
    const IID* known[] = {&IID_IUnknown, &IID_INxStream, &IID_INxBufStream};
    for (const IID* iid : known) {
        void* p = nullptr;
        ASSERT_EQ(m_Stream->QueryInterface(*iid, &p), S_OK);
        EXPECT_NE(p, nullptr);
        // Each successful query adds a reference; releasing it must bring the count back to the
        // holder's one.
        EXPECT_EQ(static_cast<INxBufStream*>(p)->Release(), 1u);
    }
    // Starts non-null so that the null seen afterwards must have been stored by the refused query.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(m_Stream->QueryInterface(IID_IIDManager, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(m_Stream->AddRef(), 2u);
    EXPECT_EQ(m_Stream->Release(), 1u);
}

TEST_F(MemoryStream, NestedBlocksReadBackWithTheirVersions) {
    sVersionNum outer{1, 8};
    sVersionNum inner{3, 4};
    ASSERT_EQ(m_Stream->OpenBlock("Outer", &outer), S_OK);
    NxWriteInt32(m_Stream.p, 11);
    // Opened while the outer block is still open, so the inner header and contents count as
    // contents of the outer block.
    ASSERT_EQ(m_Stream->OpenBlock("Inner", &inner), S_OK);
    NxWriteInt32(m_Stream.p, 22);
    NxWriteInt32(m_Stream.p, 33);
    ASSERT_EQ(m_Stream->CloseBlock(), S_OK);
    NxWriteInt32(m_Stream.p, 44);
    ASSERT_EQ(m_Stream->CloseBlock(), S_OK);
    NxWriteInt32(m_Stream.p, 55);
    // Both blocks are closed already, and closing without an open block is an error.
    EXPECT_EQ(m_Stream->CloseBlock(), E_FAIL);

    // The rewind turns the stream from writing to reading. From here OpenBlock looks for a header
    // and fills in the version, where before it stored the one passed in.
    ASSERT_EQ(m_Stream->Seek(0, 0), S_OK);
    sVersionNum version{0, 0};
    ASSERT_EQ(m_Stream->OpenBlock("Outer", &version), S_OK);
    EXPECT_EQ(version.major, 1u);
    EXPECT_EQ(version.minor, 8u);
    int32_t value = 0;
    NxReadInt32(m_Stream.p, &value);
    EXPECT_EQ(value, 11);
    ASSERT_EQ(m_Stream->OpenBlock("Inner", &version), S_OK);
    EXPECT_EQ(version.major, 3u);
    EXPECT_EQ(version.minor, 4u);
    NxReadInt32(m_Stream.p, &value);
    // 33 is deliberately left unread, to show that closing goes to the end of the block and not
    // just to the current position.
    EXPECT_EQ(value, 22);
    // The rest of the inner block is skipped by closing it.
    ASSERT_EQ(m_Stream->CloseBlock(), S_OK);
    NxReadInt32(m_Stream.p, &value);
    EXPECT_EQ(value, 44);
    // Reads inside a block stop at its end.
    EXPECT_EQ(NxReadInt32(m_Stream.p, &value), 0);
    // 55 directly follows the outer block and becomes readable only once that block is closed.
    ASSERT_EQ(m_Stream->CloseBlock(), S_OK);
    NxReadInt32(m_Stream.p, &value);
    EXPECT_EQ(value, 55);
}

TEST_F(MemoryStream, BlockWithAnotherTagIsLeftUnread) {
    sVersionNum version{1, 2};
    ASSERT_EQ(m_Stream->OpenBlock("Cobrist", &version), S_OK);
    NxWriteInt32(m_Stream.p, 9);
    ASSERT_EQ(m_Stream->CloseBlock(), S_OK);
    ASSERT_EQ(m_Stream->Seek(0, 0), S_OK);
    // A shorter tag, a longer one, one differing in case and an empty one: the whole tag has to
    // match exactly.
    const char* others[] = {"Cobris", "Cobrist2", "cobrist", ""};
    for (const char* tag : others) {
        sVersionNum got{7, 7};
        EXPECT_LT(m_Stream->OpenBlock(tag, &got), 0) << tag;
        // A failed open must leave the caller's version alone. It must also leave the position at
        // the header, or the matching open after the loop could not succeed.
        EXPECT_EQ(got.major, 7u);
    }
    sVersionNum got{0, 0};
    ASSERT_EQ(m_Stream->OpenBlock("Cobrist", &got), S_OK);
    EXPECT_EQ(got.minor, 2u);
}

TEST_F(MemoryStream, TagIsStoredInThirtyTwoPaddedCharacters) {
    sVersionNum version{1, 8};
    ASSERT_EQ(m_Stream->OpenBlock("Cobrist", &version), S_OK);
    NxWriteInt32(m_Stream.p, 1);
    ASSERT_EQ(m_Stream->CloseBlock(), S_OK);
    const std::vector<uint8_t> bytes = AllBytes(m_Stream.p);
    ASSERT_EQ(bytes.size(), 32u + 12u + 4u);
    // The initializer fills the other 25 characters with zeros, so the comparison checks the
    // padding as well as the name.
    char tag[32] = "Cobrist";
    EXPECT_EQ(0, std::memcmp(bytes.data(), tag, 32));
    // Major 1, minor 8 and length 4, each as a little-endian int. The length counts the contents
    // only, not the 44 bytes of header.
    const uint8_t tail[12] = {1, 0, 0, 0, 8, 0, 0, 0, 4, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(bytes.data() + 32, tail, 12));
}

// A stream holding block "A" with one int, whose stored length is then replaced.
class DamagedBlock : public MemoryStream, public ::testing::WithParamInterface<int32_t> {};

TEST_P(DamagedBlock, LengthPastTheDataFailsCleanly) {
    sVersionNum version{1, 0};
    ASSERT_EQ(m_Stream->OpenBlock("A", &version), S_OK);
    NxWriteInt32(m_Stream.p, 5);
    ASSERT_EQ(m_Stream->CloseBlock(), S_OK);
    // The length follows the 32 tag bytes and two 4-byte version numbers, so it is at offset 32 +
    // 4 + 4 = 40.
    ASSERT_EQ(m_Stream->Seek(40, 0), S_OK);
    NxWriteInt32(m_Stream.p, GetParam());
    // Without the rewind the next OpenBlock would not meet the altered header.
    ASSERT_EQ(m_Stream->Seek(0, 0), S_OK);

    cCritMsgCapture capture;
    EXPECT_LT(m_Stream->OpenBlock("A", &version), 0);
    EXPECT_EQ(capture.Count(), 1u);
    // Nothing was taken from the stream.
    char tag[2] = {};
    // The tag's first bytes are still there to read, so the failed open put the position back to
    // the start of the header.
    EXPECT_EQ(m_Stream->Read(tag, 2), 2);
    EXPECT_EQ(tag[0], 'A');
    EXPECT_EQ(tag[1], 0);
}

// The block really holds 4 bytes, so 5 is the smallest length that is too long. Adding 0x7fffffff
// to the 44 header bytes overflows 32 bits, and -44 would put the block's end back at its own
// start.
INSTANTIATE_TEST_SUITE_P(Lengths, DamagedBlock, ::testing::Values(5, 1000, 0x7fffffff, -1, -44));

TEST_F(MemoryStream, InnerBlockLengthIsCheckedAgainstTheOuterBlock) {
    sVersionNum version{1, 0};
    ASSERT_EQ(m_Stream->OpenBlock("Outer", &version), S_OK);
    ASSERT_EQ(m_Stream->OpenBlock("Inner", &version), S_OK);
    NxWriteInt32(m_Stream.p, 1);
    ASSERT_EQ(m_Stream->CloseBlock(), S_OK);
    ASSERT_EQ(m_Stream->CloseBlock(), S_OK);
    NxWriteInt32(m_Stream.p, 2);  // after the outer block
    // The inner length now claims the int after the outer block as well.
    ASSERT_EQ(m_Stream->Seek(44 + 40, 0), S_OK);
    // The inner header starts at 44 and its contents at 88, so the outer block ends at 92 and the
    // last int at 96. A length of 8 ends at 96: inside the stream, but past the outer block, so a
    // check against the stream's size alone would accept it.
    NxWriteInt32(m_Stream.p, 8);
    ASSERT_EQ(m_Stream->Seek(0, 0), S_OK);

    cCritMsgCapture capture;
    ASSERT_EQ(m_Stream->OpenBlock("Outer", &version), S_OK);
    EXPECT_LT(m_Stream->OpenBlock("Inner", &version), 0);
    EXPECT_EQ(capture.Count(), 1u);
    // The outer block is still open after the inner one was refused, and closing it leads to the
    // int at 92.
    ASSERT_EQ(m_Stream->CloseBlock(), S_OK);
    int32_t value = 0;
    NxReadInt32(m_Stream.p, &value);
    EXPECT_EQ(value, 2);
}

TEST_F(MemoryStream, TruncatedHeaderDoesNotOpen) {
    // The 20 bytes begin like a matching tag, but a header needs 44.
    const char partial[20] = "A";
    m_Stream->Write(partial, 20);
    ASSERT_EQ(m_Stream->Seek(0, 0), S_OK);
    sVersionNum version{0, 0};
    EXPECT_LT(m_Stream->OpenBlock("A", &version), 0);
    // The failed open must not count as an open block, or this close would succeed.
    EXPECT_EQ(m_Stream->CloseBlock(), E_FAIL);
    char first = 0;
    EXPECT_EQ(m_Stream->Read(&first, 1), 1);
    EXPECT_EQ(first, 'A');
}

// Once read or sought, a memory stream reads its blocks: a block asked for at
// the end of its data is missing, and nothing is appended. After a write it
// writes a block at its end again.
TEST_F(MemoryStream, ABlockAskedForAtTheEndOfTheReadDataIsMissing) {
    sVersionNum version{1, 8};
    // Even on an empty stream the seek switches it to reading. Without it, OpenBlock would write a
    // header, as it does on a fresh stream in the tests above.
    ASSERT_EQ(m_Stream->Seek(0, 0), S_OK);
    EXPECT_LT(m_Stream->OpenBlock("Cobrist", &version), 0);
    EXPECT_EQ(m_Stream->GetSize(), 0);

    NxWriteInt32(m_Stream.p, 7);
    ASSERT_EQ(m_Stream->Seek(0, 0), S_OK);
    int32_t value = 0;
    ASSERT_EQ(NxReadInt32(m_Stream.p, &value), 1);
    // The int just read was the last data, so the position is at the end and there is no header to
    // find. The size checked below stays at 4.
    EXPECT_LT(m_Stream->OpenBlock("Cobrist", &version), 0);
    EXPECT_EQ(m_Stream->CloseBlock(), E_FAIL);
    EXPECT_EQ(m_Stream->GetSize(), 4);

    // This write, at the end of the data, makes the stream write again, so the OpenBlock after it
    // appends a header.
    NxWriteInt32(m_Stream.p, 8);
    ASSERT_EQ(m_Stream->OpenBlock("Cobrist", &version), S_OK);
    ASSERT_EQ(m_Stream->CloseBlock(), S_OK);
    // Two ints and an empty block, which takes up just its 44-byte header.
    EXPECT_EQ(m_Stream->GetSize(), 8 + 44);
}

namespace {

class FileStream : public ::testing::Test {
protected:
    // The process ID keeps test processes that run at the same time from using the same file.
    void SetUp() override { m_Path = ::testing::TempDir() + "nxstream_test_" + std::to_string(getpid()) + ".sav"; }
    void TearDown() override { std::remove(m_Path.c_str()); }
    cFileSpec Spec() const { return cFileSpec(m_Path.c_str()); }

    std::string m_Path;
};

}  // namespace

TEST_F(FileStream, WrittenBlockReadsBackAfterTheFileIsClosed) {
    {
        // The holder lives in this inner scope so that its release comes before the file is opened
        // for reading below.
        sStreamRef<INxStream> out(CreateNxStreamFromFile(Spec(), "wb"));
        ASSERT_NE(out.p, nullptr);
        sVersionNum version{1, 8};
        ASSERT_EQ(out->OpenBlock("Cobrist", &version), S_OK);
        NxWriteInt32(out.p, 123);
        NxWriteFloat(out.p, -2.5f);
        ASSERT_EQ(out->CloseBlock(), S_OK);
        NxWriteInt32(out.p, 77);
        int32_t value = 0;
        EXPECT_EQ(NxReadInt32(out.p, &value), 0);  // a write-only stream reads nothing
    }
    // All three modes must return the same bytes; leaving out the "b" must not change the data.
    const char* readModes[] = {"rb", "rt", "r"};
    for (const char* mode : readModes) {
        sStreamRef<INxStream> in(CreateNxStreamFromFile(Spec(), mode));
        ASSERT_NE(in.p, nullptr) << mode;
        sVersionNum version{0, 0};
        ASSERT_EQ(in->OpenBlock("Cobrist", &version), S_OK);
        EXPECT_EQ(version.major, 1u);
        EXPECT_EQ(version.minor, 8u);
        int32_t value = 0;
        float f = 0;
        NxReadInt32(in.p, &value);
        NxReadFloat(in.p, &f);
        EXPECT_EQ(value, 123);
        EXPECT_EQ(f, -2.5f);
        ASSERT_EQ(in->CloseBlock(), S_OK);
        NxReadInt32(in.p, &value);
        EXPECT_EQ(value, 77);
        // The refusal shows in the returned byte count of 0.
        EXPECT_EQ(in->Write(&value, 4), 0);  // a read-only stream writes nothing
        void* p = nullptr;
        // A file stream answers for INxStream but not for INxBufStream, the interface the memory
        // streams offer.
        EXPECT_EQ(in->QueryInterface(IID_INxBufStream, &p), E_NOINTERFACE);
        ASSERT_EQ(in->QueryInterface(IID_INxStream, &p), S_OK);
        static_cast<INxStream*>(p)->Release();
    }
}

TEST_F(FileStream, UpdateModeReadsAndWritesTheSameFile) {
    {
        sStreamRef<INxStream> out(CreateNxStreamFromFile(Spec(), "wb"));
        ASSERT_NE(out.p, nullptr);
        NxWriteInt32(out.p, 1);
        NxWriteInt32(out.p, 2);
    }
    sStreamRef<INxStream> both(CreateNxStreamFromFile(Spec(), "r+b"));
    ASSERT_NE(both.p, nullptr);
    int32_t value = 0;
    NxReadInt32(both.p, &value);
    EXPECT_EQ(value, 1);
    // Written straight after a read, with no seek between, so it must land at offset 4 and replace
    // the 2, wherever the stream's own reading ahead has got to.
    NxWriteInt32(both.p, 20);
    // Origin 2 with offset 0 is the end of the file, so the 3 is appended and the file holds 1,
    // 20, 3.
    ASSERT_EQ(both->Seek(0, 2), S_OK);
    NxWriteInt32(both.p, 3);
    ASSERT_EQ(both->Seek(4, 0), S_OK);
    NxReadInt32(both.p, &value);
    EXPECT_EQ(value, 20);
    NxReadInt32(both.p, &value);
    EXPECT_EQ(value, 3);
}

TEST_F(FileStream, UnopenableFilesAndModesGiveNull) {
    { sStreamRef<INxStream> out(CreateNxStreamFromFile(Spec(), "wb")); }
    // The directory does not exist, so the file can be neither opened nor created.
    const std::string missing = ::testing::TempDir() + "no_such_dir_nxstream/file.sav";
    struct sCase {
        std::string path;
        const char* mode;
    };
    // m_Path was created just above, so its cases fail because of the mode and not because the
    // file is missing. The others fail because of the path: a missing directory, an empty name, or
    // a directory in place of a file.
    const sCase cases[] = {
        {missing, "rb"}, {missing, "wb"}, {"", "rb"},     {::testing::TempDir(), "rb"},
        {m_Path, "ab"},  {m_Path, "xb"},  {m_Path, "rq"}, {m_Path, ""},
    };
    for (const sCase& c : cases) {
        INxStream* stream = CreateNxStreamFromFile(cFileSpec(c.path.c_str()), c.mode);
        EXPECT_EQ(stream, nullptr) << c.path << " " << c.mode;
        // Reached only when the expectation has failed; the stream is still released then.
        if (stream)
            stream->Release();
    }
    EXPECT_EQ(CreateNxStreamFromFile(Spec(), nullptr), nullptr);
}

namespace {

// Memory and file streams read values a few bytes at a time out of what they
// hold in memory; these cases cross the pieces a file stream reads at once.
class ReadAndWriteStream : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // The path is set for memory streams too, because TearDown removes it in either case;
        // removing a file that is not there does no harm.
        m_Path = ::testing::TempDir() + "nxstream_window_" + std::to_string(getpid()) + ".sav";
        m_pStream = GetParam() ? CreateNxStreamFromFile(cFileSpec(m_Path.c_str()), "w+b")
                               : static_cast<INxStream*>(CreateEmptyNxBufStream(0, 0));
        // If this fails, GoogleTest skips the test body but still calls TearDown, which is why the
        // pointer is checked there.
        ASSERT_NE(m_pStream, nullptr);
    }
    void TearDown() override {
        if (m_pStream != nullptr)
            m_pStream->Release();
        std::remove(m_Path.c_str());
    }

    std::string m_Path;
    INxStream* m_pStream = nullptr;
};

constexpr int32_t kManyValues = 70001;  // 280 KB

}  // namespace

TEST_P(ReadAndWriteStream, ManyValuesReadBackAndStopAtTheEndOfTheirBlocks) {
    sVersionNum version{1, 8};
    ASSERT_EQ(m_pStream->OpenBlock("Outer", &version), S_OK);
    // The largest value is 70000 * 7 = 490000, well within int32_t.
    for (int32_t i = 0; i < kManyValues; ++i)
        ASSERT_EQ(NxWriteInt32(m_pStream, i * 7), 1);
    ASSERT_EQ(m_pStream->OpenBlock("Inner", &version), S_OK);
    // Three bytes put the following int at an offset that is not a multiple of 4, so values need
    // not line up with the pieces read from a file.
    const uint8_t three[3] = {1, 2, 3};
    ASSERT_EQ(m_pStream->Write(three, 3), 3);
    ASSERT_EQ(m_pStream->CloseBlock(), S_OK);
    NxWriteInt32(m_pStream, 99);
    ASSERT_EQ(m_pStream->CloseBlock(), S_OK);
    NxWriteInt32(m_pStream, 55);

    ASSERT_EQ(m_pStream->Seek(0, 0), S_OK);
    ASSERT_EQ(m_pStream->OpenBlock("Outer", &version), S_OK);
    int32_t value = 0;
    for (int32_t i = 0; i < kManyValues; ++i) {
        ASSERT_EQ(NxReadInt32(m_pStream, &value), 1) << i;
        ASSERT_EQ(value, i * 7) << i;
    }
    ASSERT_EQ(m_pStream->OpenBlock("Inner", &version), S_OK);
    uint8_t four[4] = {0, 0, 0, 0};
    // The bytes of 99 follow directly, but the inner block holds only three, so the read stops
    // there.
    EXPECT_EQ(m_pStream->Read(four, 4), 3);
    EXPECT_EQ(four[2], 3);
    EXPECT_EQ(m_pStream->Read(four, 1), 0);
    ASSERT_EQ(m_pStream->CloseBlock(), S_OK);
    EXPECT_EQ(NxReadInt32(m_pStream, &value), 1);
    EXPECT_EQ(value, 99);
    // The outer block is used up, although 55 is still in the stream behind it.
    EXPECT_EQ(NxReadInt32(m_pStream, &value), 0);
    ASSERT_EQ(m_pStream->CloseBlock(), S_OK);
    EXPECT_EQ(NxReadInt32(m_pStream, &value), 1);
    EXPECT_EQ(value, 55);
    EXPECT_EQ(NxReadInt32(m_pStream, &value), 0);
}

// A write over bytes already read, near the start and beyond the first piece,
// is what the next read of them gives.
TEST_P(ReadAndWriteStream, AWriteOverBytesAlreadyReadIsWhatTheyReadAfterwards) {
    for (int32_t i = 0; i < kManyValues; ++i)
        ASSERT_EQ(NxWriteInt32(m_pStream, i), 1);
    // Each value equals its index and lies at 4 times that index: index 5 is at byte 20, index
    // 69998 at byte 279992.
    for (const int32_t index : {5, kManyValues - 3}) {
        int32_t value = 0;
        ASSERT_EQ(m_pStream->Seek(4 * (index - 1), 0), S_OK);
        // Reading first brings these bytes into memory, so a write that left an old copy there
        // would be noticed below.
        for (const int32_t expected : {index - 1, index, index + 1}) {
            ASSERT_EQ(NxReadInt32(m_pStream, &value), 1);
            EXPECT_EQ(value, expected) << index;
        }
        // The three reads have moved past the value, so the position must go back before it is
        // overwritten.
        ASSERT_EQ(m_pStream->Seek(4 * index, 0), S_OK);
        ASSERT_EQ(NxWriteInt32(m_pStream, -index), 1);
        ASSERT_EQ(m_pStream->Seek(4 * (index - 1), 0), S_OK);
        // The neighbours are read too, to show that the write changed its own 4 bytes and nothing
        // beside them.
        for (const int32_t expected : {index - 1, -index, index + 1}) {
            ASSERT_EQ(NxReadInt32(m_pStream, &value), 1);
            EXPECT_EQ(value, expected) << index;
        }
    }
}

// Bool gives false and true, so each test runs once on a memory stream and once on a file.
INSTANTIATE_TEST_SUITE_P(Kinds, ReadAndWriteStream, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "File" : "Memory"; });
