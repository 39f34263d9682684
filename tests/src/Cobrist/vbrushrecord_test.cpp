// The vertex-brush record: bit-for-bit round trips, and damaged records that
// are refused without touching the brush.
#include <cstring>

#include "Cobrist/FBrushConv.h"
#include "geomtest.h"
#include "quillon/critmsg.h"

namespace {

using cRecordingFaceBrush = cRecordingBrush<cEditFaceBrush>;

// Offsets in the record of a start box with an empty name: the base record
// is five int32, then the vertex count.
constexpr size_t kVertexCountAt = 20;
// With 8 vertices of 12 bytes, 12 edges of two int32 and a count before each list, this gives 120
// for the edge count, 220 for the face count and 228 for the first loop index.
constexpr size_t kEdgeCountAt = kVertexCountAt + 4 + 8 * 12;
constexpr size_t kFaceCountAt = kEdgeCountAt + 4 + 12 * 8;
constexpr size_t kFirstLoopIndexAt = kFaceCountAt + 4 + 4;

class VertexRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Uneven numbers and a set flag fill the record with values that would show a rounding or
        // a field left at its default.
        m_Brush->Translate(vec3f(0.1f, 0.2f, 0.3f));
        m_Brush->RotateAxis(Norm(vec3f(1, 1, 1)), 0.4f, vec3f(0, 0, 0));
        m_Brush->SetFlags(kBF_Grouped);
        m_Written = Record(m_Brush.Get());
    }

    static std::vector<uint8_t> Record(cEditVertexBrush* brush) {
        INxBufStream* stream = CreateEmptyNxBufStream(0, 0x10000);
        brush->Write(stream);
        std::vector<uint8_t> bytes = StreamBytes(stream);
        stream->Release();
        return bytes;
    }

    // Reads the bytes into a fresh brush; the result of Read.
    HRESULT ReadInto(cEditVertexBrush* brush, const std::vector<uint8_t>& bytes) {
        INxBufStream* stream = CreateEmptyNxBufStream(0, 0x10000);
        // An empty vector may hand out a null pointer, so nothing is written for it and Read meets
        // an empty stream.
        if (!bytes.empty())
            stream->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
        stream->Seek(0, 0);
        const HRESULT hr = brush->Read(stream, 0xFFFF);
        stream->Release();
        return hr;
    }

    static void Poke(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
        std::memcpy(&bytes[at], &value, sizeof(value));  // this machine is little-endian like the record
    }

    // Declared before the brush, so the configuration is there when the brush is constructed and
    // outlives it.
    cConfigAppEnv m_Env;
    cBrushPtr<cEditFaceBrush> m_Brush{new cEditFaceBrush};
    std::vector<uint8_t> m_Written;
};

TEST_F(VertexRecordTest, RoundTripsBitForBitWithoutNotifications) {
    // 224 bytes up to the first face, 6 faces of 36 (loop count, four indices, plane) and 16
    // floats at the end: 504 bytes.
    ASSERT_EQ(m_Written.size(), kFaceCountAt + 4 + 6 * (4 + 16 + 16) + 4 * (9 + 3 + 3 + 1));
    cBrushPtr<cRecordingFaceBrush> copy(new cRecordingFaceBrush);
    EXPECT_EQ(ReadInto(copy.Get(), m_Written), S_OK);
    EXPECT_TRUE(copy->m_Bits.empty());
    EXPECT_EQ(Record(copy.Get()), m_Written);
    EXPECT_EQ(copy->GetFlags(), kBF_Grouped);
    // Bytes are compared, as == would take 0 and -0 for equal.
    EXPECT_EQ(std::memcmp(&copy->GetCenter(), &m_Brush->GetCenter(), sizeof(sVec3f)), 0);
    EXPECT_EQ(copy->GetRadius(), m_Brush->GetRadius());
}

// Read takes the stored planes, edges and frame as they are: nothing is
// recalculated until the next geometry change.
TEST_F(VertexRecordTest, ReadKeepsTheStoredDerivedValues) {
    std::vector<uint8_t> bytes = m_Written;
    ASSERT_GE(bytes.size(), 4u);
    const float oddRadius = 42.0f;
    // The radius is the last float of the record.
    std::memcpy(&bytes[bytes.size() - 4], &oddRadius, sizeof(oddRadius));
    cBrushPtr<cEditFaceBrush> copy(new cEditFaceBrush);
    ASSERT_EQ(ReadInto(copy.Get(), bytes), S_OK);
    EXPECT_EQ(copy->GetRadius(), 42.0f);
    // A move by nothing still counts as a geometry change, so the radius is measured from the
    // vertices again and 42 is gone.
    copy->Translate(vec3f(0, 0, 0));
    EXPECT_EQ(copy->GetRadius(), m_Brush->GetRadius());
}

TEST_F(VertexRecordTest, EveryCutShortRecordIsRefused) {
    // Starts where the base record is complete, so each cut, from 20 to 503 bytes, falls in the
    // vertex-brush part.
    for (size_t length = kVertexCountAt; length < m_Written.size(); ++length) {
        cBrushPtr<cRecordingFaceBrush> target(new cRecordingFaceBrush);
        // Two faces, against six in the record and in a start box, show whether a refused read
        // changed or reset the face list.
        target->SetNumFaces(2);
        const std::vector<uint8_t> bytes(m_Written.begin(), m_Written.begin() + static_cast<long>(length));
        cCritMsgCapture capture;
        EXPECT_EQ(ReadInto(target.Get(), bytes), E_FAIL) << length;
        EXPECT_EQ(capture.CountOf("Vertex brush record is damaged or cut short"), 1u) << length;
        EXPECT_EQ(target->GetNumVertices(), 8) << length;
        EXPECT_EQ(target->GetNumFaces(), 2) << length;
        ExpectVecExact(target->GetVertex(0), -1, -1, 1);
    }
}

TEST_F(VertexRecordTest, DamagedCountsAndIndicesAreRefused) {
    struct sCase {
        const char* name;
        size_t at;
        int32_t value;
    };
    // The valid indices are 0 to 7, so 8 is the first bad one. The huge counts times their entry
    // size do not fit in 32 bits, as with 0x7FFFFFFF vertices of 12 bytes, so a size check in
    // 32-bit arithmetic could let them pass.
    const sCase cases[] = {
        {"negative vertex count", kVertexCountAt, -1},  {"huge vertex count", kVertexCountAt, 0x7FFFFFFF},
        {"negative edge count", kEdgeCountAt, -5},      {"edge index past the vertices", kEdgeCountAt + 4, 8},
        {"huge face count", kFaceCountAt, 0x40000000},  {"huge loop count", kFaceCountAt + 4, 0x7FFFFFF0},
        {"negative loop index", kFirstLoopIndexAt, -1}, {"loop index past the vertices", kFirstLoopIndexAt, 8},
    };
    for (const sCase& c : cases) {
        std::vector<uint8_t> bytes = m_Written;
        Poke(bytes, c.at, c.value);
        cBrushPtr<cEditFaceBrush> target(new cEditFaceBrush);
        cCritMsgCapture capture;
        EXPECT_EQ(ReadInto(target.Get(), bytes), E_FAIL) << c.name;
        EXPECT_EQ(capture.Count(), 1u) << c.name;
        EXPECT_EQ(target->GetNumVertices(), 8) << c.name;
        EXPECT_EQ(target->GetNumFaces(), 6) << c.name;
        EXPECT_EQ(target->GetNumEdges(), 12) << c.name;
    }
}

}  // namespace
