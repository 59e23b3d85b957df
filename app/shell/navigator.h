#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include "login/answer/session_handoff.h"

namespace orvanta::app {

// The shell's navigator of page routes. The entry routine wires the
// screens' hand-off and logout to it; the shell's QML, which finds it as the
// root context property "appNavigator", carries out the requests on its
// StackView. No screen knows it.
class Navigator : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Replaces the current page (the login screen) with the dashboard opened
    // on the session.
    void replaceWithDashboard(const SessionHandoff& session) {
        emit dashboardRequested({{QStringLiteral("dashboardUrl"), session.dashboardUrl},
                                 {QStringLiteral("sessionId"), session.sessionId},
                                 {QStringLiteral("sessionName"), session.sessionName},
                                 {QStringLiteral("centerName"), session.centerName}});
    }

    // Removes every page and shows a fresh login screen.
    Q_INVOKABLE void logoutToLogin() { emit freshLoginRequested(); }

signals:
    // The dashboard page's construction values, by property name.
    void dashboardRequested(const QVariantMap& dashboardProperties);
    void freshLoginRequested();
};

}  // namespace orvanta::app
