/*
 * Tests how a command map finds a message's command by name and then calls one of its two handlers
 * or sets its variable, and how a receiver brings console commands to the map. The static table,
 * map and receiver are shared between tests, while the handlers log to g_Calls, which the fixture
 * clears before each test. A dispatch reports its result twice, as the return value and in the
 * message. A receiver is connected for as long as it lives, so its map has to outlive it.
 */
#include "comtools/apis/cmdmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quillon/cmdman.h"
#include "quillon/log.h"
#include "test_interfaces.h"

namespace {

std::vector<std::string> g_Calls;

// The data value tells apart commands that share this handler: the row tpl_shared_2 carries 2 and
// logs "run tpl_shared_2 2".
void RunHandler(sCmdMsg* msg) {
    g_Calls.push_back("run " + std::string(msg->name.Text()) + " " + std::to_string(msg->data));
}
void SecondHandler(sCmdMsg* msg) { g_Calls.push_back("second " + std::string(msg->name.Text())); }
// Writes its own result into the message, which Dispatch must then return: 42, not 0.
void FailingHandler(sCmdMsg* msg) {
    g_Calls.push_back("failing");
    msg->result = 42;
}

int g_TestVariable = 7;

// The rows cover the outcomes of a dispatch: both handlers, either one missing, a variable, and
// kind 3, which is neither function nor variable. The row with the null name ends the table and is
// not filed, so the map holds nine commands. Tests rely on the order: tpl_failing must stay at
// index 3.
sCmd<tCmdHandler> g_Commands[] = {
    {{"tpl_run", "AppGlobal", 0, "", "runs", 0, nullptr, kCmdFunction, nullptr}, RunHandler, SecondHandler},
    {{"tpl_one_way", nullptr, 0, "", "no second handler", 0, nullptr, kCmdFunction, nullptr}, RunHandler, nullptr},
    {{"tpl_no_handler", nullptr, 0, "", "nothing to call", 0, nullptr, kCmdFunction, nullptr}, nullptr, SecondHandler},
    {{"tpl_failing", nullptr, 0, "", "sets its own result", 0, nullptr, kCmdFunction, nullptr},
     FailingHandler,
     nullptr},
    {{"tpl_variable", nullptr, 0, "i", "an int variable", 0, nullptr, kCmdVariable, &g_TestVariable}, nullptr, nullptr},
    {{"tpl_odd_kind", nullptr, 0, "", "neither kind", 0, nullptr, 3, nullptr}, RunHandler, nullptr},
    {{"tpl_shared_0", nullptr, 0, "", "shared handler", 0, nullptr, kCmdFunction, nullptr}, RunHandler, nullptr},
    {{"tpl_shared_1", nullptr, 1, "", "shared handler", 0, nullptr, kCmdFunction, nullptr}, RunHandler, nullptr},
    {{"tpl_shared_2", nullptr, 2, "", "shared handler", 0, nullptr, kCmdFunction, nullptr}, RunHandler, nullptr},
    {{nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr}, nullptr, nullptr},
};

// Built during static construction, as every module that offers commands
// does: the table, then the map, then the receiver.
cGlobalCmdMap g_CmdMap(g_Commands);
// Defined after the map, so it is also destroyed before it.
cGlobalFuncCmdReceiver g_CmdReceiver(&g_CmdMap);

sCmd<tCmdHandler> g_EmptyTable[] = {
    {{nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr}, nullptr, nullptr}};

sCmd<tCmdHandler> g_LocalCommands[] = {
    {{"tpl_local", nullptr, 5, "", "lives in one test", 0, nullptr, kCmdFunction, nullptr}, RunHandler, nullptr},
    {{nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr}, nullptr, nullptr},
};

class CmdMap : public ::testing::Test {
protected:
    void SetUp() override { g_Calls.clear(); }

