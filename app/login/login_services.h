#pragma once

#include <QMetaType>
#include <QString>
#include <functional>
#include <optional>

#include "login/answer/session_handoff.h"

class QObject;
class QQmlContext;

namespace orvanta::app {

class ProcessRunner;
class LoginExchange;

// The system clipboard, as far as the login screen writes to it.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString& text) = 0;
};

// What a login screen needs from outside. The application's entry routine
// (a test, with fakes) hands them over once, before any screen is made, with
// provideLoginScreenServices(); each screen's state takes them from the QML
// context it is created in. Everything here outlives every screen.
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
};

// Gives the services to every login screen created under `context` (the
// engine's root context, so every screen of the application).
void provideLoginScreenServices(QQmlContext& context, const LoginScreenServices& services);

// The services provided to the QML context `state` was created in. Without
// any the process stops with a message saying so: a screen without its
// services is a fault of the set-up, never of the user.
LoginScreenServices providedLoginScreenServices(const QObject& state);

}  // namespace orvanta::app

Q_DECLARE_METATYPE(orvanta::app::LoginScreenServices)
