/*
 * Decides where diagnostics go and rewires the output streams to match. The rules call only the
 * ConsolePlatform interface, and Win32Console forwards each step to Windows, the C runtime or the
 * engine. Opening an own console runs in a fixed order: allocate, reopen both streams, then resync
 * the C++ streams and the engine.
 */
#include "console.h"

#include <windows.h>

#include <io.h>

#include <cstdio>
#include <iostream>

#include "orvanta/engine_api.h"

namespace orvanta::host {
namespace {

class Win32Console final : public ConsolePlatform {
public:
    bool AttachParentConsole() override { return ::AttachConsole(ATTACH_PARENT_PROCESS) != FALSE; }
    bool DebuggerPresent() override { return ::IsDebuggerPresent() != FALSE; }
    bool AllocateConsole() override { return ::AllocConsole() != FALSE; }
    bool ReopenStandardOutput() override { return Reopen(stdout); }
    bool ReopenStandardError() override { return Reopen(stderr); }
    void DuplicateStandardOutputOnto(int descriptor) override { ::_dup2(::_fileno(stdout), descriptor); }
    void SyncStreamsWithStdio() override { std::ios::sync_with_stdio(true); }
    void ResyncEngineOutputStreams() override { ::OrvantaEngineResyncOutputStreams(); }

private:
    static bool Reopen(FILE* stream) {
        FILE* reopened = nullptr;
        return ::freopen_s(&reopened, "CONOUT$", "w", stream) == 0;
    }
};

}  // namespace

ConsolePlatform& SystemConsole() {
    // Built on first use and kept until the process ends, so callers may hold the reference.
    static Win32Console console;
    return console;
}

void SetUpConsole(ConsolePlatform& platform) {
    // An attached parent console already has working streams: leave them be.
    if (!platform.AttachParentConsole() && platform.DebuggerPresent()) {
        OpenOwnConsole(platform);
    }
}

void OpenOwnConsole(ConsolePlatform& platform) {
    // Fails when the process already has a console, for one; the streams are then left untouched.
    if (!platform.AllocateConsole()) {
        return;
    }
    if (!platform.ReopenStandardOutput()) {
        platform.DuplicateStandardOutputOnto(1);
    }
    // Comes after standard output because the fallback for standard error is a duplicate of that
    // stream.
    if (!platform.ReopenStandardError()) {
        platform.DuplicateStandardOutputOnto(2);
    }
    platform.SyncStreamsWithStdio();
    // The engine bound its output before this console existed.
    platform.ResyncEngineOutputStreams();
}

}  // namespace orvanta::host