    eCmdResult Dispatch(const char* name, int type) {
        sCmdMsg msg;
        msg.name = name;
        msg.type = type;
        const eCmdResult result = g_CmdMap.Dispatch(&msg);
        // Checked here so that each test using this helper covers both ways the result is
        // reported.
        EXPECT_EQ(msg.result, result);
        return result;
    }
};

TEST_F(CmdMap, FilesTheTableInOrderUpToTheEndRecord) {
    void* cursor = nullptr;
    std::vector<std::string> names;
    for (const sCmdDesc* desc = g_CmdMap.IterFirst(&cursor); desc != nullptr; desc = g_CmdMap.IterNext(&cursor))
        names.push_back(desc->name);
    g_CmdMap.IterDone(&cursor);
    ASSERT_EQ(names.size(), 9u);
    EXPECT_EQ(names.front(), "tpl_run");
    EXPECT_EQ(names.back(), "tpl_shared_2");
    const sCmdDesc* desc = g_CmdMap.Lookup("tpl_failing");
    // DescToCmd leads from the description back to the whole record with its handlers. The address
    // is that of the table row, so the map refers to the caller's table and the table must outlive
    // it.
    EXPECT_EQ(cGlobalCmdMap::DescToCmd(desc), &g_Commands[3]);
}

TEST_F(CmdMap, EmptyTableAnswersNotImplementedForEverything) {
    cGlobalCmdMap empty(g_EmptyTable);
    sCmdMsg msg;
    msg.name = "tpl_run";
    // 0x80004001 is E_NOTIMPL, the same answer a filled map gives for an unknown name.
    EXPECT_EQ(empty.Dispatch(&msg), static_cast<eCmdResult>(0x80004001u));
    EXPECT_EQ(msg.result, E_NOTIMPL);
}

TEST_F(CmdMap, DispatchResults) {
    struct sCase {
        const char* name;
        int type;
        eCmdResult result;
        std::vector<std::string> calls;
    };
    // A missing second handler counts as success, but a missing first one gives 1 for either
    // message, so the second handler of tpl_no_handler is not reached. Type 7 is neither message
    // and an odd kind is neither command: both give 0 and call nothing.
    const sCase cases[] = {
        {"tpl_unknown", kCmdMsgRun, E_NOTIMPL, {}},
        {"tpl_run", kCmdMsgRun, 0, {"run tpl_run 0"}},
        {"tpl_run", kCmdMsgSecond, 0, {"second tpl_run"}},
        {"tpl_run", 7, 0, {}},
        {"tpl_one_way", kCmdMsgSecond, 0, {}},
        {"tpl_no_handler", kCmdMsgRun, 1, {}},
        {"tpl_no_handler", kCmdMsgSecond, 1, {}},
        {"tpl_failing", kCmdMsgRun, 42, {"failing"}},
        {"tpl_odd_kind", kCmdMsgRun, 0, {}},
    };
    for (const sCase& c : cases) {
        g_Calls.clear();
        EXPECT_EQ(Dispatch(c.name, c.type), c.result) << c.name << " type " << c.type;
        EXPECT_EQ(g_Calls, c.calls) << c.name << " type " << c.type;
    }
}

TEST_F(CmdMap, VariableIsSetOnlyByTheRunMessage) {
    g_TestVariable = 7;
    sCmdMsg msg;
    msg.name = "tpl_variable";
    msg.args.SetSize(1);
    msg.args[0].SetInt(12);
    // The second message goes first, while the variable still holds 7: it succeeds and changes
    // nothing, although the argument 12 is already in place.
    msg.type = kCmdMsgSecond;
    EXPECT_EQ(g_CmdMap.Dispatch(&msg), 0);
    EXPECT_EQ(g_TestVariable, 7);
    msg.type = kCmdMsgRun;
    EXPECT_EQ(g_CmdMap.Dispatch(&msg), 0);
    EXPECT_EQ(g_TestVariable, 12);
}

TEST_F(CmdMap, VariableSetterResultIsPassedOn) {
    cConsoleCapture console;
    sCmdMsg msg;
    msg.name = "tpl_variable";  // no argument: the setter fails
    // The type was left as constructed, and the message still reaches the setter as a run message
    // does.
    EXPECT_EQ(g_CmdMap.Dispatch(&msg), E_FAIL);
}

TEST_F(CmdMap, OnCommandReturnsWhatDispatchReturned) {
    for (const char* name : {"tpl_unknown", "tpl_run", "tpl_no_handler", "tpl_failing"}) {
        // Each path gets a message of its own, because a dispatch writes its result into the
        // message.
        sCmdMsg viaMap, viaReceiver;
        viaMap.name = name;
        viaReceiver.name = name;
        EXPECT_EQ(g_CmdReceiver.OnCommand(&viaReceiver), g_CmdMap.Dispatch(&viaMap)) << name;
    }
}

TEST_F(CmdMap, StaticReceiverDeliversConsoleCommandsWithTheirDataValues) {
    for (const char* line : {"tpl_shared_0", "tpl_shared_1", "tpl_shared_2"})
        EXPECT_EQ(CmdExecute(line), 0) << line;
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"run tpl_shared_0 0", "run tpl_shared_1 1", "run tpl_shared_2 2"}));
}

TEST_F(CmdMap, ReceiverDisconnectsWhenDestroyed) {
    cConsoleCapture console;
    {
        cGlobalCmdMap map(g_LocalCommands);
        // Declared after the map, so at the end of the scope the receiver disconnects before its
        // map is destroyed.
        cGlobalFuncCmdReceiver receiver(&map);
        EXPECT_EQ(CmdExecute("tpl_local"), 0);
    }
    EXPECT_EQ(CmdExecute("tpl_local"), E_NOTIMPL);
    // One entry for two attempts: the second never reached the handler.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"run tpl_local 5"}));
}

TEST_F(CmdMap, MapAndReceiverAnswerTheirInterfaces) {
    void* out = nullptr;
    ASSERT_EQ(g_CmdMap.QueryInterface(IID_ICmdList, &out), S_OK);
    EXPECT_EQ(out, static_cast<ICmdList*>(&g_CmdMap));
    static_cast<ICmdList*>(out)->Release();
    ASSERT_EQ(g_CmdReceiver.QueryInterface(IID_IUnknown, &out), S_OK);
    EXPECT_EQ(out, static_cast<ICmdReceiver*>(&g_CmdReceiver));
    static_cast<ICmdReceiver*>(out)->Release();
    // The query's reference has been returned, and the receiver built on this map holds no counted
    // one, so the order of definition alone keeps the map alive for it.
    EXPECT_EQ(RefCount(&g_CmdMap), 1u);
}

}  // namespace
