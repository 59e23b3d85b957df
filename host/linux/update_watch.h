#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <chrono>
#include <optional>

#include "installed_build.h"

namespace orvanta::host {

// Watches the build the client runs from for an update installed over it
// (a package's new files). The files must have stopped changing, be
// complete and the new program must answer --version before the update
// counts as waiting; until then this build keeps running as it is, and the
// log says why. Each state is said once.
class InstalledBuildWatch : public QObject {
    Q_OBJECT
public:
    struct Update {
        // The new program's own answer to --version.
        QString version;
        QDateTime foundAt;
        BuildSnapshot snapshot;
    };

    // `programPath`: the running program, by the path it was started from.
    explicit InstalledBuildWatch(QString programPath,
                                 std::chrono::milliseconds pollInterval = std::chrono::seconds(2),
                                 QObject* parent = nullptr);

    void start();

    const std::optional<Update>& waiting() const { return waiting_; }
    const QString& programPath() const { return programPath_; }
    // Whether the files on disk are still the waiting update's, looked at
    // now: a restart starts nothing else.
    bool waitingUpdateIsOnDisk() const;

signals:
    void waitingChanged();

private:
    void poll();
    void verify(const BuildSnapshot& candidate);
    void setWaiting(std::optional<Update> update);

    QString programPath_;
    QString folder_;
    QString programName_;
    BuildSnapshot running_;
    // The last look, and whether the build then differed from the running one.
    BuildSnapshot lastSeen_;
    // The candidate whose verdict was given (waiting or not yet complete).
    std::optional<BuildSnapshot> judged_;
    std::optional<Update> waiting_;
    QTimer poll_;
    QPointer<QProcess> verifying_;
    bool changing_ = false;
};

}  // namespace orvanta::host
