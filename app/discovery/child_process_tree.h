#pragma once

#include <memory>

class QProcess;

namespace orvanta::app {

// Keeps a child process and every process it starts tied to this one, so
// that none of them outlives the run: a command the interpreter runs for us
// (cmd.exe /c getmac) is the interpreter's child, not ours, and would
// otherwise go on running when the interpreter is ended or this process
// ends. One body per platform (linux/: nothing to do, the listing program
// is started directly; win32/: a job object).
class ChildProcessTree {
public:
    // Before process.start(): the child starts held.
    explicit ChildProcessTree(QProcess& process);
    ~ChildProcessTree();
    ChildProcessTree(const ChildProcessTree&) = delete;
    ChildProcessTree& operator=(const ChildProcessTree&) = delete;

    // After process.start() returned: takes the started child in, and lets
    // it run.
    void adoptStarted();

private:
    struct Platform;
    std::unique_ptr<Platform> platform_;
};

}  // namespace orvanta::app
