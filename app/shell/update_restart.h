#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "dashboard/dashboard_services.h"

namespace orvanta::app {

// When the client starts again into an update installed over it: at the
// next moment that loses nothing, a login screen with nothing typed into it
// and no login running (the one right after log out among them). While the
// dashboard is open it never restarts; the dashboard says that the update
// applies after log out.
class UpdateRestart : public QObject {
    Q_OBJECT
public:
    // What the host says and does (engine_binding.h for the application's).
    struct Host {
        // The waiting update ("orvanta 1.0.0 (package …)"); empty when none.
        std::function<QString()> waitingUpdate;
        // Calls back on every change of the above.
        std::function<void(std::function<void()> changed)> listen;
        // Ends the client and starts the update; false when it cannot now.
        std::function<bool()> restart;
    };

    explicit UpdateRestart(Host host, QObject* parent = nullptr);

    // What the dashboard shows while an update waits; empty otherwise.
    const PendingUpdateNotice& notice() const { return notice_; }

    // The login screen `screen` has nothing typed into it and runs no
    // login, or no longer. A screen that goes reports false.
    void setLoginScreenIdle(const QObject* screen, bool idle);
    void setDashboardShown(bool shown);

private:
    void onWaitingUpdateChanged();
    void restartIfNothingIsLost();

    Host host_;
    PendingUpdateNotice notice_;
    QString waiting_;
    const QObject* idleScreen_ = nullptr;
    bool dashboardShown_ = false;
    bool restarting_ = false;
};

}  // namespace orvanta::app
