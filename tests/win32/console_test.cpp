/*
 * Runs SetUpConsole against a scripted platform and checks the exact sequence of platform calls it
 * makes. Each row of the table holds the answers the fake gives and the calls expected for them.
 * The fake notes every call in one list, so a missing call, an extra one or a wrong order fails
 * the row, and no real console is touched.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console.h"

namespace orvanta::host {
namespace {

// Answers the console calls as a row says and writes down what was asked.
class FakeConsole final : public ConsolePlatform {
public:
    // The test overwrites all five answers from its row, so these defaults decide nothing there.
    bool attaches = false;
    bool debugger = false;
    bool allocates = true;
    bool reopensOutput = true;
    bool reopensError = true;
    std::vector<std::string> calls;

    bool AttachParentConsole() override { return Note("attach", attaches); }
    bool DebuggerPresent() override { return Note("debugger?", debugger); }
    bool AllocateConsole() override { return Note("alloc", allocates); }
    bool ReopenStandardOutput() override { return Note("reopen stdout", reopensOutput); }
    bool ReopenStandardError() override { return Note("reopen stderr", reopensError); }
    void DuplicateStandardOutputOnto(int descriptor) override {
        calls.push_back("dup stdout onto " + std::to_string(descriptor));
    }
    void SyncStreamsWithStdio() override { calls.push_back("sync"); }
    void ResyncEngineOutputStreams() override { calls.push_back("engine resync"); }

private:
    // Notes the call before giving the prepared answer, so a call that fails is in the list as
    // well.
    bool Note(const char* call, bool answer) {
        calls.push_back(call);
        return answer;
    }
};

struct ConsoleCase {
    const char* what;
    bool attaches;
    bool debugger;
    bool allocates;
    bool reopensOutput;
    bool reopensError;
    std::vector<std::string> expected;
};

TEST(Console, StartUpRules) {
    // The full run, with a debugger present and both streams reopened. A failed reopen adds one
    // call directly after it: if stdout fails, "dup stdout onto 1" comes before "reopen stderr".
    const std::vector<std::string> ownConsole = {
        "attach", "debugger?", "alloc", "reopen stdout", "reopen stderr", "sync", "engine resync"};
    const ConsoleCase cases[] = {
        {"started from a console: its streams stay as they are", true, true, true, true, true, {"attach"}},
        {"from the desktop without a debugger: no console",
         false,
         false,
         true,
         true,
         true,
         {"attach", "debugger?"}},
        {"under a debugger: a console of its own for both streams", false, true, true, true, true,
         ownConsole},
        {"no console to allocate: nothing else happens",
         false,
         true,
         false,
         true,
         true,
         {"attach", "debugger?", "alloc"}},
        {"stdout not reopened: descriptor 1 follows stdout",
         false,
         true,
         true,
         false,
         true,
         {"attach", "debugger?", "alloc", "reopen stdout", "dup stdout onto 1", "reopen stderr", "sync",
          "engine resync"}},
        {"stderr not reopened: descriptor 2 follows stdout",
         false,
         true,
         true,
         true,
         false,
         {"attach", "debugger?", "alloc", "reopen stdout", "reopen stderr", "dup stdout onto 2", "sync",
          "engine resync"}},
    };
    for (const ConsoleCase& row : cases) {
        SCOPED_TRACE(row.what);
        // A new fake for each row, because its list of calls only grows.
        FakeConsole console;
        console.attaches = row.attaches;
        console.debugger = row.debugger;
        console.allocates = row.allocates;
        console.reopensOutput = row.reopensOutput;
        console.reopensError = row.reopensError;
        SetUpConsole(console);
        EXPECT_EQ(console.calls, row.expected);
    }
}

}  // namespace
}  // namespace orvanta::host
