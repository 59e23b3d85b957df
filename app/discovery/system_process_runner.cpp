#include "discovery/system_process_runner.h"

#include <QProcess>
#include <string>

#include <qcoro/qcorosignal.h>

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
    // QProcess reports the end of a run, started or not, by going back to
    // NotRunning; it does so only after draining both pipes.
    while (process.state() != QProcess::NotRunning) {
        co_await qCoro(&process, &QProcess::stateChanged);
    }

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
