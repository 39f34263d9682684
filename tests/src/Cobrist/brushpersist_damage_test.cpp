// Damaged saves of a varied world: its brush database's block cut at every
// length and with single bits flipped, each load either gives a world that
// holds together or is refused with the world as before: its save byte for
// byte, and everything derived from it. The world is put back as a level
// (the cell service's block with the brush database's), so that its Qmx
// brushes have their cells again.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "comtools/apis/ipointer.h"
#include "csg_support.h"
#include "persist_support.h"
#include "quillon/critmsg.h"
#include "varied_world.h"
#include "world_check.h"

namespace {

class BrushPersistDamagedSaveTest : public CSGWorldTest {
protected:
    void SetUp() override {
        CSGWorldTest::SetUp();
        m_pCheck = new cWorldCheck(WR());
        BuildVariedWorld(WR());
        m_Saved = Save();
        m_Level = SaveLevel();
    }
    void TearDown() override {
        delete m_pCheck;
        CSGWorldTest::TearDown();
    }
    static tBytes Save() {
        return BytesWritten([](INxStream* s) { BrushPersistClient()->Save(0, s); });
    }
    // Loads the bytes; false when the brush database refused them (its
    // summary message). A load that is taken may still raise messages while
    // the world derives what it shows (a face without a material). `said`
    // gets every message, first to last.
    static bool Load(const tBytes& bytes, std::string* said = nullptr) {
        cAutoIPtr<INxBufStream> stream(StreamOfBytes(bytes));
        cCritMsgCapture messages;
        BrushPersistClient()->Load(0, stream);
        BrushPersistClient()->PostLoad(0);
        for (size_t i = 0; said != nullptr && i < messages.Count(); ++i)
            *said += (i == 0 ? "" : " | ") + messages.Messages()[i].text;
        for (const sCritMsgRecord& message : messages.Messages())
            if (message.text.find("nothing of it is loaded") != std::string::npos ||
                message.text.find("No readable Cobrist block") != std::string::npos)
                return false;
        return true;
    }
    // Where two saves first differ.
    static size_t FirstDifference(const tBytes& a, const tBytes& b) {
        return static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
    }
    // The varied world alone again, as saved.
    void Restore() {
        PersistManager()->ResetAll();
        cCritMsgCapture messages;
        LoadLevel(m_Level);
        ASSERT_EQ(messages.Count(), 0u);
    }
    // Loads damaged bytes into the world as it stands, whose save is
    // `before`, and checks the outcome: refused, the world's save is still
    // `before`; taken, the world holds together (and, every `destroyEvery`
    // time, can be destroyed whole). Afterwards the world is put back.
    void LoadDamaged(const tBytes& bytes, const std::string& what, const tBytes& before, int destroyEvery) {
        std::string message;
        if (!Load(bytes, &message)) {
            ++m_Refused;
            const tBytes after = Save();
            ASSERT_TRUE(after == before) << what << " (" << message << "): a refused load changed the world's save "
                                         << "from byte " << FirstDifference(after, before);
            ASSERT_EQ(m_pCheck->Check(), "") << what << " (" << message << "): after a refused load";
            return;
        }
        ++m_Taken;
        // Fragments and walls come as they were saved, damage included.
        ASSERT_EQ(m_pCheck->Check(kWCP_AfterDamagedLoad), "") << what;
        if (m_Taken % destroyEvery == 0) {
            ASSERT_EQ(DestroyWholeWorld(WR()), "") << what;
        }
        if (&before == &m_Saved) {
            Restore();
        } else {
            PersistManager()->ResetAll();
        }
    }
    // Single bits of the save flipped at places drawn with a fixed seed,
    // each loaded as LoadDamaged does.
    void FlipBits(int flips, uint32_t seed, const tBytes& before, int destroyEvery) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<size_t> bit(0, m_Saved.size() * 8 - 1);
        for (int flip = 0; flip < flips && !HasFatalFailure(); ++flip) {
            const size_t at = bit(random);
            tBytes flipped = m_Saved;
            flipped[at / 8] ^= static_cast<uint8_t>(1u << (at % 8));
            LoadDamaged(flipped, "bit " + std::to_string(at) + " flipped", before, destroyEvery);
        }
    }

    cWorldCheck* m_pCheck = nullptr;
    tBytes m_Saved;  // the brush database's block
    tBytes m_Level;  // every block of the level
    int m_Taken = 0;
    int m_Refused = 0;
};

