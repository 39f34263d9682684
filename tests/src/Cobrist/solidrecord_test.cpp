#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "quillon/critmsg.h"
#include "quillon/nxstream.h"
#include "solid_support.h"

namespace {

// A solid brush record with a material, attributes, a pool face and a
// redirect list of two entries (entry 0 empty, entry 1 to face 3 of another
// brush).
class SolidRecordTest : public SolidBrushTest {
protected:
    void SetUp() override {
        SolidBrushTest::SetUp();
        m_pSource = NewSolid();
        m_pOther = NewSolid();
        m_pSource->SetFaceMaterial(2, 21);
        const sBrushMaterialAttribs attribs = {vec2f(0.5f, 0.25f), 1.5f, vec2f(3.0f, 5.0f)};
        m_pSource->SetFaceAttribs(3, &attribs);
        cAutoIPtr<IBrushMaterialManager> manager(m_pSource->GetMaterialManager());
        int pool = -1;
        manager->CreatePool(&pool);
        // Face 5 swaps its own entry for one in the pool before its material is set, so the 55 is
        // stored with the pool.
        manager->DeleteFace(5, 0);
        manager->CreateFaceInPool(5, pool);
        m_pSource->SetFaceMaterial(5, 55);
        m_pSource->SetFaceRedirect(1, m_pOther, 3);
        // The record is taken last, when the source brush has all the parts it should contain.
        m_Record = Record(m_pSource);
    }
    void TearDown() override {
        // The redirect holds a reference to the other brush and is taken off before the fixture
        // destroys them both.
        m_pSource->ClearFaceRedirect(1);
        SolidBrushTest::TearDown();
    }

    static std::vector<char> Record(IEditBrush* brush) {
        INxBufStream* stream = CreateEmptyNxBufStream(0, 0x10000);
        EXPECT_EQ(brush->Write(stream), S_OK);
        std::vector<char> bytes(static_cast<size_t>(stream->GetSize()));
        // Writing leaves the position at the end of the data; without going back to the start
        // there would be nothing to read.
        stream->Seek(0, 0);
        stream->Read(bytes.data(), static_cast<int32_t>(bytes.size()));
        stream->Release();
        return bytes;
    }
    // A brush outside the world with the record read into it; the caller
    // releases it, also when the read failed (*result tells).
    cSolidBrush* ReadRecord(const std::vector<char>& bytes, int32_t version, HRESULT* result = nullptr) {
        INxBufStream* stream = CreateEmptyNxBufStream(0, 0x10000);
        stream->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
        stream->Seek(0, 0);
        // Made directly and not by the world, so that what the tests find in the brush comes from
        // the record.
        auto* brush = new cSolidBrush;
        const HRESULT hr = brush->Read(stream, version);
        stream->Release();
        if (result != nullptr)
            *result = hr;
        return brush;
    }
    // Offsets count from the end because the solid part closes the record; the length of the
    // vertex part before it need not be known.
    static void SetInt(std::vector<char>& bytes, size_t offsetFromEnd, int32_t value) {
        std::memcpy(&bytes[bytes.size() - offsetFromEnd], &value, 4);  // the machine is little-endian
    }

