// Box brushes: geometry derived from the frame, the frame operations and the
// notification pairs they send, and the box record.
#include <cmath>
#include <functional>

#include "Cobrist/BBrushConv.h"
#include "Cobrist/ivbrush.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/vecinl.h"
#include "geomtest.h"
#include "quillon/critmsg.h"

namespace {

using cRecordingBox = cRecordingBrush<cEditBoxBrush>;

// Every test gets a new box, so its recorded bits start without those of another test.
class BoxBrushTest : public ::testing::Test {
protected:
    cBrushPtr<cRecordingBox> m_Box{new cRecordingBox};
};

TEST_F(BoxBrushTest, NewBoxCornersRadiusAndCentres) {
    cDynClassArray<vec3f> corners;
    EXPECT_EQ(m_Box->GetVertices(corners), S_OK);
    ASSERT_EQ(corners.Size(), 8u);
    // Corners 0 to 3 go round the face at z = 0.5 and corners 4 to 7 repeat that round at z =
    // -0.5, so corner k + 4 lies straight below corner k.
    const float expected[8][3] = {{0.5f, 0.5f, 0.5f},    {0.5f, -0.5f, 0.5f}, {-0.5f, -0.5f, 0.5f},
                                  {-0.5f, 0.5f, 0.5f},   {0.5f, 0.5f, -0.5f}, {0.5f, -0.5f, -0.5f},
                                  {-0.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}};
    for (int k = 0; k < 8; ++k)
        ExpectVecExact(corners[k], expected[k][0], expected[k][1], expected[k][2]);
    // The radius is half the space diagonal: edges of 1 give sqrt(1 + 1 + 1) / 2, about 0.866.
    EXPECT_FLOAT_EQ(m_Box->GetRadius(), std::sqrt(3.0f) / 2.0f);

    cDynClassArray<vec3f> centres;
    m_Box->GetFaceCenters(centres);
    ASSERT_EQ(centres.Size(), 6u);
    // The faces come in the order +z, -z, +x, -y, -x, +y. Each centre is the mean of its four
    // corners; the +x face, for example, has corners 0, 1, 4 and 5.
    const float faces[6][3] = {{0, 0, 0.5f}, {0, 0, -0.5f}, {0.5f, 0, 0}, {0, -0.5f, 0}, {-0.5f, 0, 0}, {0, 0.5f, 0}};
    for (int i = 0; i < 6; ++i)
        ExpectVecExact(centres[i], faces[i][0], faces[i][1], faces[i][2]);

    cDynClassArray<vec3f> midpoints;
    m_Box->GetEdgeMidpoints(midpoints);
    ASSERT_EQ(midpoints.Size(), 12u);
    // The samples take one edge from the upper ring, one from the lower ring and one upright edge.
    // Corners 0 and 1 differ only in y, 0.5 and -0.5, so their midpoint has y = 0.
    ExpectVecExact(midpoints[0], 0.5f, 0, 0.5f);    // corners 0 and 1
    ExpectVecExact(midpoints[7], 0, 0.5f, -0.5f);   // corners 7 and 4
    ExpectVecExact(midpoints[11], -0.5f, 0.5f, 0);  // corners 3 and 7
    // The queries above only read the box, so none of them may have sent a notification.
    EXPECT_TRUE(m_Box->m_Bits.empty());
}

TEST_F(BoxBrushTest, CornersFollowTheFrame) {
    m_Box->SetPosition(vec3f(10, 0, 0));
    m_Box->SetOrientation(QuarterTurnZ());
    m_Box->SetScale(vec3f(2, 4, 6));
    cDynClassArray<vec3f> corners;
    m_Box->GetVertices(corners);
    // A = (0, 1, 0), B = (-2, 0, 0), C = (0, 0, 3).
    ExpectVecExact(corners[0], 8, 1, 3);
    // A, B and C are the rows of the orientation times half the scale: row 1 is (-1, 0, 0), and 4
    // / 2 makes it (-2, 0, 0). Corner 0 is the position plus all three, x = 10 - 2 = 8; corner 6
    // is the position minus all three, x = 10 + 2 = 12.
    ExpectVecExact(corners[6], 12, -1, -3);
    // The squared edges add up to 4 + 16 + 36 = 56; position and rotation have no part in the
    // radius.
    EXPECT_FLOAT_EQ(m_Box->GetRadius(), std::sqrt(56.0f) / 2.0f);
    ExpectVecExact(m_Box->GetCenter(), 10, 0, 0);
}

// Each operation sends exactly the pairs of the setters it goes through.
TEST_F(BoxBrushTest, OperationsSendTheirNotificationPairs) {
    struct sCase {
        const char* name;
        std::function<HRESULT(cEditBoxBrush&)> op;
        std::vector<int32_t> bits;
    };
    const vec3f pivot(1, 2, 3);
    // A setter sends its pair without comparing values, so setting the same position still counts
    // once. Rotate, RotateAxis and Scale each change the position as well as the orientation or
    // scale and therefore send two pairs. A zero scale is accepted like any other.
    const std::vector<sCase> cases = {
        {"SetPosition", [](cEditBoxBrush& b) { return b.SetPosition(vec3f(1, 0, 0)); }, GeometryPairs(1)},
        {"SetPosition same value", [](cEditBoxBrush& b) { return b.SetPosition(b.GetPosition()); }, GeometryPairs(1)},
        {"SetOrientation", [](cEditBoxBrush& b) { return b.SetOrientation(QuarterTurnZ()); }, GeometryPairs(1)},
        {"SetScale zero", [](cEditBoxBrush& b) { return b.SetScale(vec3f(0, 0, 0)); }, GeometryPairs(1)},
        {"Translate", [](cEditBoxBrush& b) { return b.Translate(vec3f(1, 1, 1)); }, GeometryPairs(1)},
        {"Rotate", [&](cEditBoxBrush& b) { return b.Rotate(QuarterTurnZ(), pivot); }, GeometryPairs(2)},
        {"RotateAxis", [&](cEditBoxBrush& b) { return b.RotateAxis(vec3f(0, 0, 1), 0.5f, pivot); }, GeometryPairs(2)},
        {"Scale", [&](cEditBoxBrush& b) { return b.Scale(vec3f(2, 2, 2), pivot, 0); }, GeometryPairs(2)},
    };
    for (const sCase& c : cases) {
        // A new box for each case keeps the bits of one operation out of the next comparison.
        cBrushPtr<cRecordingBox> box(new cRecordingBox);
        EXPECT_EQ(c.op(*box.Get()), S_OK) << c.name;
        EXPECT_EQ(box->m_Bits, c.bits) << c.name;
    }
}

TEST_F(BoxBrushTest, ScaleInWorldAxesIsRefused) {
    m_Box->SetScale(vec3f(1, 2, 3));
    // SetScale above has recorded its own pair, which must go before the refused call can be shown
    // to send nothing.
    m_Box->m_Bits.clear();
    // The last argument, 1, selects the world axes. The refusal is S_FALSE, not an error, and
    // neither scale nor position is touched.
    EXPECT_EQ(m_Box->Scale(vec3f(2, 2, 2), vec3f(1, 0, 0), 1), S_FALSE);
    EXPECT_TRUE(m_Box->m_Bits.empty());
    ExpectVecExact(m_Box->GetScale(), 1, 2, 3);
    ExpectVecExact(m_Box->GetPosition(), 0, 0, 0);
}

TEST_F(BoxBrushTest, ScaleAboutAPivot) {
    EXPECT_EQ(m_Box->Scale(vec3f(2, 2, 2), vec3f(1, 0, 0), 0), S_OK);
    // The offset from the pivot is scaled too: it is 0 - 1 = -1, doubled to -2, and 1 - 2 puts the
    // position at x = -1.
    ExpectVecExact(m_Box->GetPosition(), -1, 0, 0);
    ExpectVecExact(m_Box->GetScale(), 2, 2, 2);
}

TEST_F(BoxBrushTest, RotateAboutAPivot) {
    m_Box->SetPosition(vec3f(1, 0, 0));
    m_Box->Rotate(QuarterTurnZ(), vec3f(0, 0, 0));
    // The position turns about the pivot together with the box: (1, 0, 0) goes to (0, 1, 0), just
    // as row 0 of the orientation does.
    ExpectVecExact(m_Box->GetPosition(), 0, 1, 0);
    ExpectVecExact(m_Box->GetOrientation().Row(0), 0, 1, 0);
    ExpectVecExact(m_Box->GetOrientation().Row(1), -1, 0, 0);

    // With the pivot at the position the position stays, but its pair is
    // still sent.
    m_Box->m_Bits.clear();
    m_Box->Rotate(QuarterTurnZ(), m_Box->GetPosition());
    ExpectVecExact(m_Box->GetPosition(), 0, 1, 0);
    EXPECT_EQ(m_Box->m_Bits, GeometryPairs(2));
}

TEST_F(BoxBrushTest, RotateAxisStoresTheOrientationThroughItsAngles) {
    const vec3f axis = Norm(vec3f(1, 2, 3));
    m_Box->SetOrientation(QuarterTurnZ());
    m_Box->RotateAxis(axis, 0.7f, vec3f(0, 0, 0));
    mat3f product;
    // The new rotation is the left factor and the old orientation the right one; swapping them
    // would give another matrix for this tilted axis.
    Mult(mat3f(axis, 0.7f), QuarterTurnZ(), &product);
    // The stored orientation is the product turned into angles and back. That trip can change the
    // last bits, so the box must equal this matrix exactly but the plain product only within 1e-5.
    const mat3f expected{ang3f(product)};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(m_Box->GetOrientation().el[i], expected.el[i]) << i;
        EXPECT_NEAR(m_Box->GetOrientation().el[i], product.el[i], 1e-5f) << i;
    }
}

