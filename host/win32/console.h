// Where the host's diagnostics go: the parent's console, or one of its own
// under a debugger.
#pragma once

namespace orvanta::host {

// The system calls the console rules make, so the rules can be checked where
// no real console can be attached.
class ConsolePlatform {
public:
    virtual ~ConsolePlatform() = default;

    virtual bool AttachParentConsole() = 0;
    virtual bool DebuggerPresent() = 0;
    virtual bool AllocateConsole() = 0;
    // Reopen the C standard stream on the process's console ("CONOUT$").
    virtual bool ReopenStandardOutput() = 0;
    virtual bool ReopenStandardError() = 0;
    // Makes `descriptor` a duplicate of the standard output stream's.
    virtual void DuplicateStandardOutputOnto(int descriptor) = 0;
    virtual void SyncStreamsWithStdio() = 0;
    virtual void ResyncEngineOutputStreams() = 0;
};

// The platform of this process.
ConsolePlatform& SystemConsole();

// Attaches to the parent's console; without one, opens a console of its own
// only under a debugger. Started from the desktop, the program stays
// console-less.
void SetUpConsole(ConsolePlatform& platform);

// Gives the process a console of its own and points both standard streams,
// and the engine's output, at it.
void OpenOwnConsole(ConsolePlatform& platform);

}  // namespace orvanta::host
