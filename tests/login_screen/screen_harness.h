// Shows the application's real QML (a single login screen, or the whole shell)
// in a window with the login screen's services replaced by fakes, and finds
// and drives controls the way a user or a screen reader would.
#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

#include "fakes.h"
#include "login/login_screen_state.h"
#include "shell/app_composition.h"
#include "shell/app_types.h"
#include "shell/navigator.h"

namespace orvanta::app::testing {

inline const QString kLoginEndpoint = QStringLiteral("https://centre.test/center/api/center_login_api.php");
inline const QString kDefaultDashboardUrl = QStringLiteral("https://centre.test/center/dashboard.php");
inline const QUrl kLoginScreenUrl{QString::fromLatin1(orvanta::app::kLoginScreenComponentUrl)};
inline const QUrl kShellUrl{QString::fromLatin1(orvanta::app::kShellComponentUrl)};

// Once per test program, before the application object exists: the Material
// style, the software renderer (so windows can be grabbed offscreen) and the
// application's QML types.
void prepareScreenTests();

// What the browser's readiness rule tells the login screens made from now
// on; nothing: the browser can start.
inline std::optional<QString> browserProblemForNewScreens;

class ScreenHarness {
public:
    // Installs the fakes as the login screen's services, then loads `root`.
    explicit ScreenHarness(const QUrl& root = kLoginScreenUrl, QSize size = QSize(800, 720));
    ~ScreenHarness();
    ScreenHarness(const ScreenHarness&) = delete;
    ScreenHarness& operator=(const ScreenHarness&) = delete;

    QQuickView& view() { return *view_; }

    // The state of the login screen on top, or nullptr when there is none.
    LoginScreenState* state() const;
    QQuickItem* loginScreen() const;

    // A visible item of the window (popups included) by object name or by
    // accessible name; nullptr when there is none.
    QQuickItem* byObjectName(const QString& name) const;
    QQuickItem* byAccessibleName(const QString& name) const;
    static QString accessibleName(QQuickItem* item);

    // Discovery ends with this address in the MAC panel.
    void discover(const QString& address);

    void click(QQuickItem* item);
    void typeInto(QQuickItem* field, const QString& text);
    void pressEnterIn(QQuickItem* field);

    // The open "Failed" dialog and its message; nullptr / empty when closed.
    QObject* errorDialog() const;
    QString errorMessage() const;
    int openErrorDialogCount() const;

    // What a successful login does, as if one had handed over `session`.
    void openDashboard(const SessionHandoff& session) { composition_.openDashboard(session); }
    Navigator& navigator() { return composition_.navigator(); }

    FakeProcessRunner runner;
    FakeLoginExchange exchange;
    FakeClipboard clipboard;
    // Every session a login handed over, in order; each also opened the
    // dashboard, as in the application.
    QList<SessionHandoff> handoffs;
    QStringList printed;
    int loginPreparations = 0;

private:
    AppParts fakeParts();

    AppComposition composition_;
    std::unique_ptr<QQuickView> view_;
};

}  // namespace orvanta::app::testing
