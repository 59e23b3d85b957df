// orvanta.exe as a user starts it: with the stand-ins beside it, taking
// their orders from the environment.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "program_folder.h"
#include "standin_records.h"

namespace orvanta::test {
namespace {

// Reads until ReadFile fails, as it does once every write handle is closed and the pipe is
// drained. The caller must have closed its own write end first, or the last read would wait
// forever.
std::string ReadAll(HANDLE pipe) {
    std::string text;
    char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(pipe, buffer, sizeof(buffer), &read, nullptr) && read > 0) {
        text.append(buffer, read);
    }
    return text;
}

std::string HexOf(const std::string& utf8) {
    std::string hex;
    for (const unsigned char byte : utf8) {
        char pair[3];
        std::snprintf(pair, sizeof(pair), "%02x", byte);
        hex += pair;
    }
    return hex;
}

// Holds copies of all a run left behind, so tests can examine it after the process, its pipes and
// its log file are gone.
struct HostRun {
    DWORD exitCode = 0;
    std::string standardOutput;
    std::string standardError;
    std::vector<StandInCall> calls;

    // Gives the first call of that name, or null. The pointer leads into `calls`, so it is good
    // only while this HostRun lives and the vector is unchanged.
    const StandInCall* Find(const std::string& name) const {
        for (const StandInCall& call : calls) {
            if (call.name == name) {
                return &call;
            }
        }
        return nullptr;
    }
};

// One output channel of the child. Both handles belong to this object.
struct Pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;

    Pipe() {
        SECURITY_ATTRIBUTES inheritable{};
        inheritable.nLength = sizeof(inheritable);
        // CreatePipe makes both ends inheritable with this; the read end is then taken back, so
        // the child receives just the end it writes to.
        inheritable.bInheritHandle = TRUE;
        ::CreatePipe(&read, &write, &inheritable, 0);
        ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    }
    ~Pipe() {
        CloseWrite();
        ::CloseHandle(read);
    }
    // May be called twice: the null check lets the destructor call it again after RunHost has
    // closed the end early.
    void CloseWrite() {
        if (write != nullptr) {
            ::CloseHandle(write);
            write = nullptr;
        }
    }
};

// Starts orvanta.exe with `arguments` after the program name and waits for
// it to end.
HostRun RunHost(const std::wstring& arguments, std::vector<std::pair<const wchar_t*, const wchar_t*>> orders,
                const std::wstring& workingDirectory = {}) {
    wchar_t temporary[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temporary);
    wchar_t logPath[MAX_PATH];
    ::GetTempFileNameW(temporary, L"orv", 0, logPath);
    // GetTempFileNameW has created a fresh, empty file under a unique name, so each run reads only
    // its own records.
    orders.emplace_back(L"ORVANTA_STANDIN_LOG", logPath);
    // The child gets no environment block of its own and inherits this process's variables, so the
    // orders must be set here before the start. They are removed again afterwards to keep them out
    // of later runs.
    for (const auto& [name, value] : orders) {
        ::SetEnvironmentVariableW(name, value);
    }

    Pipe output;
    Pipe error;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output.write;
    startup.hStdError = error.write;
    // The quotes keep a folder name with spaces in one piece. CreateProcessW may write into the
    // command line, which is why it is a modifiable string.
    std::wstring commandLine = L"\"" + ProgramFolder() + L"\\orvanta.exe\"";
    if (!arguments.empty()) {
        commandLine += L" " + arguments;
    }
    PROCESS_INFORMATION process{};
    BOOL started = FALSE;
    // Wine now and then fails a process start with an internal error and
    // succeeds when asked again; what is tested starts after that.
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        started = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                   workingDirectory.empty() ? nullptr : workingDirectory.c_str(), &startup,
                                   &process);
        // Any other error is final and ends the attempts at once.
        if (!started && ::GetLastError() != ERROR_INTERNAL_ERROR) {
            break;
        }
    }
    for (const auto& [name, value] : orders) {
        ::SetEnvironmentVariableW(name, nullptr);
    }
    // The child has its own copies by now. While this process kept a write end open, ReadAll would
    // never see the end of the output.
    output.CloseWrite();
    error.CloseWrite();

    HostRun run;
    EXPECT_TRUE(started) << "CreateProcessW failed: " << ::GetLastError();
    if (started) {
        // A host that hangs is killed with exit code 99 and reported. The second wait makes sure
        // it has really ended before the exit code and the log are read.
        if (::WaitForSingleObject(process.hProcess, 15000) != WAIT_OBJECT_0) {
            ::TerminateProcess(process.hProcess, 99);
            ADD_FAILURE() << "orvanta.exe did not end";
            ::WaitForSingleObject(process.hProcess, INFINITE);
        }
        ::GetExitCodeProcess(process.hProcess, &run.exitCode);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        run.standardOutput = ReadAll(output.read);
        run.standardError = ReadAll(error.read);
    }
    run.calls = StandInCallsFromFile(logPath);
    ::DeleteFileW(logPath);
    return run;
}

// Makes the run end by itself; without this order nobody would close the window and RunHost would
// run into its time limit.
const std::pair<const wchar_t*, const wchar_t*> kFrameThenClose{L"ORVANTA_STANDIN_RUN", L"frame-then-close"};