TEST_F(BoxBrushTest, CopyFromCopiesFlagsAndFrame) {
    cBrushPtr<cEditBoxBrush> source(new cEditBoxBrush);
    source->SetFlag(kBF_Grouped, 1);
    source->SetPosition(vec3f(1, 2, 3));
    source->SetOrientation(QuarterTurnZ());
    source->SetScale(vec3f(4, 5, 6));
    EXPECT_EQ(m_Box->CopyFrom(source.Get()), S_OK);
    // CopyFrom goes through the setters in a fixed order, the flag pair first and then one
    // geometry pair each for position, orientation and scale. Listeners therefore see four
    // separate changes, not one.
    std::vector<int32_t> expected = {kBM_PreFlag, kBM_Flag};
    const std::vector<int32_t> geometry = GeometryPairs(3);
    expected.insert(expected.end(), geometry.begin(), geometry.end());
    EXPECT_EQ(m_Box->m_Bits, expected);
    EXPECT_EQ(m_Box->GetFlags(), kBF_Grouped);
    ExpectVecExact(m_Box->GetPosition(), 1, 2, 3);
    ExpectVecExact(m_Box->GetOrientation().Row(1), -1, 0, 0);
    ExpectVecExact(m_Box->GetScale(), 4, 5, 6);
}

