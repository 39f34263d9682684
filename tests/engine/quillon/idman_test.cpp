/*
 * Checks the ID managers made by CreateIDManager: issuing, marking and freeing IDs in a range,
 * holding them back for undo, and writing and reading lists of used IDs. The tests work on two
 * fresh managers from a shared fixture, one whose range begins at 0 and one at 1, and add small
 * ranges where exhaustion matters. Saved lists travel through memory streams as a count followed
 * by the IDs. Write and Read move the stream's position, so a list must be rewound before it is
 * read back. A load may renumber IDs, and MapStoredID then translates stored values until EndLoad,
 * Reset or another Read.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <initializer_list>
#include <string>
#include <vector>

#include "quillon/critmsg.h"
#include "quillon/idman.h"
#include "quillon/iids.h"
#include "quillon/nxstream.h"

namespace {

// Holds the creation reference of an object and releases it at the end.
template <class T>
struct sRef {
    T* p;
    explicit sRef(T* object) : p(object) {}
    ~sRef() {
        if (p)
            p->Release();
    }
    // Two holders of one pointer would each release the same single reference, so copying is ruled
    // out.
    sRef(const sRef&) = delete;
    sRef& operator=(const sRef&) = delete;
    T* operator->() const { return p; }
};

// One more than this still fits in int32_t, so kLastID + 1 can be passed as an ID just outside the
// range without overflowing.
constexpr int32_t kLastID = 0x0FFFFFFF;

class IDManager : public ::testing::Test {
protected:
    // Each ID must be in range and still free, because a second mark gives S_FALSE and fails the
    // assertion. A failed ASSERT returns from this helper only; the calling test carries on.
    void MarkAll(IIDManager* manager, std::initializer_list<int32_t> ids) {
        for (const int32_t id : ids)
            ASSERT_EQ(manager->MarkUsed(id), S_OK) << id;
    }
    // A stream holding the given int32 values, rewound.
    INxBufStream* StreamOf(std::initializer_list<int32_t> values) {
        INxBufStream* stream = CreateEmptyNxBufStream(0, 0x10000);
        for (const int32_t v : values)
            NxWriteInt32(stream, v);
        stream->Seek(0, 0);
        return stream;
    }
    // Reads from the start whatever the current position, until no whole int is left, and leaves
    // the stream at its end.
    std::vector<int32_t> Ints(INxBufStream* stream) {
        std::vector<int32_t> values;
        stream->Seek(0, 0);
        int32_t v;
        while (NxReadInt32(stream, &v))
            values.push_back(v);
        return values;
    }

    sRef<IIDManager> m_Brushes{CreateIDManager(kIDSpaceDefault, 0, kLastID)};
    sRef<IIDManager> m_Spaces{CreateIDManager(kIDSpaceDefault, 1, kLastID)};
};

}  // namespace

TEST_F(IDManager, NewIDIssuesTheLowestFreeIDOfTheRange) {
    EXPECT_EQ(m_Spaces->NewID(), 1);
    EXPECT_EQ(m_Spaces->NewID(), 2);
    EXPECT_EQ(m_Brushes->NewID(), 0);
    EXPECT_EQ(m_Brushes->NewID(), 1);
    EXPECT_EQ(m_Brushes->NewID(), 2);
    EXPECT_EQ(m_Brushes->FreeID(1), S_OK);
    EXPECT_EQ(m_Brushes->IsUsed(1), FALSE);
    EXPECT_EQ(m_Brushes->NewID(), 1);
    EXPECT_EQ(m_Brushes->NewID(), 3);
    // 0 to 3 are in use here. Marking 5 before 4 leaves no gap below 6, so 6 comes next.
    MarkAll(m_Brushes.p, {5, 4});
    EXPECT_EQ(m_Brushes->NewID(), 6);
    EXPECT_EQ(m_Brushes->FreeID(4), S_OK);
    EXPECT_EQ(m_Brushes->FreeID(2), S_OK);
    EXPECT_EQ(m_Brushes->FreeID(3), S_OK);  // joins the ranges 2 and 4
    // 5 and 6 stayed in use, so after the joined range 2 to 4 is used up the next free ID is 7.
    EXPECT_EQ(m_Brushes->NewID(), 2);
    EXPECT_EQ(m_Brushes->NewID(), 3);
    EXPECT_EQ(m_Brushes->NewID(), 4);
    EXPECT_EQ(m_Brushes->NewID(), 7);
}

TEST_F(IDManager, SingleIDOperationsReportWhetherAnythingChanged) {
    // IDs outside the range cannot be marked, and that is an error, unlike marking a used ID
    // again, which gives S_FALSE.
    EXPECT_EQ(m_Spaces->MarkUsed(0), E_FAIL);
    EXPECT_EQ(m_Spaces->MarkUsed(kLastID + 1), E_FAIL);
    EXPECT_EQ(m_Spaces->MarkUsed(-1), E_FAIL);
    EXPECT_EQ(m_Spaces->FreeID(0), S_FALSE);  // what an edit space 0 does on deletion
    EXPECT_EQ(m_Spaces->IsUsed(0), FALSE);
    EXPECT_EQ(m_Spaces->MarkUsed(kLastID), S_OK);
    EXPECT_EQ(m_Spaces->MarkUsed(kLastID), S_FALSE);
    EXPECT_EQ(m_Spaces->IsUsed(kLastID), TRUE);
    EXPECT_EQ(m_Spaces->FreeID(kLastID), S_OK);
    EXPECT_EQ(m_Spaces->FreeID(kLastID), S_FALSE);
    EXPECT_EQ(m_Spaces->IsUsed(kLastID), FALSE);
    // None of the refused calls has taken an ID, so the range still starts at its first one.
    EXPECT_EQ(m_Spaces->NewID(), 1);
}

TEST_F(IDManager, ExhaustedRangeGivesMinusOne) {
    // Both ends belong to the range, so 5 to 7 holds three IDs, and -1 reports that none is free.
    sRef<IIDManager> small(CreateIDManager(kIDSpaceDefault, 5, 7));
    EXPECT_EQ(small->NewID(), 5);
    EXPECT_EQ(small->NewID(), 6);
    EXPECT_EQ(small->NewID(), 7);
    EXPECT_EQ(small->NewID(), -1);
    EXPECT_EQ(small->FreeID(6), S_OK);
    EXPECT_EQ(small->NewID(), 6);
    EXPECT_EQ(small->NewID(), -1);
    // The last ID is the largest int32_t. Code that computes "one past the last" in 32 bits would
    // overflow here.
    sRef<IIDManager> single(CreateIDManager(kIDSpaceDefault, 0x7fffffff, 0x7fffffff));
    EXPECT_EQ(single->NewID(), 0x7fffffff);
    EXPECT_EQ(single->NewID(), -1);
    EXPECT_EQ(single->FreeID(0x7fffffff), S_OK);
    EXPECT_EQ(single->NewID(), 0x7fffffff);
}

TEST_F(IDManager, InvalidRangesMakeNoManager) {
    // A range is refused when it starts below 0 or ends before it starts. A range of one ID, first
    // equal to last, is valid.
    const int32_t ranges[][2] = {{-1, 5}, {5, 4}, {-10, -2}};
    for (const auto& range : ranges)
        EXPECT_EQ(CreateIDManager(kIDSpaceDefault, range[0], range[1]), nullptr);
}

TEST_F(IDManager, AnswersItsInterfacesAndCountsReferences) {
    void* p = nullptr;
    ASSERT_EQ(m_Brushes->QueryInterface(IID_IIDManager, &p), S_OK);
    EXPECT_EQ(p, m_Brushes.p);
    // QueryInterface added a reference, making two. This gives it back and leaves the one the
    // fixture's holder will release.
    EXPECT_EQ(m_Brushes->Release(), 1u);
    ASSERT_EQ(m_Brushes->QueryInterface(IID_IUnknown, &p), S_OK);
    EXPECT_EQ(m_Brushes->Release(), 1u);
    EXPECT_EQ(m_Brushes->QueryInterface(IID_INxStream, &p), E_NOINTERFACE);
    // A refused query must also clear the pointer, which still held the address from the query
    // before.
    EXPECT_EQ(p, nullptr);
}

TEST_F(IDManager, DestructionThatMayBeUndoneHoldsTheIDBackUntilReset) {
    const int32_t id = m_Brushes->NewID();  // 0
    m_Brushes->NewID();                     // 1
    // The note with 1 sets up the hold but does not free the ID; FreeID is still a separate step.
    EXPECT_EQ(m_Brushes->NoteUndo(id, 1), S_OK);
    EXPECT_EQ(m_Brushes->IsUsed(id), TRUE);
    EXPECT_EQ(m_Brushes->FreeID(id), S_OK);
    EXPECT_EQ(m_Brushes->IsUsed(id), FALSE);
    EXPECT_EQ(m_Brushes->NewID(), 2);
    // Still usable and freeable, never issued.
    EXPECT_EQ(m_Brushes->MarkUsed(id), S_OK);
    EXPECT_EQ(m_Brushes->IsUsed(id), TRUE);
    EXPECT_EQ(m_Brushes->FreeID(id), S_OK);
    // A free ID may be held back too.
    EXPECT_EQ(m_Brushes->NoteUndo(3, 1), S_OK);
    // 1 and 2 are in use, 0 and 3 are free but held back, so 4 is the lowest ID that may be
    // issued.
    EXPECT_EQ(m_Brushes->NewID(), 4);
    EXPECT_EQ(m_Brushes->Reset(), S_OK);
    // Reset drops the holds and the used marks together: 0 was held and 1 was in use, and both are
    // issued again.
    EXPECT_EQ(m_Brushes->NewID(), 0);
    EXPECT_EQ(m_Brushes->NewID(), 1);
}

// Once nothing can bring a held-back ID back, it is an ID like any other:
// kept while used, issued again once free.
TEST_F(IDManager, ForgettingTheUndoEndsTheHold) {
    const int32_t used = m_Brushes->NewID();  // 0
    m_Brushes->NoteUndo(used, 1);
    m_Brushes->NoteUndo(5, 1);  // free
    EXPECT_EQ(m_Brushes->ForgetUndo(used), S_OK);
    // The first call removed the hold, so there is nothing left to forget. An ID outside the range
    // is answered the same way below.
    EXPECT_EQ(m_Brushes->ForgetUndo(used), S_FALSE);
    EXPECT_EQ(m_Brushes->IsUsed(used), TRUE);
    EXPECT_EQ(m_Brushes->ForgetUndo(5), S_OK);
    EXPECT_EQ(m_Brushes->ForgetUndo(-1), S_FALSE);
    EXPECT_EQ(m_Brushes->NewID(), 1);
    EXPECT_EQ(m_Brushes->FreeID(used), S_OK);
    EXPECT_EQ(m_Brushes->NewID(), used);
    // 2 to 4 have to be taken first, because only then would a hold left on 5 show up as a skipped
    // ID.
    for (int32_t id = 2; id < 5; ++id)
        EXPECT_EQ(m_Brushes->NewID(), id);
    EXPECT_EQ(m_Brushes->NewID(), 5);
}

TEST_F(IDManager, CreationNoteDoesNotHoldTheIDBack) {
    const int32_t id = m_Brushes->NewID();
    EXPECT_EQ(m_Brushes->NoteUndo(id, 0), S_OK);
    EXPECT_EQ(m_Brushes->FreeID(id), S_OK);
    EXPECT_EQ(m_Brushes->NewID(), id);
    // Only 0 and 1 are shown to be accepted as the second argument; 2 is refused. An ID below the
    // range is refused too, where FreeID would merely give S_FALSE.
    EXPECT_EQ(m_Brushes->NoteUndo(id, 2), E_FAIL);
    EXPECT_EQ(m_Spaces->NoteUndo(0, 1), E_FAIL);
}

TEST_F(IDManager, WriteStoresTheCountThenTheUsedIDsAscending) {
    MarkAll(m_Brushes.p, {7, 0, kLastID, 100000, 5, 6});
    m_Brushes->NoteUndo(6, 1);  // held back and used: stored
    m_Brushes->NoteUndo(9, 1);  // held back and free: not stored
    m_Brushes->FreeID(5);
    sRef<INxBufStream> stream(CreateEmptyNxBufStream(0, 0x10000));
    ASSERT_EQ(m_Brushes->Write(stream.p), S_OK);
    // Six IDs were marked and 5 was freed again, which leaves a count of 5 followed by those IDs
    // in ascending order, not in the order of marking.
    EXPECT_EQ(Ints(stream.p), (std::vector<int32_t>{5, 0, 6, 7, 100000, kLastID}));
    EXPECT_EQ(m_Brushes->Write(nullptr), E_FAIL);
}

TEST_F(IDManager, SaveLoadedIntoAnEmptyManagerKeepsItsIDs) {
    MarkAll(m_Spaces.p, {1, 3, 4, 1000});
    sRef<INxBufStream> stream(CreateEmptyNxBufStream(0, 0x10000));
    ASSERT_EQ(m_Spaces->Write(stream.p), S_OK);
    // Read must stop after the count and its four IDs, so that whatever the caller stored next can
    // be read from the same stream.
    NxWriteInt32(stream.p, 42);  // what follows the list
    stream->Seek(0, 0);

    sRef<IIDManager> loaded(CreateIDManager(kIDSpaceDefault, 1, kLastID));
    ASSERT_EQ(loaded->Read(stream.p), S_OK);
    for (const int32_t id : {1, 3, 4, 1000}) {
        EXPECT_EQ(loaded->IsUsed(id), TRUE);
        EXPECT_EQ(loaded->MapStoredID(id), id);
    }
    EXPECT_EQ(loaded->MapStoredID(-1), -1);
    // The gaps of the stored list are free in the loaded manager: 2 lies between 1 and 3, and 5
    // follows 4.
    EXPECT_EQ(loaded->NewID(), 2);
    EXPECT_EQ(loaded->NewID(), 5);
    int32_t next = 0;
    NxReadInt32(stream.p, &next);
    EXPECT_EQ(next, 42);
}

TEST_F(IDManager, LoadMergesIntoWhatExists) {
    // Live 0 and 1; stored 1 and 2: 2 keeps its value, so 1 must not become 2.
    MarkAll(m_Brushes.p, {0, 1});
    sRef<INxBufStream> stream(StreamOf({3, 1, 2, 4}));
    m_Brushes->NoteUndo(4, 1);  // free but held back: renumbered as well
    // Stored 2 is free and keeps its value. Stored 1 is in use and stored 4 is held back, so they
    // get the lowest IDs left, 3 and 5. IDs that can stay must be settled first; otherwise 1 would
    // take 2.
    ASSERT_EQ(m_Brushes->Read(stream.p), S_OK);
    EXPECT_EQ(m_Brushes->MapStoredID(2), 2);
    EXPECT_EQ(m_Brushes->MapStoredID(1), 3);
    EXPECT_EQ(m_Brushes->MapStoredID(4), 5);
    EXPECT_EQ(m_Brushes->MapStoredID(-1), -1);
    EXPECT_EQ(m_Brushes->MapStoredID(77), 77);  // not stored: maps to itself
    for (const int32_t id : {0, 1, 2, 3, 5})
        EXPECT_EQ(m_Brushes->IsUsed(id), TRUE) << id;
    EXPECT_EQ(m_Brushes->IsUsed(4), FALSE);
    // 0, 1, 2, 3 and 5 are in use and 4 is still held back.
    EXPECT_EQ(m_Brushes->NewID(), 6);
    // The mapping lasts until EndLoad.
    EXPECT_EQ(m_Brushes->MapStoredID(1), 3);
    EXPECT_EQ(m_Brushes->EndLoad(), S_OK);
    EXPECT_EQ(m_Brushes->MapStoredID(1), 1);
    EXPECT_EQ(m_Brushes->MapStoredID(4), 4);
}

TEST_F(IDManager, ReadReplacesTheMappingAndResetEndsIt) {
    MarkAll(m_Brushes.p, {0});
    sRef<INxBufStream> first(StreamOf({1, 0}));
    ASSERT_EQ(m_Brushes->Read(first.p), S_OK);
    EXPECT_EQ(m_Brushes->MapStoredID(0), 1);
    sRef<INxBufStream> second(StreamOf({1, 1}));
    ASSERT_EQ(m_Brushes->Read(second.p), S_OK);
    // The first load took ID 1, so the stored 1 now collides and becomes 2. The old mapping of 0
    // to 1 is dropped, not merged, so 0 maps to itself.
    EXPECT_EQ(m_Brushes->MapStoredID(1), 2);
    EXPECT_EQ(m_Brushes->MapStoredID(0), 0);
    m_Brushes->Reset();
    EXPECT_EQ(m_Brushes->MapStoredID(1), 1);
    EXPECT_EQ(m_Brushes->IsUsed(0), FALSE);
}

namespace {

// The text becomes the test's name. The values are written as they stand, the first being the
// count and the rest the IDs.
struct sDamagedCase {
    const char* what;
    std::vector<int32_t> values;
};

class DamagedIDList : public IDManager, public ::testing::WithParamInterface<sDamagedCase> {};

}  // namespace

TEST_P(DamagedIDList, IsRefusedAndChangesNothing) {
    // Edit-space IDs (1 ..) with 1 and 2 in use and a mapping of an earlier load.
    MarkAll(m_Spaces.p, {1});
    sRef<INxBufStream> earlier(StreamOf({1, 1}));
    // Stored 1 collides with the live 1 and becomes 2. That gives the failing load both used IDs
    // and a mapping to preserve.
    ASSERT_EQ(m_Spaces->Read(earlier.p), S_OK);
    ASSERT_EQ(m_Spaces->MapStoredID(1), 2);

    sRef<INxBufStream> stream(CreateEmptyNxBufStream(0, 0));
    for (const int32_t v : GetParam().values)
        NxWriteInt32(stream.p, v);
    stream->Seek(0, 0);
    // Created after the good load, so the count covers only the refused one, which must report
    // exactly one message.
    cCritMsgCapture capture;
    EXPECT_LT(m_Spaces->Read(stream.p), 0);
    EXPECT_EQ(capture.Count(), 1u);

    EXPECT_EQ(m_Spaces->MapStoredID(1), 2);
    // These are the valid IDs that occur in the damaged lists. A Read that marked IDs before
    // checking the whole list would leave some of them in use.
    for (const int32_t id : {3, 5, 100})
        EXPECT_EQ(m_Spaces->IsUsed(id), FALSE) << id;
    EXPECT_EQ(m_Spaces->NewID(), 3);
    // The stream is where it was.
    if (!GetParam().values.empty()) {
        // The first value is the count, so reading it again shows that the position was put back.
        // The empty list has no value to compare.
        int32_t first = 0;
        NxReadInt32(stream.p, &first);
        EXPECT_EQ(first, GetParam().values[0]);
    }
}

// Bad IDs come after good ones where possible, so a partial load would show. The range 1 to
// 0x0FFFFFFF holds 0x0FFFFFFF IDs, so a count of 0x10000000 is one too many. With 0x7fffffff,
// count times 4 does not fit in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedIDList,
    ::testing::Values(sDamagedCase{"empty", {}}, sDamagedCase{"negative", {-1, 3}},
                      sDamagedCase{"longer than the stream", {1000, 3, 5}}, sDamagedCase{"huge count", {0x7fffffff, 3}},
                      sDamagedCase{"beyond the range", {0x10000000, 3}}, sDamagedCase{"ID below the range", {2, 3, 0}},
                      sDamagedCase{"ID above the range", {2, 3, kLastID + 1}}, sDamagedCase{"negative ID", {1, -5}},
                      sDamagedCase{"repeated ID", {3, 5, 100, 5}}),
    [](const ::testing::TestParamInfo<sDamagedCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name, so "huge
        // count" becomes huge_count. The cast is needed because isalnum is undefined for negative
        // char values.
        std::string name;
        for (const char* c = info.param.what; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST_F(IDManager, LoadThatDoesNotFitTheFreeIDsIsRefused) {
    sRef<IIDManager> small(CreateIDManager(kIDSpaceDefault, 0, 3));
    MarkAll(small.p, {0, 1, 2});
    sRef<INxBufStream> stream(StreamOf({2, 0, 1}));  // two renumbered IDs, one free
    cCritMsgCapture capture;
    // Stored 0 and 1 are both in use and need two new IDs, but only 3 is free. The load fails as a
    // whole: 3 stays free and nothing is mapped.
    EXPECT_LT(small->Read(stream.p), 0);
    EXPECT_EQ(capture.Count(), 1u);
    EXPECT_EQ(small->IsUsed(3), FALSE);
    EXPECT_EQ(small->MapStoredID(0), 0);
    EXPECT_EQ(small->NewID(), 3);
}

TEST_F(IDManager, HundredsOfThousandsOfIDs) {
    constexpr int32_t kCount = 300000;
    for (int32_t i = 0; i < kCount; ++i)
        ASSERT_EQ(m_Brushes->NewID(), i);
    // Frees the 150000 even IDs. The next loop takes back 75000 of them, which must be exactly the
    // even ones below 150000.
    for (int32_t i = 0; i < kCount; i += 2)
        ASSERT_EQ(m_Brushes->FreeID(i), S_OK);
    // The freed IDs come back lowest first.
    for (int32_t i = 0; i < kCount / 2; i += 2)
        ASSERT_EQ(m_Brushes->NewID(), i);
    sRef<INxBufStream> stream(CreateEmptyNxBufStream(0, 0x10000));
    ASSERT_EQ(m_Brushes->Write(stream.p), S_OK);
    // 150000 odd and 75000 even IDs are in use; with the count that makes 225001 ints, or 900004
    // bytes.
    EXPECT_EQ(stream->GetSize(), 4 * (1 + kCount / 2 + kCount / 4));
    stream->Seek(0, 0);

    sRef<IIDManager> loaded(CreateIDManager(kIDSpaceDefault, 0, kLastID));
    ASSERT_EQ(loaded->Read(stream.p), S_OK);
    // Below 150000 every ID is in use again, above it only the odd ones, so 150000 is the first
    // free ID.
    for (int32_t i = 0; i < kCount; ++i)
        ASSERT_EQ(loaded->IsUsed(i), (i % 2 == 1 || i < kCount / 2) ? TRUE : FALSE) << i;
    EXPECT_EQ(loaded->NewID(), kCount / 2);
}
