#include "discovery/system_process_runner.h"

#include <QProcess>
#include <coroutine>
#include <memory>
#include <string>

#include "discovery/locale_text.h"

#ifdef Q_OS_WIN
#include <QStringDecoder>
#endif

namespace orvanta::app {
namespace {

// Exit code reported for a child killed by a signal: any non-zero value means
// "the command failed", which is all a caller may rely on.
constexpr int kCrashedExitCode = -1;

QString decodeStandardOutput(const QByteArray& bytes, [[maybe_unused]] const std::string& codeset) {
#ifdef Q_OS_WIN
    // On Windows Qt's system decoder is the active ANSI code page.
    QStringDecoder decoder(QStringDecoder::System);
    return decoder.decode(bytes);
#else
    return decodeFromCodeset(bytes, codeset);
#endif
}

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
    // The child inherits our environment, so it writes in the encoding the
    // environment names now, whatever Qt did to this process's own locale.
#ifdef Q_OS_WIN
    const std::string codeset;
#else
    const std::string codeset = environmentCodeset();
#endif

    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // The child must never wait for input from us.
    process.setStandardInputFile(QProcess::nullDevice());
    // Standard error is drained as it arrives, so that a chatty child cannot
    // block on a full pipe, and is not kept.
    QObject::connect(&process, &QProcess::readyReadStandardError, &process,
                     [&process] { process.readAllStandardError(); });

    process.start(command.program, command.arguments, QIODevice::ReadOnly);
    // QProcess announces the end only after draining both pipes.
    co_await ProcessEnd(process);

    if (process.error() == QProcess::FailedToStart) {
        throw ProcessStartError(process.errorString().toStdString());
    }
    ProcessOutcome outcome;
    outcome.exitCode = process.exitStatus() == QProcess::CrashExit ? kCrashedExitCode : process.exitCode();
    // Decoded in one piece: a multi-byte character may straddle two reads.
    outcome.standardOutput = decodeStandardOutput(process.readAllStandardOutput(), codeset);
    co_return outcome;
}

}  // namespace orvanta::app
