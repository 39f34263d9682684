/*
 * Feeds text lines to the command manager and checks what reaches handlers, variables and the
 * console. A static command table is wrapped in a map and connected through a receiver; CmdExecute
 * finds the record by name, turns the rest of the line into typed arguments by the record's
 * format, and the handler notes them in a global list. The fixture empties that list and resets
 * the forced result before each of its tests, while the variables and the static connection
 * persist across tests. Further tests drive a map directly or connect additional receivers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "comtools/apis/cmdmap.h"
#include "quillon/cmdman.h"
#include "quillon/log.h"

namespace {

// What a handler saw: the data value and each argument as type and text.
struct sSeen {
    int data;
    std::vector<std::string> args;
};
std::vector<sSeen> g_Seen;
// Zero means that RecordCmd leaves the message's result as it found it.
eCmdResult g_HandlerResult = 0;

// The prefix keeps an integer 12 ("i:12") apart from the text "12" ("s:12"). Floats are compared
// by their text form, so 3e2 appears as "f:300".
std::string Describe(const cMultiParm& p) {
    switch (p.GetType()) {
    case cMultiParm::kInt:
        return "i:" + std::to_string(static_cast<int>(p));
    case cMultiParm::kFloat:
        return "f:" + std::string(static_cast<const char*>(p));
    case cMultiParm::kString:
        return "s:" + std::string(static_cast<const char*>(p));
    default:
        return "?";
    }
}

void RecordCmd(sCmdMsg* msg) {
    sSeen seen{msg->data, {}};
    for (unsigned i = 0; i < msg->args.Size(); ++i)
        seen.args.push_back(Describe(msg->args[i]));
    g_Seen.push_back(seen);
    // Writing the result only on request lets the other tests see the success result of a handler
    // that sets none.
    if (g_HandlerResult != 0)
        msg->result = g_HandlerResult;
}

int g_IntVar = 0;
float g_FloatVar = 0.0f;
// The array must have kVariableTextSize bytes, because a descriptor carries just a pointer and no
// length for the text to be cut to.
char g_TextVar[cCmdMapBase::kVariableTextSize] = "";

// Function records share RecordCmd, so the data value is what tells two of them apart. Variable
// records have no handler and carry the address of their target instead.
#define QA_FN(name, data, fmt) \
    { {name, "AppGlobal", data, fmt, "test command", 0, nullptr, kCmdFunction, nullptr}, RecordCmd, nullptr }
#define QA_VAR(name, fmt, var) \
    { {name, nullptr, 0, fmt, "test variable", 0, nullptr, kCmdVariable, var}, nullptr, nullptr }

// Built during static construction, before any test runs, as the system's
// own command modules are.
sCmd<tCmdHandler> g_TestCmds[] = {
    QA_FN("qa_iiff", 0, "iiff"),
    QA_FN("qa_set_rot", 1, "iif"),
    QA_FN("qa_set_scale", 2, "iiff"),
    QA_FN("qa_text", 0, "s"),
    QA_FN("qa_text_int", 0, "si"),
    QA_FN("qa_none", 0, ""),
    {{"qa_nohandler", nullptr, 0, "", "no handler", 0, nullptr, kCmdFunction, nullptr}, nullptr, nullptr},
    QA_FN("qa_badfmt", 0, "x"),
    QA_VAR("qa_int_var", "i", &g_IntVar),
    QA_VAR("qa_float_var", "f", &g_FloatVar),
    QA_VAR("qa_text_var", "s", g_TextVar),
    {{nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr}, nullptr, nullptr},
};
cGlobalCmdMap g_TestCmdMap(g_TestCmds);
// The map is defined first because the receiver is given its address. Objects in one source file
// are destroyed in reverse order, so the map also outlives the receiver.
cGlobalFuncCmdReceiver g_TestCmdReceiver(&g_TestCmdMap);

// Built before every other static object of the program and so destroyed
// after all of them, the command manager's registry included: a connection
// made by a test is taken down after the registry is gone.
class cLateReceiver : public cCTSAO1<ICmdReceiver, &IID_ICmdReceiver> {
public:
    cLateReceiver() : m_Map(g_TestCmds) {}
    ~cLateReceiver() override {
        // Without a call to Connect there is nothing to take down, as when a filter leaves out the
        // one test that connects.
        if (m_Connected)
            CmdDisconnectReceiver(this, &m_Map);
    }
    void Connect() {
        // The connection is made with this receiver and map as a pair, and the destructor names
        // the same pair.
        CmdConnectReceiver(this, &m_Map);
        m_Connected = true;
    }
    eCmdResult OnCommand(sCmdMsg* msg) override { return m_Map.Dispatch(msg); }

private:
    cGlobalCmdMap m_Map;
    bool m_Connected = false;
};
// Lower priorities are constructed earlier and destroyed later; 101 is the lowest one not reserved
// for the implementation.
cLateReceiver g_LateReceiver __attribute__((init_priority(101)));

class CmdManagerTest : public ::testing::Test {
protected:
    // The manager is asked for before each test, so creating it has to tolerate repeated calls in
    // one process.
    void SetUp() override {
        CmdManagerCreate();
        g_Seen.clear();
        g_HandlerResult = 0;
    }
};

struct sLineCase {
    const char* line;
    eCmdResult result;
    std::vector<std::string> args;  // of the one handler call, when it ran
    const char* console;            // expected console text
};

class CmdLineTest : public CmdManagerTest, public ::testing::WithParamInterface<sLineCase> {};

TEST_P(CmdLineTest, ArgumentsFollowTheFormatOrTheCommandDoesNotRun) {
    const sLineCase& c = GetParam();
    // The capture must exist before the line is executed, or the error text would miss it.
    cConsoleCapture console;
    EXPECT_EQ(CmdExecute(c.line), c.result);
    EXPECT_EQ(console.Text(), c.console);
    // Any result other than S_OK, including S_FALSE for a blank line, requires that the handler
    // was not reached. A bad later argument therefore must not let a partly parsed command
    // through.
    if (c.result == S_OK) {
        // The fatal check protects the access to the first element below.
        ASSERT_EQ(g_Seen.size(), 1u);
        EXPECT_EQ(g_Seen[0].args, c.args);
    } else {
        EXPECT_TRUE(g_Seen.empty());
    }
}

// A text argument at the end of the format takes the rest of the line with its outer blanks
// trimmed, so "My Level File.txt" stays whole, while one followed by another argument takes a
// single word: "first 7" gives "first" and 7. Numbers must be used up completely and fit their
// type, which refuses "3f", 99999999999 and 1e99.
const sLineCase kLineCases[] = {
    {"qa_iiff 12 3 1.5 -2", S_OK, {"i:12", "i:3", "f:1.5", "f:-2"}, ""},
    {"  \tqa_iiff\t12   3 1.5 -2  ", S_OK, {"i:12", "i:3", "f:1.5", "f:-2"}, ""},
    {"QA_IIFF +1 -2 3e2 .5", S_OK, {"i:1", "i:-2", "f:300", "f:0.5"}, ""},
    {"qa_none", S_OK, {}, ""},
    {"qa_text   My Level File.txt  ", S_OK, {"s:My Level File.txt"}, ""},
    {"qa_text_int first 7", S_OK, {"s:first", "i:7"}, ""},
    {"qa_iiff 12 3 1.5", E_FAIL, {}, "qa_iiff: missing argument 4, a number\n"},
    {"qa_text", E_FAIL, {}, "qa_text: missing argument 1, a text\n"},
    {"qa_iiff 12 x 1 2", E_FAIL, {}, "qa_iiff: argument 2 \"x\" is not an integer\n"},
    {"qa_iiff 1.5 2 3 4", E_FAIL, {}, "qa_iiff: argument 1 \"1.5\" is not an integer\n"},
    {"qa_iiff 99999999999 2 3 4", E_FAIL, {}, "qa_iiff: argument 1 \"99999999999\" is not an integer\n"},
    {"qa_iiff 1 2 3f 4", E_FAIL, {}, "qa_iiff: argument 3 \"3f\" is not a number\n"},
    {"qa_iiff 1 2 nan 4", E_FAIL, {}, "qa_iiff: argument 3 \"nan\" is not a number\n"},
    {"qa_iiff 1 2 1e99 4", E_FAIL, {}, "qa_iiff: argument 3 \"1e99\" is not a number\n"},
    {"qa_iiff 1 2 3 4 5", E_FAIL, {}, "qa_iiff: too many arguments\n"},
    {"qa_none extra", E_FAIL, {}, "qa_none: too many arguments\n"},
    {"qa_text_int a b", E_FAIL, {}, "qa_text_int: argument 2 \"b\" is not an integer\n"},
    {"qa_badfmt 1", E_FAIL, {}, "qa_badfmt: bad argument format \"x\"\n"},
    {"no_such_command 1 2", E_NOTIMPL, {}, "Unknown command: no_such_command\n"},
    {"", S_FALSE, {}, ""},
    {"   \t ", S_FALSE, {}, ""},
};

INSTANTIATE_TEST_SUITE_P(Lines, CmdLineTest, ::testing::ValuesIn(kLineCases));

TEST_F(CmdManagerTest, NullLineDoesNothing) {
    cConsoleCapture console;
    EXPECT_EQ(CmdExecute(nullptr), S_FALSE);
    EXPECT_EQ(console.Text(), "");
}

TEST_F(CmdManagerTest, EachCommandCarriesItsRecordsDataValue) {
    ASSERT_EQ(CmdExecute("qa_iiff 1 2 3 4"), S_OK);
    ASSERT_EQ(CmdExecute("qa_set_rot 12 3 1.5"), S_OK);
    ASSERT_EQ(CmdExecute("qa_set_scale 1 2 3 4"), S_OK);
    ASSERT_EQ(g_Seen.size(), 3u);
    EXPECT_EQ(g_Seen[0].data, 0);
    EXPECT_EQ(g_Seen[1].data, 1);
    EXPECT_EQ(g_Seen[2].data, 2);
}

TEST_F(CmdManagerTest, ResultIsTheReceiversResult) {
    g_HandlerResult = 42;
    EXPECT_EQ(CmdExecute("qa_none"), 42);
    // The name is known but has no handler, which gives 1 and not the E_NOTIMPL of an unknown
    // name.
    EXPECT_EQ(CmdExecute("qa_nohandler"), 1);
}

TEST_F(CmdManagerTest, VariableCommandsSetTheirVariables) {
    ASSERT_EQ(CmdExecute("qa_int_var -17"), S_OK);
    EXPECT_EQ(g_IntVar, -17);
    ASSERT_EQ(CmdExecute("qa_float_var 2.25"), S_OK);
    EXPECT_EQ(g_FloatVar, 2.25f);
    ASSERT_EQ(CmdExecute("qa_text_var hello there"), S_OK);
    EXPECT_STREQ(g_TextVar, "hello there");

    const std::string longText(400, 'z');
    ASSERT_EQ(CmdExecute(("qa_text_var " + longText).c_str()), S_OK);
    // The expected text leaves the last byte of the array for the terminator.
    EXPECT_EQ(std::string(g_TextVar), longText.substr(0, sizeof(g_TextVar) - 1));

    // Holds back the error message of the refused value below; the variable must keep its 5.
    cConsoleCapture console;
    g_IntVar = 5;
    EXPECT_EQ(CmdExecute("qa_int_var five"), E_FAIL);
    EXPECT_EQ(g_IntVar, 5);
}

TEST_F(CmdManagerTest, DoVariableCommandRefusesWhatItCannotSet) {
    cConsoleCapture console;
    sCmdDesc noVariable = {"qa_broken", nullptr, 0, "i", "", 0, nullptr, kCmdVariable, nullptr};
    sCmdMsg msg;
    // The argument itself is valid, so the missing variable address is the sole cause of the
    // failure.
    msg.args.SetSize(1);
    msg.args[0].SetInt(3);
    EXPECT_EQ(g_TestCmdMap.DoVariableCommand(nullptr, &noVariable, &msg), E_FAIL);
    // The failure is stored in the message as well as returned.
    EXPECT_EQ(msg.result, E_FAIL);

    int target = 9;
    sCmdDesc intDesc = {"qa_int", nullptr, 0, "i", "", 0, nullptr, kCmdVariable, &target};
    sCmdMsg empty;
    EXPECT_EQ(g_TestCmdMap.DoVariableCommand(&target, &intDesc, &empty), E_FAIL);
    EXPECT_EQ(target, 9);
    EXPECT_EQ(console.Text(), "qa_broken: not a settable variable\nqa_int: missing value\n");

    sCmdMsg fromText;
    fromText.args.SetSize(1);
    // A text argument is converted for an integer variable, so "12" arrives as 12.
    fromText.args[0].SetString("12");
    EXPECT_EQ(g_TestCmdMap.DoVariableCommand(&target, &intDesc, &fromText), S_OK);
    EXPECT_EQ(target, 12);
}

TEST_F(CmdManagerTest, FirstConnectedListKnowingTheNameGetsTheCommandUntilDisconnected) {
    // Being static, the counter can be used by the lambdas without a capture, which they need in
    // order to convert to plain function pointers. It is reset because it survives a repeated run
    // of the test.
    static int otherCalls = 0;
    otherCalls = 0;
    // The name qa_none also exists in g_TestCmds, whereas qa_local exists only here; the pair
    // shows both precedence and fallthrough to a later connection.
    static sCmd<tCmdHandler> otherCmds[] = {
        {{"qa_none", nullptr, 0, "", "", 0, nullptr, kCmdFunction, nullptr}, [](sCmdMsg*) { ++otherCalls; }, nullptr},
        {{"qa_local", nullptr, 0, "", "", 0, nullptr, kCmdFunction, nullptr}, [](sCmdMsg*) { ++otherCalls; }, nullptr},
        {{nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr}, nullptr, nullptr},
    };
    {
        cGlobalCmdMap map(otherCmds);
        // The end of this block destroys the receiver, which ends its connection and makes
        // qa_local unknown again.
        cGlobalFuncCmdReceiver receiver(&map);
        EXPECT_EQ(CmdExecute("qa_none"), S_OK);
        EXPECT_EQ(g_Seen.size(), 1u);  // the earlier connection wins
        EXPECT_EQ(otherCalls, 0);
        EXPECT_EQ(CmdExecute("qa_local"), S_OK);
        EXPECT_EQ(otherCalls, 1);
    }
    cConsoleCapture console;
    EXPECT_EQ(CmdExecute("qa_local"), E_NOTIMPL);
    EXPECT_EQ(console.Text(), "Unknown command: qa_local\n");
}

TEST_F(CmdManagerTest, DisconnectOfAnUnknownPairChangesNothing) {
    cGlobalCmdMap map(g_TestCmds);
    // The receiver is connected, but with a different map. Receiver and map must both match, so
    // its real connection stays.
    CmdDisconnectReceiver(&g_TestCmdReceiver, &map);
    CmdDisconnectReceiver(nullptr, nullptr);
    EXPECT_EQ(CmdExecute("qa_none"), S_OK);
}

TEST(CmdMapBase, IteratesLooksUpAndFilesInTableOrder) {
    cGlobalCmdMap map(g_TestCmds);
    std::vector<std::string> names;
    void* cursor = nullptr;
    for (const sCmdDesc* desc = map.IterFirst(&cursor); desc; desc = map.IterNext(&cursor))
        names.push_back(desc->name);
    EXPECT_EQ(map.IterNext(&cursor), nullptr);
    map.IterDone(&cursor);
    // The closing record with the null name is not counted.
    ASSERT_EQ(names.size(), sizeof(g_TestCmds) / sizeof(g_TestCmds[0]) - 1);
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(names[i], g_TestCmds[i].name);

    EXPECT_EQ(map.Lookup("Qa_Set_Rot"), &g_TestCmds[1]);
    // This is the beginning of two names in the table; a lookup needs the whole name.
    EXPECT_EQ(map.Lookup("qa_set"), nullptr);
    EXPECT_EQ(map.Lookup(nullptr), nullptr);

    static sCmd<tCmdHandler> emptyTable[] = {
        {{nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr}, nullptr, nullptr}};
    cGlobalCmdMap empty(emptyTable);
    EXPECT_EQ(empty.IterFirst(&cursor), nullptr);
    empty.IterDone(&cursor);
    sCmdMsg msg;
    msg.name = "anything";
    EXPECT_EQ(empty.Dispatch(&msg), E_NOTIMPL);
}

TEST(CmdMapBase, AnswersCmdListAndUnknown) {
    cGlobalCmdMap map(g_TestCmds);
    void* list = nullptr;
    void* unknown = nullptr;
    ASSERT_EQ(map.QueryInterface(IID_ICmdList, &list), S_OK);
    ASSERT_EQ(map.QueryInterface(IID_IUnknown, &unknown), S_OK);
    EXPECT_EQ(list, static_cast<ICmdList*>(&map));
    // Asking for IUnknown must give the same pointer, since COM identifies an object by it.
    EXPECT_EQ(unknown, list);
    // The map starts with one reference and each successful query adds one, making three; the two
    // releases return 2 and 1. The last reference is left alone because the map lives on the
    // stack.
    EXPECT_EQ(map.Release(), 2u);
    EXPECT_EQ(map.Release(), 1u);
}

// The assertion just shows that commands still work with the additional connection. The disconnect
// itself runs in the destructor of g_LateReceiver, so trouble there would show at process exit and
// not as a failure of this test.
TEST_F(CmdManagerTest, DisconnectAfterTheRegistryIsGoneIsHarmless) {
    g_LateReceiver.Connect();  // disconnects at exit, after the registry's end
    EXPECT_EQ(CmdExecute("qa_none"), S_OK);
}

}  // namespace
