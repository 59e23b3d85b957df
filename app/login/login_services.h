#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <utility>

#include "login/answer/session_handoff.h"

class QJSEngine;
class QQmlEngine;

namespace orvanta::app {

class ProcessRunner;
class LoginExchange;

// The system clipboard, as far as the login screen writes to it.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString& text) = 0;
};

// What a login screen needs from outside. The composition root (a test, with
// fakes) provides them to the QML engine once, before any screen is made;
// each screen's state takes them from the engine it is created by.
// Everything here outlives every screen.
struct LoginScreenServices {
    ProcessRunner* processRunner = nullptr;
    LoginExchange* loginExchange = nullptr;
    Clipboard* clipboard = nullptr;
    // Replaces the login screen with the dashboard opened on this session;
    // the shell decides how.
    std::function<void(const SessionHandoff& session)> openDashboard;
    QString loginEndpoint;
    QString defaultDashboardUrl;
    // The toolkit's debug print: a line on standard output.
    std::function<void(const QString& line)> debugPrint;
    // Asked once the moderator begins to type, so that what the login and
    // the dashboard after it need (the TLS library, the browser) gets ready
    // while the moderator types; may be empty. It must return at once: the
    // keys that follow must not wait for it.
    std::function<void()> prepareForLogin;
    // Why the dashboard's browser cannot start here, with what to do; nothing
    // when it can, or when nobody can tell. Cheap: it loads no browser. May
    // be empty.
    std::function<std::optional<QString>()> browserProblem;
    // The folder the application's assets (the logo) are read from.
    QUrl assetsUrl;
    // Told whether the screen `screen` has nothing typed into it and runs no
    // login (a moment when the client may start again into an update
    // without losing anything); told false when the screen goes. May be
    // empty.
    std::function<void(const QObject* screen, bool idle)> reportIdle;
};

// The login screens' services on one QML engine: QML reads the assets'
// address from it (the singleton LoginServices), each screen's state takes
// the rest when it is created.
class LoginServicesProvider : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(LoginServices)
    QML_SINGLETON
    Q_PROPERTY(QString assetsUrl READ assetsUrl CONSTANT FINAL)
public:
    explicit LoginServicesProvider(LoginScreenServices services, QObject* parent = nullptr)
        : QObject(parent), services_(std::move(services)) {}

    const LoginScreenServices& services() const { return services_; }
    QString assetsUrl() const { return services_.assetsUrl.toString(); }

    // Gives `provider` to every login screen `engine` creates from now on.
    static void provide(QQmlEngine& engine, LoginServicesProvider* provider);
    // The provider given to `engine`, for QML; nullptr, with a message in the
    // log, when there is none.
    static LoginServicesProvider* create(QQmlEngine* engine, QJSEngine* scriptEngine);

private:
    LoginScreenServices services_;
};

// The services provided to the engine that created `state`. Without any they
// are empty, and the support log says that the set-up is at fault (never the
// user); the screen then shows every action failing.
LoginScreenServices providedLoginScreenServices(const QObject& state);

}  // namespace orvanta::app
