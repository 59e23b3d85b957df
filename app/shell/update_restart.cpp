/*
 * Decides when the client restarts into a waiting update. A change of the update, of the login
 * screen's idleness or of the dashboard's visibility is stored, then goes through one shared
 * check, which queues the restart on the event loop; the queued step tests the conditions again
 * before it asks the host.
 */
#include "shell/update_restart.h"

#include <QLoggingCategory>
#include <QTimer>
#include <utility>

namespace orvanta::app {

namespace {

Q_LOGGING_CATEGORY(lcShell, "orvanta.shell")

}  // namespace

UpdateRestart::UpdateRestart(Host host, QObject* parent) : QObject(parent), host_(std::move(host)) {
    if (host_.listen) {
        // The host may keep the callback longer than this object lives; the pointer is then null
        // and the call does nothing.
        QPointer self(this);
        host_.listen([self] {
            if (self) {
                self->onWaitingUpdateChanged();
            }
        });
    }
    // Picks up an update that was already waiting before the listener was set.
    onWaitingUpdateChanged();
}

void UpdateRestart::onWaitingUpdateChanged() {
    const QString waiting = host_.waitingUpdate ? host_.waitingUpdate() : QString();
    if (waiting == waiting_) {
        return;
    }
    waiting_ = waiting;
    restarting_ = false;
    notice_.setText(waiting_.isEmpty() ? QString()
                                       : QStringLiteral("An update of the client has been installed (%1). It "
                                                        "applies when you log out.")
                                             .arg(waiting_));
    if (!waiting_.isEmpty() && dashboardShown_) {
        qCInfo(lcShell) << "an update waits while the dashboard is open: it applies after log out";
    }
    restartIfNothingIsLost();
}

// Screens are compared by address only. If screen B has reported idle after A, a late false from A
// leaves B in place.
void UpdateRestart::setLoginScreenIdle(const QObject* screen, bool idle) {
    if (idle) {
        idleScreen_ = screen;
    } else if (idleScreen_ == screen) {
        idleScreen_ = nullptr;
    }
    restartIfNothingIsLost();
}

void UpdateRestart::setDashboardShown(bool shown) {
    dashboardShown_ = shown;
    restartIfNothingIsLost();
}

void UpdateRestart::restartIfNothingIsLost() {
    if (waiting_.isEmpty() || restarting_ || dashboardShown_ || idleScreen_ == nullptr || !host_.restart) {
        return;
    }
    // On a turn of its own: the screen that reported is in the middle of
    // its own change.
    restarting_ = true;
    QTimer::singleShot(
        0, this, [this] {
            // Typing may have begun since this turn was queued; clearing the flag lets a later
            // report queue another.
            if (waiting_.isEmpty() || dashboardShown_ || idleScreen_ == nullptr) {
                restarting_ = false;
                return;
            }
            qCInfo(lcShell).noquote()
                << QStringLiteral(
                       "the login screen has nothing typed into it: the client starts the update now (%1)")
                       .arg(waiting_);
            if (!host_.restart()) {
                // The host says why; the next change tries again.
                restarting_ = false;
            }
        });
}

}  // namespace orvanta::app