    cSolidBrush* m_pSource = nullptr;
    cSolidBrush* m_pOther = nullptr;
    std::vector<char> m_Record;
};

// The tail of the record: solid type, redirect count, two entries.
constexpr size_t kTypeFromEnd = 4 + 4 + 2 * 8;
// The two redirect entries take the last 16 bytes, so the count begins 20 bytes before the end and
// the type 24.
constexpr size_t kCountFromEnd = 4 + 2 * 8;

TEST_F(SolidRecordTest, RecordRoundTripsThroughAStream) {
    HRESULT hr = E_FAIL;
    cSolidBrush* copy = ReadRecord(m_Record, 8, &hr);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(copy->GetNumFaces(), 6);
    EXPECT_EQ(copy->GetSolidType(), kST_Plain);
    cAutoIPtr<IBrushMaterialManager> manager(copy->GetMaterialManager());
    int material = 0;
    manager->GetMaterial(2, &material);
    EXPECT_EQ(material, 21);
    manager->GetMaterial(5, &material);
    EXPECT_EQ(material, 55);
    sBrushMaterialAttribs attribs{};
    manager->GetAttribs(3, &attribs);
    EXPECT_EQ(attribs.rotation, 1.5f);
    EXPECT_EQ(attribs.scale.y, 5.0f);

    IEditBrush* source = nullptr;
    int face = -1;
    EXPECT_EQ(copy->GetFaceRedirect(0, &source, &face), 0);
    ASSERT_EQ(copy->GetFaceRedirect(1, &source, &face), 1);
    // The copy leads to the same brush object as the original, not to a duplicate: a redirect is
    // recorded as a mark that is looked up among the brushes of the world.
    EXPECT_EQ(source, static_cast<IEditBrush*>(m_pOther));
    EXPECT_EQ(face, 3);
    // Written again, the copy gives the same bytes.
    EXPECT_EQ(Record(copy), m_Record);
    copy->Release();
}

// A record read over a brush that has faces and pools of its own (from the
// start primitive it was made as, or from an earlier state) leaves it with the
// record's faces alone.
TEST_F(SolidRecordTest, ARecordReadOverABrushGivesItTheRecordsFacesAlone) {
    auto* brush = new cSolidBrush;
    cAutoIPtr<IBrushMaterialManager> manager(brush->GetMaterialManager());
    int pool = -1;
    manager->CreatePool(&pool);
    for (int face = 0; face < 10; ++face) {
        manager->CreateFaceInPool(face, pool);
        manager->SetMaterial(face, 7);
    }
    INxBufStream* stream = CreateEmptyNxBufStream(0, 0x10000);
    stream->Write(m_Record.data(), static_cast<int32_t>(m_Record.size()));
    stream->Seek(0, 0);
    EXPECT_EQ(brush->Read(stream, 8), S_OK);
    stream->Release();
    EXPECT_EQ(manager->FaceExists(8), 0);
    EXPECT_EQ(Record(brush), m_Record);
    brush->Release();
}

TEST_F(SolidRecordTest, OlderMinorVersionsReadOnlyTheirParts) {
    struct sCase {
        int32_t version;
        bool materials, redirects;
    };
    const sCase cases[] = {
        {2, false, false}, {3, true, false}, {4, true, false}, {5, true, false}, {6, true, true}, {0xFFFF, true, true},
    };
    for (const sCase& c : cases) {
        HRESULT hr = E_FAIL;
        cSolidBrush* copy = ReadRecord(m_Record, c.version, &hr);
        EXPECT_EQ(hr, S_OK) << c.version;
        cAutoIPtr<IBrushMaterialManager> manager(copy->GetMaterialManager());
        // A brush outside the world made no material entries of its own.
        EXPECT_EQ(manager->FaceExists(2), c.materials ? 1 : 0) << c.version;
        // The type follows from the flags, whether the record stores it or not.
        EXPECT_EQ(copy->GetSolidType(), kST_Plain) << c.version;
        IEditBrush* source = nullptr;
        int face = -1;
        EXPECT_EQ(copy->GetFaceRedirect(1, &source, &face), c.redirects ? 1 : 0) << c.version;
        copy->Release();
    }
}

TEST_F(SolidRecordTest, ARedirectToABrushThatIsGoneReadsAsNone) {
    WR()->DestroyBrush(m_pOther);
    // The source's redirect keeps the destroyed brush alive until TearDown.
    m_Brushes.erase(std::find(m_Brushes.begin(), m_Brushes.end(), m_pOther));
    // Gives back the reference that the fixture's list stood for, since TearDown no longer finds
    // the brush there.
    m_pOther->Release();
    HRESULT hr = E_FAIL;
    cSolidBrush* copy = ReadRecord(m_Record, 8, &hr);
    // A source that cannot be found is no damage: the read succeeds and the entry is simply left
    // empty.
    EXPECT_EQ(hr, S_OK);
    IEditBrush* source = nullptr;
    int face = -1;
    EXPECT_EQ(copy->GetFaceRedirect(1, &source, &face), 0);
    copy->Release();
}

TEST_F(SolidRecordTest, ARecordReadOverAPlainBrushTakesItsMeshesAwayWhenItIsNoLongerPlain) {
    // The record of the brush as a subtraction, read back as an undo does.
    cSolidBrush* brush = NewSolid();
    brush->SetFlag(kBF_Subtraction, 1);
    const std::vector<char> subtraction = Record(brush);
    brush->SetFlag(kBF_Subtraction, 0);
    // The brush is plain and has meshes again here, so the read that follows has something to take
    // away.
    ASSERT_NE(CubeOf(brush, 0).first, -1);

    INxBufStream* stream = CreateEmptyNxBufStream(0, 0x10000);
    stream->Write(subtraction.data(), static_cast<int32_t>(subtraction.size()));
    stream->Seek(0, 0);
    // Read is placed between the notifications that open and close a geometry change, as these are
    // what releases the old meshes and builds new ones for the type the brush then has.
    brush->NotifyChange(kBM_PreGeometry);
    ASSERT_EQ(brush->Read(stream, 8), S_OK);
    brush->NotifyChange(kBM_Geometry);
    stream->Release();
    EXPECT_EQ(brush->GetSolidType(), kST_Subtraction);
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(brush->GetFaceMeshMapping(face), nullptr);
}

TEST_F(SolidRecordTest, ACutShortRecordIsRefused) {
    // Every cut inside the solid part (the vertex part's own checks cover
    // the rest, and are tried here too).
    for (size_t length = 0; length < m_Record.size(); length += 4) {
        // The lengths grow by four bytes from an empty stream and stop before the full record, so
        // the cuts also fall between the type, the count and the two halves of a redirect entry.
        const std::vector<char> cut(m_Record.begin(), m_Record.begin() + static_cast<long>(length));
        cCritMsgCapture capture;
        HRESULT hr = S_OK;
        cSolidBrush* copy = ReadRecord(cut, 8, &hr);
        EXPECT_EQ(hr, E_FAIL) << "length " << length;
        copy->Release();
    }
}

TEST_F(SolidRecordTest, DamagedCountsAndTypesAreRefusedAndLeaveTheRedirectsAlone) {
    struct sCase {
        size_t offsetFromEnd;
        int32_t value;
        const char* message;
    };
    // The huge count asks for more entries than the stream holds and must fail on the missing
    // data; the negative count and the unknown type are refused for their values.
    const sCase cases[] = {
        {kCountFromEnd, 0x7FFFFFFF, "Solid brush record is damaged: the redirect list is cut short"},
        {kCountFromEnd, -1, "Solid brush record is damaged: bad redirect count"},
        {kTypeFromEnd, 9, "Solid brush record is damaged: bad solid type"},
    };
    for (const sCase& c : cases) {
        std::vector<char> damaged = m_Record;
        SetInt(damaged, c.offsetFromEnd, c.value);
        INxBufStream* stream = CreateEmptyNxBufStream(0, 0x10000);
        stream->Write(damaged.data(), static_cast<int32_t>(damaged.size()));
        stream->Seek(0, 0);
        // Read into a brush whose redirect list must survive.
        cSolidBrush* target = NewSolid(kNoEditSpace);
        // Chosen to differ from the record, whose entry 0 is empty and whose entry 1 names face 3.
        // If the damaged record had replaced the list, face 0 would have no redirect any more;
        // finding face 2 proves that the old list stayed.
        target->SetFaceRedirect(0, m_pOther, 2);
        cCritMsgCapture capture;
        EXPECT_EQ(target->Read(stream, 8), E_FAIL) << c.message;
        EXPECT_EQ(capture.CountOf(c.message), 1u) << c.message;
        IEditBrush* source = nullptr;
        int face = -1;
        EXPECT_EQ(target->GetFaceRedirect(0, &source, &face), 1) << c.message;
        EXPECT_EQ(face, 2) << c.message;
        // Gives back the reference to the other brush before the fixture takes the brushes down.
        target->SetFaceRedirect(0, nullptr, 0);
        stream->Release();
    }
}

}  // namespace