TEST_F(BoxBrushTest, ConvertIsNotImplemented) {
    // The capture has to exist before the call, since Convert reports through a critical message
    // as well as through E_FAIL.
    cCritMsgCapture capture;
    EXPECT_EQ(m_Box->Convert(0), E_FAIL);
    EXPECT_EQ(capture.CountOf("cEditBasicBrush::Convert() not implemented"), 1u);
}

TEST_F(BoxBrushTest, AnswersTheBasicBrushInterface) {
    IEditBrush* brush = m_Box.Get();
    cAutoIPtr<IEditBasicBrush> basic(QueryInterfacePtr<IEditBasicBrush>(brush, IID_IEditBasicBrush));
    EXPECT_TRUE(basic != nullptr);
    cAutoIPtr<IUnknown> unknown(QueryInterfacePtr(basic, IID_IUnknown));
    // COM identity: asking for IUnknown through any interface of an object must give the same
    // pointer, which is what makes two interface pointers comparable.
    EXPECT_EQ(unknown.Get(), static_cast<IUnknown*>(brush));
    cAutoIPtr<IEditVertexBrush> vertex(QueryInterfacePtr<IEditVertexBrush>(brush, IID_IEditVertexBrush));
    // A box derives its corners from the frame and does not offer the vertex interface, so callers
    // must be ready for a null result.
    EXPECT_TRUE(vertex == nullptr);
}

