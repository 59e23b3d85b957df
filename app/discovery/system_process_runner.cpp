#include "discovery/system_process_runner.h"

#include <QProcess>
#include <coroutine>
#include <memory>

#include "discovery/child_output.h"
#include "discovery/child_process_tree.h"

namespace orvanta::app {
namespace {

// Exit code reported for a child killed by a signal: any non-zero value means
// "the command failed", which is all a caller may rely on.
constexpr int kCrashedExitCode = -1;

// Waits until a started process has ended: it finished, or it failed to
// start after all. Resumes from the event loop rather than inside QProcess's
// own signal, so the waiting coroutine may destroy the process at once.
class ProcessEnd {
public:
    explicit ProcessEnd(QProcess& process) : process_(process) {}

    bool await_ready() const noexcept { return process_.state() == QProcess::NotRunning; }

    void await_suspend(std::coroutine_handle<> waiting) {
        auto resumed = std::make_shared<bool>(false);
        auto resumeOnce = [waiting, resumed] {
            if (!*resumed) {
                *resumed = true;
                waiting.resume();
            }
        };
        QObject::connect(&process_, &QProcess::finished, &process_, resumeOnce, Qt::QueuedConnection);
        QObject::connect(
            &process_, &QProcess::errorOccurred, &process_,
            [resumeOnce](QProcess::ProcessError error) {
                if (error == QProcess::FailedToStart) {
                    resumeOnce();
                }
            },
            Qt::QueuedConnection);
    }

    void await_resume() const noexcept {}

private:
    QProcess& process_;
};

}  // namespace

QCoro::Task<ProcessOutcome> SystemProcessRunner::run(ProcessCommand command) {
    // The child inherits our environment, so it writes in the encoding that
    // holds now.
    const ChildOutputDecoder decode = decoderForChildOutput();

    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // The child must never wait for input from us.
    process.setStandardInputFile(QProcess::nullDevice());
    // Standard error is drained as it arrives, so that a chatty child cannot
    // block on a full pipe, and is not kept.
    QObject::connect(&process, &QProcess::readyReadStandardError, &process,
                     [&process] { process.readAllStandardError(); });

    ChildProcessTree tree(process);
    process.start(command.program, command.arguments, QIODevice::ReadOnly);
    if (process.state() != QProcess::NotRunning) {
        tree.adoptStarted();
    }
    // QProcess announces the end only after draining both pipes.
    co_await ProcessEnd(process);

    if (process.error() == QProcess::FailedToStart) {
        throw ProcessStartError(process.errorString().toStdString());
    }
    ProcessOutcome outcome;
    outcome.exitCode = process.exitStatus() == QProcess::CrashExit ? kCrashedExitCode : process.exitCode();
    // Decoded in one piece: a multi-byte character may straddle two reads.
    outcome.standardOutput = decode(process.readAllStandardOutput());
    co_return outcome;
}

}  // namespace orvanta::app
