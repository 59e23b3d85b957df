#pragma once

#include <QObject>
#include <QString>

namespace orvanta::app {

// The shell's navigator of page routes, as the screens' C++ state sees it.
// The shell's QML carries out the requests on its StackView. Screens reach it
// through the root context property "appNavigator".
class Navigator : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Replaces the current page (the login screen) with the dashboard.
    void replaceWithDashboard(const QString& dashboardUrl, const QString& sessionId,
                              const QString& sessionName, const QString& centerName) {
        emit dashboardRequested(dashboardUrl, sessionId, sessionName, centerName);
    }

    // Removes every page and shows a fresh login screen.
    Q_INVOKABLE void logoutToLogin() { emit freshLoginRequested(); }

signals:
    void dashboardRequested(const QString& dashboardUrl, const QString& sessionId, const QString& sessionName,
                            const QString& centerName);
    void freshLoginRequested();
};

}  // namespace orvanta::app