class BoxRecordTest : public BoxBrushTest {
protected:
    // Values such as 3.1 and 0.3 have no exact binary form, so any rounding on the way through the
    // record would show; the negative scale must survive as well. Afterwards the stream stands at
    // its end, and a test that reads from it has to seek back first.
    void SetUp() override {
        m_Box->SetFlags(kBF_Grouped);
        m_Box->SetName("crate");
        m_Box->SetPosition(vec3f(1.25f, -2.5f, 3.1f));
        m_Box->SetOrientation(mat3f(Norm(vec3f(1, 1, 0)), Norm(vec3f(-1, 1, 0)), vec3f(0, 0, 1)));
        m_Box->SetScale(vec3f(0.3f, 7, -1));
        m_Box->Write(m_Stream);
    }
    void TearDown() override { m_Stream->Release(); }

    INxBufStream* m_Stream = CreateEmptyNxBufStream(0, 0x10000);
};

TEST_F(BoxRecordTest, RoundTripsBitForBitAndSendsNothing) {
    const std::vector<uint8_t> written = StreamBytes(m_Stream);
    m_Stream->Seek(0, 0);
    cBrushPtr<cRecordingBox> copy(new cRecordingBox);
    EXPECT_EQ(copy->Read(m_Stream, 0xFFFF), S_OK);
    EXPECT_TRUE(copy->m_Bits.empty());
    // Compares the bytes and not the float values, because == would take 0 and -0 for equal.
    EXPECT_EQ(std::memcmp(&copy->GetPosition(), &m_Box->GetPosition(), sizeof(sVec3f)), 0);
    EXPECT_EQ(std::memcmp(&copy->GetOrientation(), &m_Box->GetOrientation(), sizeof(sMat3f)), 0);
    EXPECT_EQ(std::memcmp(&copy->GetScale(), &m_Box->GetScale(), sizeof(sVec3f)), 0);
    EXPECT_STREQ(copy->GetName(), "crate");

    INxBufStream* again = CreateEmptyNxBufStream(0, 0x10000);
    copy->Write(again);
    // Writing the copy again also covers what is not compared above, such as the flags.
    EXPECT_EQ(StreamBytes(again), written);
    again->Release();
}

TEST_F(BoxRecordTest, CutShortRecordLeavesTheFrame) {
    std::vector<uint8_t> bytes = StreamBytes(m_Stream);
    // Four bytes less is one 32-bit value missing at the very end, so everything before it can
    // still be read.
    bytes.resize(bytes.size() - 4);
    INxBufStream* cut = CreateEmptyNxBufStream(0, 0x10000);
    cut->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    cut->Seek(0, 0);
    cBrushPtr<cRecordingBox> target(new cRecordingBox);
    cCritMsgCapture capture;
    EXPECT_EQ(target->Read(cut, 0xFFFF), E_FAIL);
    EXPECT_EQ(capture.Count(), 1u);
    // The written position and scale differ from those of a new box, so finding the defaults here
    // proves that no part of the frame is stored before all of it has been read.
    ExpectVecExact(target->GetPosition(), 0, 0, 0);
    ExpectVecExact(target->GetScale(), 1, 1, 1);
    cut->Release();
}

}  // namespace
