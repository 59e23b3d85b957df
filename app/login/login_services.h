#pragma once

#include <QString>
#include <functional>

#include "login/answer/session_handoff.h"

namespace orvanta::app {

class ProcessRunner;
class LoginExchange;

// The system clipboard, as far as the login screen writes to it.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString& text) = 0;
};

// What a login screen needs from outside, installed once by the application
// entry (and by tests, with fakes). Everything here outlives every screen.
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
    // Asked when a login starts, so that the dashboard's browser loads while
    // the service answers; may be empty.
    std::function<void()> prepareDashboard;

    static LoginScreenServices& current();
};

}  // namespace orvanta::app
