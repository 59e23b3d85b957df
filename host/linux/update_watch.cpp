/*
 * Notices that the program's files on disk have changed and decides when the new build counts as a
 * waiting update. Each tick compares a fresh snapshot with the previous one and with the one taken
 * at construction. A change must look the same on two ticks in a row, pass WhyIncomplete and then
 * answer --version. judged_ keeps the snapshot that last got a verdict, so unchanged files are not
 * tried again. The constructor only prepares the timer; nothing is watched until start() is
 * called.
 */
#include "update_watch.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <memory>

namespace orvanta::host {

namespace {

Q_LOGGING_CATEGORY(lcUpdate, "orvanta.process")

// How long the new program may take to say its version (it asks the
// package manager which package it came with).
constexpr int kVersionAnswerMs = 20000;

}  // namespace

InstalledBuildWatch::InstalledBuildWatch(QString programPath, std::chrono::milliseconds pollInterval,
                                         QObject* parent)
    : QObject(parent), programPath_(std::move(programPath)) {
    const QFileInfo program(programPath_);
    folder_ = program.absolutePath();
    programName_ = program.fileName();
    // Whatever is on disk at this moment counts as the running build, so the object has to be made
    // before an update can replace the files.
    running_ = SnapshotBuild(folder_, programName_);
    lastSeen_ = running_;
    poll_.setInterval(pollInterval);
    connect(&poll_, &QTimer::timeout, this, &InstalledBuildWatch::poll);
}

void InstalledBuildWatch::start() {
    poll_.start();
}

// Looks at the disk afresh, because poll leaves waiting_ as it is while files are still changing,
// and they may also have changed since the last tick.
bool InstalledBuildWatch::waitingUpdateIsOnDisk() const {
    return waiting_ && SnapshotBuild(folder_, programName_) == waiting_->snapshot;
}

void InstalledBuildWatch::poll() {
    if (verifying_) {
        return;
    }
    const BuildSnapshot now = SnapshotBuild(folder_, programName_);
    // If the looks after the running build A find B, C and C, only the second C is settled and
    // goes on to the checks.
    const bool settled = now == lastSeen_;
    lastSeen_ = now;
    if (now == running_) {
        if (changing_ || waiting_ || judged_) {
            qCInfo(lcUpdate).noquote()
                << QStringLiteral("the client's files in %1 are again the ones this build started from")
                       .arg(folder_);
        }
        // Back at the running build, the old verdict is dropped too, so the same update installed
        // once more is checked from the beginning.
        changing_ = false;
        judged_.reset();
        setWaiting(std::nullopt);
        return;
    }
    if (!settled) {
        // Still being written: a package manager replaces one file after
        // the other.
        if (!changing_) {
            changing_ = true;
            qCInfo(lcUpdate).noquote() << QStringLiteral(
                                              "the client's files in %1 are changing (an update being "
                                              "installed?): this build keeps running until they are complete")
                                              .arg(folder_);
        }
        return;
    }
    // Holds for good and bad verdicts alike: only a different snapshot leads to another check.
    if (judged_ && *judged_ == now) {
        return;
    }
    changing_ = false;
    if (const std::optional<QString> problem = WhyIncomplete(folder_, running_, now)) {
        judged_ = now;
        setWaiting(std::nullopt);
        qCWarning(lcUpdate).noquote()
            << QStringLiteral(
                   "the client's files in %1 changed but are not complete (%2): this build keeps "
                   "running, and starts the new one once it is complete")
                   .arg(folder_, *problem);
        return;
    }
    verify(now);
}

void InstalledBuildWatch::verify(const BuildSnapshot& candidate) {
    auto* process = new QProcess(this);
    verifying_ = process;
    process->setProgram(programPath_);
    process->setArguments({QStringLiteral("--version")});
    process->setStandardInputFile(QProcess::nullDevice());
    // Shared, because the timer and the finish lambda both use it after verify has returned.
    auto timedOut = std::make_shared<bool>(false);
    // The process is the timer's context, so the timer does nothing once the process object is
    // gone.
    QTimer::singleShot(kVersionAnswerMs, process, [process, timedOut] {
        *timedOut = true;
        process->kill();
    });
    // Runs once the process has ended or could not be started. The candidate is copied, as the
    // caller's snapshot is gone by then.
    const auto finish = [this, process, candidate, timedOut] {
        process->deleteLater();
        const QString answer =
            QString::fromUtf8(process->readAllStandardOutput()).section(u'\n', 0, 0).trimmed();
        const bool answered = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0 &&
                              answer.startsWith(QStringLiteral("orvanta "));
        if (*timedOut) {
            // A loaded machine, not a verdict: asked again at the next look.
            qCWarning(lcUpdate).noquote()
                << QStringLiteral("the new program %1 did not say its version within %2 s; asking again")
                       .arg(programPath_)
                       .arg(kVersionAnswerMs / 1000);
            return;
        }
        // Set only after the timeout check: a run that took too long leaves no verdict, so poll
        // comes back to the same snapshot.
        judged_ = candidate;
        if (!answered) {
            setWaiting(std::nullopt);
            qCWarning(lcUpdate).noquote()
                << QStringLiteral("the new program %1 does not run yet (%2): this build keeps running")
                       .arg(programPath_, process->error() == QProcess::UnknownError
                                              ? QStringLiteral("exit code %1").arg(process->exitCode())
                                              : process->errorString());
            return;
        }
        setWaiting(Update{answer, QDateTime::currentDateTimeUtc(), candidate});
    };
    connect(process, &QProcess::finished, this, finish);
    connect(process, &QProcess::errorOccurred, this, [finish](QProcess::ProcessError error) {
        // A process that never started sends no finished signal. Other errors, such as the crash
        // reported after kill(), are followed by finished and must not run finish twice.
        if (error == QProcess::FailedToStart) {
            finish();
        }
    });
    process->start(QIODevice::ReadOnly);
}

void InstalledBuildWatch::setWaiting(std::optional<Update> update) {
    const bool wasWaiting = waiting_.has_value();
    waiting_ = std::move(update);
    if (waiting_) {
        qCInfo(lcUpdate).noquote() << QStringLiteral(
                                          "an update is installed and complete (%1): the client starts it "
                                          "once nothing would be lost, on the login screen with nothing "
                                          "typed or after log out")
                                          .arg(waiting_->version);
    }
    // Also sent when one waiting update replaces another; clearing when nothing was waiting stays
    // silent.
    if (wasWaiting || waiting_) {
        emit waitingChanged();
    }
}

}  // namespace orvanta::host
