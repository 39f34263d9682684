// Loads of records that contradict the brushes around them: a value that is
// only a cache of others (the solid type, CSG-pending, a vertex brush's face
// planes, centre and radius) is derived from them;
// a fragment or wall of no brush, a face showing a face its source lacks, a
// restriction to a fragment, a group that would put a member beyond the
// world with its next move refuse the block. Either way the world that
// results holds together and its brushes move without a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Cobrist/Brush.h"
#include "Cobrist/BrushSolid.h"
#include "Cobrist/ibrushgrp.h"
#include "Cobrist/ibrushrel.h"
#include "comtools/apis/ipointer.h"
#include "csg_support.h"
#include "persist_support.h"
#include "quillon/critmsg.h"
#include "quillon/nxstream.h"
#include "world_check.h"

namespace {

// Offsets in a brush record: its flags after ID, edit space and group; from
// its end, a solid brush's type before its redirect count, and its last
// redirect's face.
constexpr size_t kFlagsAt = 12;
constexpr size_t kTypeFromEnd = 8;
constexpr size_t kLastRedirectFaceFromEnd = 4;
// From the end of a group's record: its reference scale, and its last
// member's offset (before that member's orientation and scale).
constexpr size_t kReferenceScaleFromEnd = 12;
constexpr size_t kLastMemberOffsetFromEnd = 12 + 12 + 36 + 12;

int32_t BitsOf(float value) {
    int32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

class BrushPersistContradictionTest : public CSGWorldTest {
protected:
    void SetUp() override {
        CSGWorldTest::SetUp();
        m_pCut = Box(vec3f(0, 0, 0), vec3f(2, 2, 2));
        IEditBrush* subtraction = Box(vec3f(1, 0, 0), vec3f(1, 1, 1));
        subtraction->SetFlag(kBF_Subtraction, 1);
        m_pHollow = Box(vec3f(10, 0, 0), vec3f(2, 2, 2));
        m_pHollow->SetFlag(kBF_Hollow, 1);
        m_pLone = Box(vec3f(30, 0, 0), vec3f(2, 2, 2));
        m_pTarget = Box(vec3f(20, 0, 0), vec3f(2, 2, 2));
        m_pRestricted = Box(vec3f(20, 0, 0), vec3f(1, 1, 1));
        m_pRestricted->SetFlag(kBF_Subtraction, 1);
        m_pRel->ToggleRelation(m_pRestricted, m_pTarget);
        cAutoIPtr<IBrushSet> members(WR()->CreateBrushSet());
        members->AddBrush(Box(vec3f(40, 0, 0), vec3f(2, 2, 2)));
        members->AddBrush(Box(vec3f(50, 0, 0), vec3f(2, 2, 2)));
        m_pGroup = Hold(WR()->CreateGroup(0));
        m_pGroup->AddBrushes(members);
        ASSERT_EQ(CheckWorld(WR()), "");
        m_Saved = BytesWritten([](INxStream* s) { BrushPersistClient()->Save(0, s); });
    }
    IEditBrush* Fragment() { return Related(kBrushRel_SourceResult, m_pCut)->AccessBrush(0); }
    IEditBrush* GroupBrush() { return Hold(QueryInterfacePtr<IEditBrush>(m_pGroup, IID_IEditBrush)); }
    IEditBrush* Wall() { return Related(kBrushRel_HollowResult, m_pHollow)->AccessBrush(0); }
    // Where the brush's record begins in the save, and how long it is.
    size_t RecordAt(IEditBrush* brush, size_t* size) const {
        const tBytes record = BytesWritten([&](INxStream* s) { brush->Write(s); });
        *size = record.size();
        const auto at = std::search(m_Saved.begin(), m_Saved.end(), record.begin(), record.end());
        EXPECT_NE(at, m_Saved.end());
        return static_cast<size_t>(at - m_Saved.begin());
    }
    // The save with one value of the brush's record set: `offset` from its
    // start, or from its end when `fromEnd`.
    tBytes Patched(IEditBrush* brush, size_t offset, bool fromEnd, int32_t value) const {
        size_t size = 0;
        const size_t at = RecordAt(brush, &size);
        tBytes bytes = m_Saved;
        SetBytesInt32(&bytes, fromEnd ? at + size - offset : at + offset, value);
        return bytes;
    }
    // The save with the last of the floats `run`, met in that order in the
    // brush's record, set to `value`.
    tBytes WithLastOfRun(IEditBrush* brush, const std::vector<float>& run, float value) const {
        const tBytes pattern = BytesWritten([&](INxStream* s) {
            for (float f : run)
                NxWriteInt32(s, BitsOf(f));
        });
        size_t size = 0;
        const size_t at = RecordAt(brush, &size);
        const auto begin = m_Saved.begin() + static_cast<std::ptrdiff_t>(at);
        const auto found =
            std::search(begin, begin + static_cast<std::ptrdiff_t>(size), pattern.begin(), pattern.end());
        EXPECT_NE(found, begin + static_cast<std::ptrdiff_t>(size));
        tBytes bytes = m_Saved;
        SetBytesInt32(&bytes, static_cast<size_t>(found - m_Saved.begin()) + pattern.size() - 4, BitsOf(value));
        return bytes;
    }
    tBytes WithFlags(IEditBrush* brush, int32_t flags) const { return Patched(brush, kFlagsAt, false, flags); }
    // The save with the restricted subtraction restricted to `brush` in place
    // of its target (the mirror entry left as it is).
    tBytes RestrictionTo(IEditBrush* brush) const {
        const tBytes entry = BytesWritten([&](INxStream* s) {
            NxWriteInt32(s, kBrushRel_AppliesTo);
            NxWriteInt32(s, m_pTarget->GetID());
        });
        tBytes bytes = m_Saved;
        const auto at = std::search(bytes.begin(), bytes.end(), entry.begin(), entry.end());
        EXPECT_NE(at, bytes.end());
        SetBytesInt32(&bytes, static_cast<size_t>(at - bytes.begin()) + 4, brush->GetID());
        return bytes;
    }
    // Loads the bytes into an empty world; every message raised.
    static std::vector<std::string> LoadIntoEmptyWorld(const tBytes& bytes) {
        PersistManager()->ResetAll();
        cAutoIPtr<INxBufStream> stream(StreamOfBytes(bytes));
        cCritMsgCapture messages;
        BrushPersistClient()->Load(0, stream);
        BrushPersistClient()->PostLoad(0);
        std::vector<std::string> said;
        for (const sCritMsgRecord& message : messages.Messages())
            said.push_back(message.text);
        return said;
    }
    // Every brush the user made, moved: the messages the moves raised.
    std::vector<std::string> MoveEveryBrush() {
        std::vector<IEditBrush*> whole;
        for (IEditBrush* brush : AllBrushes(WR()))
            if (!HasFlag(brush, kBF_SubResult | kBF_HollowResult))
                whole.push_back(brush);
        cCritMsgCapture messages;
        for (IEditBrush* brush : whole)
            brush->Translate(vec3f(0.75f, -0.5f, 0.25f));
        std::vector<std::string> said;
        for (const sCritMsgRecord& message : messages.Messages())
            said.push_back(message.text);
        return said;
    }

    IEditBrush* m_pCut = nullptr;
    IEditBrush* m_pHollow = nullptr;
    IEditBrush* m_pLone = nullptr;  // in no relation
    IEditBrush* m_pTarget = nullptr;
    IEditBrush* m_pRestricted = nullptr;
    IBrushGroup* m_pGroup = nullptr;
    tBytes m_Saved;
};

std::string Joined(const std::vector<std::string>& said) {
    std::string text;
    for (const std::string& line : said)
        text += line + " | ";
    return text;
}

TEST_F(BrushPersistContradictionTest, ACachedValueIsDerivedFromWhatItFollows) {
    struct sCase {
        const char* name;
        tBytes damaged;
    };
    const int32_t lone = m_pLone->GetID();
    const sCase cases[] = {
        {"solid type of no flags", Patched(m_pLone, kTypeFromEnd, true, 0)},
        {"solid type of a subtraction", Patched(m_pLone, kTypeFromEnd, true, kST_Subtraction)},
        {"CSG pending", WithFlags(m_pLone, m_pLone->GetFlags() | kBF_CSGChanged)},
        {"a subtraction marked cut", WithFlags(m_pRestricted, m_pRestricted->GetFlags() | kBF_HasSubResults)},
        // The restricted subtraction's face x = 20.5 (normal, distance).
        {"face plane off its vertices", WithLastOfRun(m_pRestricted, {1, 0, 0, 20.5f}, 20.0f)},
    };
    const int32_t target = m_pTarget->GetID();
    for (const sCase& c : cases) {
        EXPECT_EQ(Joined(LoadIntoEmptyWorld(c.damaged)), "") << c.name;
        cAutoIPtr<IEditBrush> loaded(WR()->GetBrush(lone, nullptr));
        ASSERT_NE(loaded, nullptr) << c.name;
        EXPECT_EQ(static_cast<cSolidBrush*>(static_cast<IEditBrush*>(loaded))->GetSolidType(), kST_Plain) << c.name;
        EXPECT_EQ(loaded->GetFlags() & kBF_CSGChanged, 0) << c.name;
        EXPECT_EQ(CheckWorld(WR()), "") << c.name;
        // Cut again by the restricted subtraction as loaded.
        cAutoIPtr<IEditBrush> moved(WR()->GetBrush(target, nullptr));
        EXPECT_EQ(moved->Translate(vec3f(0, 0.25f, 0)), S_OK) << c.name;
        EXPECT_EQ(CheckWorld(WR()), "") << c.name << ", after the restriction's target moved";
        EXPECT_EQ(Joined(MoveEveryBrush()), "") << c.name;
        EXPECT_EQ(CheckWorld(WR()), "") << c.name << ", after the moves";
    }
}

TEST_F(BrushPersistContradictionTest, WhatEditsCouldNotKeepRefusesTheBlock) {
    struct sCase {
        const char* name;
        tBytes damaged;
        std::string refusal;
    };
    const std::string lone = std::to_string(m_pLone->GetID());
    const std::string wall = std::to_string(Wall()->GetID());
    const std::string fragment = std::to_string(Fragment()->GetID());
    // The wall's one redirect shows the hollow brush's face.
    const std::string shows = "of brush " + wall + " shows face ";
    const std::string source = " of brush " + std::to_string(m_pHollow->GetID()) + ", which it does not have";
    const std::string misplaced =
        "World record is damaged: group " + std::to_string(m_pGroup->GetGroupID()) + " puts brush ";
    const sCase cases[] = {
        // The box's next move would scale its members by some 1e26.
        {"group of a vanishing reference scale", Patched(GroupBrush(), kReferenceScaleFromEnd, true, BitsOf(3.9e-26f)),
         misplaced},
        {"group member far off", Patched(GroupBrush(), kLastMemberOffsetFromEnd, true, BitsOf(5.0e5f)), misplaced},
        {"fragment of no brush", WithFlags(m_pLone, kBF_SubResult),
         "Brush " + lone + " is a fragment of no brush: the CSG could not keep it"},
        {"subtraction and fragment of no brush", WithFlags(m_pLone, kBF_SubResult | kBF_Subtraction),
         "World record is damaged: brush " + lone + " is made by the CSG, and yet a subtraction or hollow brush"},
        {"wall of no brush", WithFlags(m_pLone, kBF_HollowResult),
         "Brush " + lone + " is a wall of no brush: the CSG could not keep it"},
        {"wall that is a subtraction", WithFlags(Wall(), kBF_HollowResult | kBF_Subtraction),
         "World record is damaged: brush " + wall + " is made by the CSG, and yet a subtraction or hollow brush"},
        {"redirect past the faces", Patched(Wall(), kLastRedirectFaceFromEnd, true, 65540), shows + "65540" + source},
        {"redirect before the faces", Patched(Wall(), kLastRedirectFaceFromEnd, true, -1), shows + "-1" + source},
        {"restriction to a fragment", RestrictionTo(Fragment()),
         "Relation section is damaged: brush " + std::to_string(m_pRestricted->GetID()) + " is restricted to brush " +
             fragment + ", a fragment"},
    };
    for (const sCase& c : cases) {
        const std::vector<std::string> said = LoadIntoEmptyWorld(c.damaged);
        EXPECT_NE(std::find_if(said.begin(), said.end(),
                               [&](const std::string& line) { return line.find(c.refusal) != std::string::npos; }),
                  said.end())
            << c.name << ": " << Joined(said);
        EXPECT_TRUE(AllBrushes(WR()).empty()) << c.name;
        EXPECT_EQ(CheckWorld(WR()), "") << c.name;
    }
}

// A restriction is stated on whole brushes; toggled onto a fragment it is
// refused and leaves no trace.
TEST_F(BrushPersistContradictionTest, ARestrictionToAFragmentCannotBeToggled) {
    IEditBrush* fragment = Fragment();
    cCritMsgCapture messages;
    EXPECT_EQ(m_pRel->ToggleRelation(m_pRestricted, fragment), E_FAIL);
    EXPECT_EQ(messages.Count(), 1u);
    EXPECT_EQ(m_pRel->HasRelation(kBrushRel_AppliesTo, m_pRestricted, fragment), 0);
    const tBytes now = BytesWritten([](INxStream* s) { BrushPersistClient()->Save(0, s); });
    EXPECT_TRUE(now == m_Saved);
    EXPECT_EQ(CheckWorld(WR()), "");
}

}  // namespace