TEST(Process, ClosingTheWindowEndsWithZero) {
    const HostRun run = RunHost(L"", {kFrameThenClose});
    EXPECT_EQ(run.exitCode, 0u);
    // Hook records are left out because their number depends on which messages the system sends;
    // the remaining calls have a fixed order.
    std::vector<StandInCall> calls;
    for (const StandInCall& call : run.calls) {
        if (call.name != "HandleTopLevelWindowProc") {
            calls.push_back(call);
        }
    }
    EXPECT_EQ(Names(calls),
              (std::vector<std::string>{"GetDpiForMonitor", "ViewControllerCreate", "ViewControllerGetEngine",
                                        "ViewControllerGetView", "EngineGetPluginRegistrar",
                                        "PluginRegisterWithRegistrar", "ViewGetNativeWindow",
                                        "EngineSetNextFrameCallback", "ViewControllerForceRedraw",
                                        "BeforeFrame", "AfterFrame", "ViewControllerDestroy"}));
    ASSERT_NE(run.Find("AfterFrame"), nullptr);
    // The two records enclose the first frame, so 0 and then 1 show that this frame is what made
    // the window visible.
    EXPECT_EQ((*run.Find("BeforeFrame"))["visible"], "0");
    EXPECT_EQ((*run.Find("AfterFrame"))["visible"], "1");
    EXPECT_EQ((*run.Find("ViewControllerDestroy"))["quitPending"], "0");
    // Started without a console and without a debugger: no console of its
    // own, so the engine is never told to rebind its output.
    EXPECT_EQ(run.Find("EngineResyncOutputStreams"), nullptr);
    EXPECT_EQ(run.standardError, "");
}

TEST(Process, FailedViewControllerEndsWithOne) {
    const HostRun run = RunHost(L"", {kFrameThenClose, {L"ORVANTA_STANDIN_FAIL", L"1"}});
    EXPECT_EQ(run.exitCode, 1u);
    std::string error = run.standardError;
    // The child's error stream may turn a line feed into carriage return and line feed, so only
    // the text itself is compared.
    std::erase(error, '\r');
    EXPECT_EQ(error, "Failed to create view controller.\n");
    EXPECT_EQ(run.standardOutput, "");
    EXPECT_EQ(run.Find("EngineGetPluginRegistrar"), nullptr);
    EXPECT_EQ(run.Find("BeforeFrame"), nullptr) << "nothing shown";
    EXPECT_NE(run.Find("ViewControllerDestroy"), nullptr) << "released when the window object goes";
}

TEST(Process, CommandLineBecomesEntryArguments) {
    struct ArgumentsCase {
        const char* what;
        std::wstring commandLineTail;
        std::vector<std::string> expected;
    };
    // Some literals below are split because a hex escape takes in every hex digit that follows:
    // \xD800 directly before "c" would read as one larger number.
    const ArgumentsCase cases[] = {
        {"none", L"", {}},
        {"empty middle argument keeps its place", L"one \"\" three", {"one", "", "three"}},
        {"unpaired surrogate becomes empty in its place",
         L"a b\xD800"
         L"c d",
         {"a", "", "d"}},
        {"non-ASCII as UTF-8",
         L"Gr\u00FC\u00DFe \"\u65E5\u672C \u8A9E\" \xD83D\xDE00",
         {"Gr\xC3\xBC\xC3\x9F"
          "e",
          "\xE6\x97\xA5\xE6\x9C\xAC \xE8\xAA\x9E", "\xF0\x9F\x98\x80"}},
    };
    for (const ArgumentsCase& row : cases) {
        SCOPED_TRACE(row.what);
        const HostRun run = RunHost(row.commandLineTail, {kFrameThenClose});
        EXPECT_EQ(run.exitCode, 0u);
        const StandInCall* create = run.Find("ViewControllerCreate");
        ASSERT_NE(create, nullptr);
        // Checked before the loop, so that no argument is looked up beyond those recorded. For
        // `one "" three` the count is 3, the empty one included.
        ASSERT_EQ((*create)["argc"], std::to_string(row.expected.size()));
        EXPECT_EQ((*create)["argv"], row.expected.empty() ? "null" : "set");
        for (size_t index = 0; index < row.expected.size(); ++index) {
            EXPECT_EQ((*create)["arg" + std::to_string(index)], HexOf(row.expected[index]))
                << "argument " << index;
        }
    }
}

TEST(Process, LongestCommandLineArrivesWhole) {
    // Has the same form as the prefix RunHost puts before the arguments, quotes and space
    // included, so its length can be subtracted. With a 50-character prefix, 32,716 characters are
    // left for the argument.
    const std::wstring program = L"\"" + ProgramFolder() + L"\\orvanta.exe\" ";
    // 32,767 characters with the terminator: the most Windows accepts.
    const std::wstring argument(32766 - program.size(), L'x');
    const HostRun run = RunHost(argument, {kFrameThenClose});
    EXPECT_EQ(run.exitCode, 0u);
    const StandInCall* create = run.Find("ViewControllerCreate");
    ASSERT_NE(create, nullptr);
    EXPECT_EQ((*create)["argc"], "1");
    // "x" is one byte in UTF-8 and each byte is recorded as two hex digits, so a shortened
    // argument would show in the length.
    EXPECT_EQ((*create)["arg0"].size(), 2 * argument.size());
}

TEST(Process, DataPathsStayRelativeWhateverTheWorkingDirectory) {
    wchar_t temporary[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temporary);
    // Runs once from the program's own folder and once from an unrelated one; the recorded paths
    // must be the same text both times.
    for (const std::wstring& directory : {ProgramFolder(), std::wstring(temporary)}) {
        const HostRun run = RunHost(L"", {kFrameThenClose}, directory);
        EXPECT_EQ(run.exitCode, 0u);
        const StandInCall* create = run.Find("ViewControllerCreate");
        ASSERT_NE(create, nullptr);
        EXPECT_EQ((*create)["assets"], "data\\app_assets");
        EXPECT_EQ((*create)["icu"], "data\\icudtl.dat");
        EXPECT_EQ((*create)["app"], "data\\app.so");
        EXPECT_EQ((*create)["entry"], "");
    }
}

}  // namespace
}  // namespace orvanta::test