TEST_F(BrushPersistDamagedSaveTest, TheVariedWorldHoldsTogetherAndComesBackAsItWasSaved) {
    EXPECT_EQ(m_pCheck->Check(), "");
    EXPECT_GE(AllBrushes(WR()).size(), 24u);
    Restore();
    const tBytes again = Save();
    EXPECT_TRUE(again == m_Saved) << "a save loaded into an empty world saves other bytes from byte "
                                  << FirstDifference(again, m_Saved);
    EXPECT_EQ(m_pCheck->Check(), "") << "after the load into an empty world";
    // The brush database's block alone: the copies' cells do not come with
    // it, so they name none.
    ASSERT_TRUE(Load(m_Saved));
    EXPECT_EQ(m_pCheck->Check(), "") << "after the load into the world itself";
    EXPECT_EQ(DestroyWholeWorld(WR()), "");
    EXPECT_EQ(m_pCheck->Check(), "") << "after the world was destroyed";
}

// Every length through the block's header, the ID lists and the first brush
// records, then lengths spread over the rest with a fixed seed: every length
// of the whole save, or thousands of flips, take minutes under the
// sanitizers.
TEST_F(BrushPersistDamagedSaveTest, ASaveCutAtAnyLengthIsRefusedAndChangesNothing) {
    std::vector<size_t> lengths;
    for (size_t length = 0; length < std::min<size_t>(m_Saved.size(), 512); ++length)
        lengths.push_back(length);
    std::mt19937 random(20261219);
    std::uniform_int_distribution<size_t> anywhere(0, m_Saved.size() - 1);
    for (int i = 0; i < 600; ++i)
        lengths.push_back(anywhere(random));
    lengths.push_back(m_Saved.size() - 1);
    for (const size_t length : lengths) {
        const tBytes cut(m_Saved.begin(), m_Saved.begin() + static_cast<ptrdiff_t>(length));
        LoadDamaged(cut, "cut at " + std::to_string(length), m_Saved, 1);
        if (HasFatalFailure())
            return;
    }
    EXPECT_EQ(m_Taken, 0);
}

// The same cuts with the block's stored length made to fit what is left, so
// that the stream opens the block and the brush database itself meets the
// end of its data: in the ID lists, a brush record, the group or relation
// section. Every one must be refused by the block's own reading.
TEST_F(BrushPersistDamagedSaveTest, ASaveCutInsideItsBlockIsRefusedByItsReadingAndChangesNothing) {
    // The block's header: a 32-byte tag, the major and minor version and the
    // length of what follows.
    constexpr size_t kLengthAt = 40, kHeader = 44;
    std::vector<size_t> lengths;
    for (size_t length = kHeader; length < std::min<size_t>(m_Saved.size(), kHeader + 512); ++length)
        lengths.push_back(length);
    std::mt19937 random(20270102);
    std::uniform_int_distribution<size_t> anywhere(kHeader, m_Saved.size() - 1);
    for (int i = 0; i < 600; ++i)
        lengths.push_back(anywhere(random));
    lengths.push_back(m_Saved.size() - 1);
    for (const size_t length : lengths) {
        tBytes cut(m_Saved.begin(), m_Saved.begin() + static_cast<ptrdiff_t>(length));
        SetBytesInt32(&cut, kLengthAt, static_cast<int32_t>(length - kHeader));
        std::string message;
        ASSERT_FALSE(Load(cut, &message)) << "cut at " << length << " was taken";
        ASSERT_NE(message.find("is damaged: nothing of it is loaded"), std::string::npos)
            << "cut at " << length << " was refused before the block was read: " << message;
        ++m_Refused;
        ASSERT_TRUE(Save() == m_Saved) << "cut at " << length << ": a refused load changed the world's save";
        ASSERT_EQ(m_pCheck->Check(), "") << "cut at " << length << ": after a refused load";
    }
}

// Most flips are loaded into an empty world, where a taken world is cheap to
// check and destroy whole; some into the varied world itself.
TEST_F(BrushPersistDamagedSaveTest, ASaveWithABitFlippedLoadsWholeOrNotAtAll) {
    FlipBits(150, 20261219, m_Saved, 4);
    PersistManager()->ResetAll();
    const tBytes empty = Save();
    FlipBits(700, 1912, empty, 1);
    EXPECT_GT(m_Refused, 0);
    EXPECT_GT(m_Taken, 0);
    RecordProperty("taken", m_Taken);
    RecordProperty("refused", m_Refused);
}

}  // namespace
