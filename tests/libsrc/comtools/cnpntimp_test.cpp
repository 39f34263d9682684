/*
 * Connects sinks to a connection point, lets the owner walk them with GetFirst and GetNext, and
 * compares the order of notification, the reference counts and the returned results. A sink writes
 * its name to the shared g_Events when notified and a "dtor" entry when it is destroyed, so one
 * log shows both. The fixture creates three sinks holding one reference each and releases them in
 * TearDown. A point declared in a test body is gone before that, so the sinks outlive it.
 */
#include "comtools/apis/cnpntimp.h"

#include <gtest/gtest.h>

#include <functional>

#include "comtools/apis/objmodel.h"
#include "quillon/critmsg.h"
#include "test_interfaces.h"

namespace {

using Events = std::vector<std::string>;

// A sink that logs its notifications and may act on the connection point
// while being notified.
class cSink : public cCTSAO1<IAlpha, &IID_IAlpha> {
public:
    explicit cSink(const char* name) : m_Name(name) {}
    ~cSink() override { g_Events.push_back("dtor " + m_Name); }
    int Alpha() override {
        g_Events.push_back(m_Name);
        // An empty std::function tests false and would throw if called, so a sink without a
        // reaction skips the call.
        if (m_OnNotify)
            m_OnNotify();
        return 0;
    }
    std::function<void()> m_OnNotify;

private:
    std::string m_Name;
};

// The owner's single notification loop.
void Notify(cCTConnections<IAlpha>& point) {
    tCTConnectIter iter;
    for (IAlpha* sink = point.GetFirst(&iter); sink != nullptr; sink = point.GetNext(&iter))
        sink->Alpha();
}

class Connections : public ::testing::Test {
protected:
    void SetUp() override { g_Events.clear(); }
    void TearDown() override {
        for (cSink* sink : {a, b, c})
            sink->Release();
    }
    cSink* a = new cSink("a");
    cSink* b = new cSink("b");
    cSink* c = new cSink("c");
};

TEST_F(Connections, SinksAreNotifiedInConnectionOrderAndKeepItAfterDisconnect) {
    cCTConnections<IAlpha> point;
    for (cSink* sink : {b, a, c})
        EXPECT_EQ(point.Connect(sink), S_OK);
    Notify(point);
    EXPECT_EQ(g_Events, (Events{"b", "a", "c"}));
    g_Events.clear();
    EXPECT_EQ(point.Disconnect(a), S_OK);
    Notify(point);
    EXPECT_EQ(g_Events, (Events{"b", "c"}));
    point.Disconnect(b);
    point.Disconnect(c);
}

TEST_F(Connections, EveryEntryHoldsOneReferenceUntilTheOwnerGoes) {
    {
        // The inner scope ends the point while a and b are still connected. Its destructor has to
        // give back both references, and neither sink may die, since the fixture still holds one.
        cCTConnections<IAlpha> point;
        point.Connect(a);
        point.Connect(b);
        EXPECT_EQ(RefCount(a), 2u);
        EXPECT_EQ(RefCount(b), 2u);
    }
    EXPECT_EQ(RefCount(a), 1u);
    EXPECT_EQ(RefCount(b), 1u);
    EXPECT_TRUE(g_Events.empty());
}

TEST_F(Connections, DuplicateIsReportedButStillConnected) {
    cCTConnections<IAlpha> point;
    cCritMsgCapture capture;
    point.Connect(a);
    point.Connect(b);
    point.Connect(a);
    EXPECT_EQ(capture.Count(), 1u);
    EXPECT_EQ(capture.CountOf("Duplicate add of sink to connection point"), 1u);
    // One reference from the fixture and one for each of the two entries make 3.
    EXPECT_EQ(RefCount(a), 3u);
    Notify(point);
    EXPECT_EQ(g_Events, (Events{"a", "b", "a"}));

    g_Events.clear();
    // Only the first matching entry goes: [a, b, a] becomes [b, a] and the count falls from 3 to
    // 2.
    EXPECT_EQ(point.Disconnect(a), S_OK);
    EXPECT_EQ(RefCount(a), 2u);
    Notify(point);
    EXPECT_EQ(g_Events, (Events{"b", "a"}));
    EXPECT_EQ(point.Disconnect(a), S_OK);
    EXPECT_EQ(RefCount(a), 1u);
    EXPECT_EQ(point.Disconnect(a), E_FAIL);
    point.Disconnect(b);
}

TEST_F(Connections, DisconnectOfAStrangerFails) {
    cCTConnections<IAlpha> point;
    point.Connect(a);
    EXPECT_EQ(point.Disconnect(b), static_cast<HRESULT>(0x80004005u));
    EXPECT_EQ(RefCount(b), 1u);
    EXPECT_EQ(RefCount(a), 2u);
    point.Disconnect(a);
}

TEST_F(Connections, NullSinkIsRefused) {
    cCTConnections<IAlpha> point;
    EXPECT_EQ(point.Connect(nullptr), E_FAIL);
    tCTConnectIter iter = nullptr;
    EXPECT_EQ(point.GetFirst(&iter), nullptr);
}

TEST_F(Connections, GetFirstOnAnEmptyListLeavesTheHandle) {
    cCTConnections<IAlpha> point;
    int marker = 0;
    // The address of a local gives the handle a recognisable value, so a write by GetFirst would
    // show.
    tCTConnectIter iter = &marker;
    EXPECT_EQ(point.GetFirst(&iter), nullptr);
    EXPECT_EQ(iter, &marker);
}

TEST_F(Connections, IterationAddsNoReferences) {
    cCTConnections<IAlpha> point;
    point.Connect(a);
    point.Connect(b);
    tCTConnectIter iter;
    EXPECT_EQ(point.GetFirst(&iter), a);
    EXPECT_EQ(point.GetNext(&iter), b);
    EXPECT_EQ(point.GetNext(&iter), nullptr);
    EXPECT_EQ(RefCount(a), 2u);
    point.Disconnect(a);
    point.Disconnect(b);
}

TEST_F(Connections, PassContinuesByIndexOverTheChangingList) {
    cCTConnections<IAlpha> point;
    point.Connect(a);
    point.Connect(b);
    point.Connect(c);
    // The list changes while a is being notified. A pass that had remembered b as its next entry
    // would go on to b at the end and miss c.
    a->m_OnNotify = [&] {
        a->m_OnNotify = nullptr;
        point.Disconnect(b);
        point.Connect(b);
    };
    Notify(point);
    // a's change leaves [a, c, b]: the pass goes on at index 1.
    EXPECT_EQ(g_Events, (Events{"a", "c", "b"}));
    for (cSink* sink : {a, b, c})
        point.Disconnect(sink);
}

TEST_F(Connections, SinkHeldOnlyByTheListGoesWithItsDisconnect) {
    cCTConnections<IAlpha> point;
    cSink* lone = new cSink("lone");
    point.Connect(lone);
    // The list now holds the last reference, so Disconnect destroys the sink and lone must not be
    // used afterwards.
    lone->Release();
    EXPECT_EQ(point.Disconnect(lone), S_OK);
    EXPECT_EQ(g_Events, (Events{"dtor lone"}));
}

}  // namespace
