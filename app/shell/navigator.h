#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

class QJSEngine;
class QQmlEngine;

namespace orvanta::app {

// The shell's navigator of page routes. The composition root wires the
// screens' hand-off and logout to it; the shell's QML, which reaches it as
// the singleton AppNavigator, carries out the requests on its PageStack. No
// screen knows it, and it carries no session: the dashboard takes that from
// its services.
class Navigator : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppNavigator)
    QML_SINGLETON
public:
    // No default constructor: QML would make a navigator of its own with it
    // (Qt 6.4 prefers that to create()) that nobody else knows.
    explicit Navigator(QObject* parent) : QObject(parent) {}

    // Replaces the current page (the login screen) with the dashboard.
    void showDashboard() { emit dashboardRequested(); }

    // Removes every page and shows a fresh login screen.
    Q_INVOKABLE void logoutToLogin() { emit freshLoginRequested(); }

    // A login is being typed: the dashboard's page may load what it is
    // made of now, so that only the page itself is left to make when the
    // login succeeds.
    void prepareDashboard() { emit dashboardPreparationRequested(); }

    // Gives `navigator` to the shell that `engine` creates.
    static void provide(QQmlEngine& engine, Navigator* navigator);
    // The navigator given to `engine`; nullptr, with a message in the log,
    // when there is none.
    static Navigator* create(QQmlEngine* engine, QJSEngine* scriptEngine);

signals:
    void dashboardRequested();
    void freshLoginRequested();
    void dashboardPreparationRequested();
};

}  // namespace orvanta::app
