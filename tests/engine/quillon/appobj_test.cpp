/*
 * Checks how the application object gathers members and drives them through their life. Members
 * register through CTAddObjectToCompound with a label, a priority and optional constraints;
 * AppObjInit runs Connect, PostConnect and Init over them in sorted order, AppObjTerm runs Term
 * and Disconnect in reverse, and AppObjDestroy releases them in reverse as well. Recording members
 * log each of these calls and their own destruction, so a test can compare whole phases.
 * _AppGetObj looks up an interface and adds a reference that the caller must release.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "comtools/apis/objmodel.h"
#include "quillon/appobj.h"
#include "quillon/critmsg.h"

namespace {

struct ITestService : IUnknown {
    virtual int Tag() = 0;
};
constexpr IID IID_ITestService = {0x5e1f0001u, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
// No member is registered under this id, so a lookup of it must find nothing.
constexpr IID IID_ITestOther = {0x5e1f0002u, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 9}};

// A member that records every compound-control call and its destruction.
class cRecordingMember
    : public cCTCO2<cCTSARS<1>, ICompoundControl, &IID_ICompoundControl, ITestService, &IID_ITestService> {
public:
    cRecordingMember(std::vector<std::string>* log, std::string label, int tag = 0)
        : m_pLog(log), m_Label(std::move(label)), m_Tag(tag) {}
    // The destructor writes to the log, so the log must outlive the member; the fixture's m_Log is
    // still there when TearDown destroys the application object.
    ~cRecordingMember() override { m_pLog->push_back("~" + m_Label); }

    HRESULT Connect() override { return Record("Connect"); }
    HRESULT PostConnect() override { return Record("PostConnect"); }
    HRESULT Init() override {
        // Called before the Init entry is written, in the middle of the phase, so a test can
        // register a member while others still wait for their Init.
        if (m_OnInit)
            m_OnInit();
        return Record("Init");
    }
    HRESULT Term() override { return Record("Term"); }
    HRESULT Disconnect() override { return Record("Disconnect"); }
    int Tag() override { return m_Tag; }

    std::string m_FailIn;  // the operation that answers m_Failure
    HRESULT m_Failure = E_FAIL;
    std::function<void()> m_OnInit;

private:
    HRESULT Record(const char* op) {
        // Logged before the result is chosen, so an operation that fails still appears in the log.
        m_pLog->push_back(std::string(op) + ":" + m_Label);
        return m_FailIn == op ? m_Failure : S_OK;
    }

    std::vector<std::string>* m_pLog;
    std::string m_Label;
    int m_Tag;
};

// Registers the member as a component does and hands its creation reference
// to the application object, so that the application object alone keeps it.
HRESULT Register(cRecordingMember* member, const char* label, int priority,
                 const sCORelConstraint* constraints = nullptr, const IID* iid = &IID_ITestService) {
    IUnknown* outer = _AppGetObj(IID_IUnknown);
    // The pointer must be the very interface that the id names: with two interface bases, the
    // casts of one member can give different addresses, and a lookup hands out the ITestService
    // one.
    const sCTInterfaceIIDPair pairs[] = {{static_cast<ITestService*>(member), iid}};
    HRESULT hr =
        CTAddObjectToCompound(outer, static_cast<ICompoundControl*>(member), pairs, 1, label, priority, constraints);
    if (outer)
        outer->Release();
    // After a refused registration this is the last reference, and the member is destroyed here.
    member->Release();
    return hr;
}

std::vector<std::string> Calls(const std::vector<std::string>& log, const std::string& op) {
    std::vector<std::string> out;
    // Searching from position 0 matches only at the start of an entry, so "Connect" picks
    // "Connect:a" and returns "a", but leaves out "PostConnect:a".
    for (const std::string& entry : log)
        if (entry.rfind(op + ":", 0) == 0)
            out.push_back(entry.substr(op.size() + 1));
    return out;
}

class AppObjTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(AppObjCreate(), S_OK); }
    // Also runs after tests that have destroyed the application object themselves, so a second
    // AppObjDestroy has to be harmless and its result is not checked.
    void TearDown() override { AppObjDestroy(); }

    // The returned pointer is borrowed: the application object holds the only reference, so it is
    // valid until AppObjDestroy.
    cRecordingMember* Add(const char* label, int priority, const sCORelConstraint* constraints = nullptr) {
        auto* member = new cRecordingMember(&m_Log, label);
        EXPECT_EQ(Register(member, label, priority, constraints), S_OK);
        return member;
    }

    std::vector<std::string> m_Log;
};

struct sOrderCase {
    const char* name;
    struct sSpec {
        const char* label;
        int priority;
        const char* after;  // one kind-1 constraint or NULL
    };
    std::vector<sSpec> members;  // in registration order
    std::vector<std::string> expected;
    // Number of critical messages AppObjInit raises: 1 for the cycle, 0 for the other cases.
    size_t critical;
};

// Higher priority goes first, ties keep registration order, and a constraint overrides both. In
// the first case "Object to Brush Map" is registered second but has 0x4000 against 0x8000, so it
// comes last. In the second, "high" waits for "low" despite 0x8000 against 0x10. In the cycle,
// "free" runs first although its priority is 0, because a and b block each other; they follow in
// registration order.
const sOrderCase kOrderCases[] = {
    {"BrushDatabase",
     {{"Editor WorldRep", 0x8000, nullptr},
      {"Object to Brush Map", 0x4000, nullptr},
      {"Brush CSG", 0x8000, nullptr},
      {"Brush Relation Manager", 0x8000, "Editor WorldRep"},
      {"Brush Mesh Manager", 0x8000, nullptr}},
     {"Editor WorldRep", "Brush CSG", "Brush Relation Manager", "Brush Mesh Manager", "Object to Brush Map"},
     0},
    {"ConstraintBeatsPriority", {{"high", 0x8000, "low"}, {"low", 0x10, nullptr}}, {"low", "high"}, 0},
    {"UnknownLabelIgnored", {{"a", 1, "nobody"}, {"b", 2, nullptr}}, {"b", "a"}, 0},
    {"Chain", {{"a", 5, "b"}, {"b", 5, "c"}, {"c", 5, nullptr}}, {"c", "b", "a"}, 0},
    {"TiesInRegistrationOrder", {{"x", 3, nullptr}, {"y", 3, nullptr}, {"z", 3, nullptr}}, {"x", "y", "z"}, 0},
    {"CycleBrokenInRegistrationOrder", {{"a", 9, "b"}, {"b", 9, "a"}, {"free", 0, nullptr}}, {"free", "a", "b"}, 1},
};

class AppObjOrderTest : public AppObjTest, public ::testing::WithParamInterface<sOrderCase> {};

TEST_P(AppObjOrderTest, PhasesRunInConstraintOrderAndTerminationReverses) {
    const sOrderCase& c = GetParam();
    // Filled completely before the first Add and kept to the end of the test, so the pointers
    // handed to registration stay valid throughout.
    std::vector<std::vector<sCORelConstraint>> constraints;
    for (const auto& spec : c.members) {
        // An entry of kind 0 ends a constraint list. A member without a constraint gets an empty
        // vector, which is passed on as null.
        if (spec.after)
            constraints.push_back({{kCORelAfter, spec.after}, {0, nullptr}});
        else
            constraints.emplace_back();
    }
    for (size_t i = 0; i < c.members.size(); ++i)
        Add(c.members[i].label, c.members[i].priority, constraints[i].empty() ? nullptr : constraints[i].data());

    cCritMsgCapture critical;
    ASSERT_EQ(AppObjInit(), S_OK);
    EXPECT_EQ(critical.Count(), c.critical);

    // Every Connect precedes every PostConnect, which precede every Init.
    const size_t n = c.members.size();
    // Three phases of n calls each: with five members, entries 0 to 4 are Connect, 5 to 9
    // PostConnect and 10 to 14 Init. Calls drops entries of another operation, so a stray one
    // leaves its slice too short to match.
    ASSERT_EQ(m_Log.size(), 3 * n);
    EXPECT_EQ(Calls(std::vector<std::string>(m_Log.begin(), m_Log.begin() + n), "Connect"), c.expected);
    EXPECT_EQ(Calls(std::vector<std::string>(m_Log.begin() + n, m_Log.begin() + 2 * n), "PostConnect"), c.expected);
    EXPECT_EQ(Calls(std::vector<std::string>(m_Log.begin() + 2 * n, m_Log.end()), "Init"), c.expected);

    m_Log.clear();
    ASSERT_EQ(AppObjTerm(), S_OK);
    std::vector<std::string> reversed(c.expected.rbegin(), c.expected.rend());
    ASSERT_EQ(m_Log.size(), 2 * n);
    EXPECT_EQ(Calls(std::vector<std::string>(m_Log.begin(), m_Log.begin() + n), "Term"), reversed);
    EXPECT_EQ(Calls(std::vector<std::string>(m_Log.begin() + n, m_Log.end()), "Disconnect"), reversed);

    m_Log.clear();
    // Termination has already run, so destroying must log the destructors and no second Term or
    // Disconnect.
    ASSERT_EQ(AppObjDestroy(), S_OK);
    std::vector<std::string> destroyed;
    for (const std::string& label : reversed)
        destroyed.push_back("~" + label);
    EXPECT_EQ(m_Log, destroyed);
}

INSTANTIATE_TEST_SUITE_P(Orders, AppObjOrderTest, ::testing::ValuesIn(kOrderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppObjTest, FirstFailingCallStopsInitAndOnlyReachedPhasesAreUndone) {
    Add("a", 3);
    cRecordingMember* b = Add("b", 2);
    Add("c", 1);
    b->m_FailIn = "Init";
    // A code other than E_FAIL shows that AppObjInit hands back the member's own result and not a
    // general failure.
    b->m_Failure = static_cast<HRESULT>(0x80004321u);

    EXPECT_EQ(AppObjInit(), static_cast<HRESULT>(0x80004321u));
    EXPECT_EQ(Calls(m_Log, "Init"), (std::vector<std::string>{"a", "b"}));

    m_Log.clear();
    AppObjTerm();
    // Only a completed Init, so only a gets Term; b's failed Init earns it none. All three were
    // connected, so all three are disconnected, last one first.
    EXPECT_EQ(m_Log, (std::vector<std::string>{"Term:a", "Disconnect:c", "Disconnect:b", "Disconnect:a"}));
}

TEST_F(AppObjTest, PositiveResultIsNoFailure) {
    cRecordingMember* a = Add("a", 1);
    Add("b", 0);
    a->m_FailIn = "Connect";
    // S_FALSE is positive, and only a negative result stops the phases.
    a->m_Failure = S_FALSE;
    EXPECT_EQ(AppObjInit(), S_OK);
    EXPECT_EQ(Calls(m_Log, "Init"), (std::vector<std::string>{"a", "b"}));
}

TEST_F(AppObjTest, MemberRegisteredDuringInitGetsEveryPhaseAndTermsFirst) {
    cRecordingMember* a = Add("a", 2);
    Add("b", 1);
    // The priority is far above those of a and b, yet it does not move the newcomer ahead: the
    // running Init phase finishes for b first, and then "late" gets its three phases. Being last
    // in, it is also the first to terminate.
    a->m_OnInit = [this] { Add("late", 0x7fff); };

    ASSERT_EQ(AppObjInit(), S_OK);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"Connect:a", "Connect:b", "PostConnect:a", "PostConnect:b", "Init:a",
                                               "Init:b", "Connect:late", "PostConnect:late", "Init:late"}));
    m_Log.clear();
    AppObjTerm();
    EXPECT_EQ(m_Log, (std::vector<std::string>{"Term:late", "Term:b", "Term:a", "Disconnect:late", "Disconnect:b",
                                               "Disconnect:a"}));
}

TEST_F(AppObjTest, SecondTermDoesNothing) {
    Add("a", 1);
    ASSERT_EQ(AppObjInit(), S_OK);
    AppObjTerm();
    m_Log.clear();
    AppObjTerm();
    EXPECT_TRUE(m_Log.empty());
}

TEST_F(AppObjTest, DestroyWithoutTermTerminatesAndReleasesEachMemberOnce) {
    Add("a", 2);
    Add("b", 1);
    ASSERT_EQ(AppObjInit(), S_OK);
    m_Log.clear();
    ASSERT_EQ(AppObjDestroy(), S_OK);
    // Both termination phases finish for all members before the first one is released, so no
    // member is gone while another is still being disconnected.
    EXPECT_EQ(m_Log, (std::vector<std::string>{"Term:b", "Term:a", "Disconnect:b", "Disconnect:a", "~b", "~a"}));
    EXPECT_EQ(_AppGetObj(IID_IUnknown), nullptr);
}

TEST_F(AppObjTest, DestroyReleasesMembersThatNeverInitialised) {
    Add("a", 1);
    Add("b", 1);
    ASSERT_EQ(AppObjDestroy(), S_OK);
    // No phase ever ran, so there is nothing to undo: only the destructors appear, last registered
    // first.
    EXPECT_EQ(m_Log, (std::vector<std::string>{"~b", "~a"}));
}

TEST_F(AppObjTest, GetObjFindsFirstRegisteredInterfaceAndAddsReference) {
    auto* first = new cRecordingMember(&m_Log, "first", 1);
    auto* second = new cRecordingMember(&m_Log, "second", 2);
    first->AddRef();  // the test's own reference, to read the count
    ASSERT_EQ(Register(first, "first", 0), S_OK);
    ASSERT_EQ(Register(second, "second", 0), S_OK);
    EXPECT_EQ(first->AddRef(), 3u);  // test + application object + this one
    first->Release();

    auto* found = static_cast<ITestService*>(_AppGetObj(IID_ITestService));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, static_cast<ITestService*>(first));
    EXPECT_EQ(found->Tag(), 1);
    // Counts the test, the application object, found and this AddRef: 4, so the lookup added
    // exactly one reference.
    EXPECT_EQ(first->AddRef(), 4u);
    first->Release();
    found->Release();

    EXPECT_EQ(_AppGetObj(IID_ITestOther), nullptr);
    // The extra references are back by now; dropping the test's own leaves 1, the application
    // object's.
    EXPECT_EQ(first->Release(), 1u);
}

TEST_F(AppObjTest, UnknownIdGivesTheApplicationObjectItself) {
    IUnknown* app = _AppGetObj(IID_IUnknown);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(_AppGetObj(IID_IUnknown), app);
    void* same = nullptr;
    EXPECT_EQ(app->QueryInterface(IID_IUnknown, &same), S_OK);
    EXPECT_EQ(same, app);
    // Three releases balance the two _AppGetObj calls and the QueryInterface, each of which added
    // a reference.
    app->Release();
    app->Release();
    app->Release();
}

TEST_F(AppObjTest, MemberWithoutCompoundControlIsRefused) {
    class cPlain : public cCTSAO1<ITestService, &IID_ITestService> {
    public:
        int Tag() override { return 0; }
    };
    auto* plain = new cPlain;
    IUnknown* outer = _AppGetObj(IID_IUnknown);
    const sCTInterfaceIIDPair pairs[] = {{static_cast<ITestService*>(plain), &IID_ITestService}};
    cCritMsgCapture critical;
    // The phases are called through ICompoundControl, so a member that lacks it is turned away
    // with one critical message. Nothing is kept: its interface cannot be looked up, and the
    // Release below reaches 0.
    EXPECT_EQ(CTAddObjectToCompound(outer, plain, pairs, 1, "plain", 0, nullptr), E_NOINTERFACE);
    EXPECT_EQ(critical.Count(), 1u);
    EXPECT_EQ(_AppGetObj(IID_ITestService), nullptr);
    EXPECT_EQ(plain->Release(), 0u);
    outer->Release();
}

// Uses no fixture, so no application object exists while it runs.
TEST(AppObjAbsent, NothingAnswersAndRegistrationTakesNothing) {
    EXPECT_EQ(_AppGetObj(IID_IUnknown), nullptr);
    EXPECT_EQ(AppObjInit(), E_FAIL);
    std::vector<std::string> log;
    auto* member = new cRecordingMember(&log, "m");
    const sCTInterfaceIIDPair pairs[] = {{static_cast<ITestService*>(member), &IID_ITestService}};
    EXPECT_EQ(CTAddObjectToCompound(nullptr, static_cast<ICompoundControl*>(member), pairs, 1, "m", 0, nullptr),
              E_FAIL);
    // Reaching 0 shows that the failed registration kept no reference, so the caller still has to
    // release the member itself.
    EXPECT_EQ(member->Release(), 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"~m"}));
}

}  // namespace
