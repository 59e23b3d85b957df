#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "dashboard/dashboard_services.h"
#include "discovery/system_process_runner.h"
#include "exchange/login/login_client.h"
#include "exchange/trust/login_settings.h"
#include "exchange/trust/trust_policy.h"
#include "login/login_services.h"
#include "shell/navigator.h"
#include "shell/update_restart.h"

class QQmlEngine;

namespace orvanta::app {

// What a test or a benchmark may put in place of the application's own
// parts; whatever is left empty is the application's.
struct AppParts {
    // Where the settings and the proxy are read from. The application's:
    // the environment as the process started with it.
    EnvironmentLookup environment;
    // The settings in force. The application's: read once from the
    // environment above over the built-in ones, and written to the log.
    std::optional<LoginSettings> settings;
    // The one trust policy made from the settings. The application's: the
    // system's authorities and the settings' pins.
    std::function<std::shared_ptr<const TrustPolicy>(const LoginSettings&)> trust;
    ProcessRunner* processRunner = nullptr;
    LoginExchange* loginExchange = nullptr;
    Clipboard* clipboard = nullptr;
    // The browser plug-in's service, looked up on each call. None when empty.
    std::function<webview::Service*()> browser;
    // The login's STATUS and BODY lines. The application's: standard output
    // and the support log.
    std::function<void(const QString& line)> debugPrint;
    // The application's: the TLS library, then the browser, each on a turn
    // of the event loop of its own.
    std::function<void()> prepareForLogin;
    // The application's: the browser service's own rule.
    std::function<std::optional<QString>()> browserProblem;
    // Told of every session a login hands over, before the dashboard opens.
    std::function<void(const SessionHandoff& session)> sessionObserver;
    // The folder the application's assets are read from.
    QUrl assetsUrl;
    // What the host says of an update installed over the client, and the
    // restart into it. The application's: the engine's word.
    std::optional<UpdateRestart::Host> updates;
};

// The application's services, composed once from the settings: the trust
// policy, the login client, the screens' services and the navigator that
// connects them. The application, the test harnesses and the benchmarks all
// build it, and it lives as long as any screen made with it.
class AppComposition {
public:
    explicit AppComposition(AppParts parts);
    AppComposition(const AppComposition&) = delete;
    AppComposition& operator=(const AppComposition&) = delete;
    ~AppComposition();

    // Registers the application's QML modules, puts them on the engine's
    // import path and provides the screens' services and the navigator to
    // every screen `engine` creates.
    void registerWith(QQmlEngine& engine);

    // What a successful login does: keeps the session for the dashboard and
    // has the shell show it.
    void openDashboard(const SessionHandoff& session);
    // What the dashboard's logout does: drops the session, and everything
    // made for it, and has the shell show a fresh login screen.
    void logout();

    const LoginSettings& settings() const { return settings_; }
    const std::shared_ptr<const TrustPolicy>& trust() const { return trust_; }
    Navigator& navigator() { return navigator_; }
    HandedOverSession& session() { return session_; }

private:
    LoginScreenServices loginServices();
    DashboardScreenServices dashboardServices();
    webview::Service* browser() const;

    AppParts parts_;
    const LoginSettings settings_;
    const std::shared_ptr<const TrustPolicy> trust_;
    SystemProcessRunner systemProcessRunner_;
    std::unique_ptr<LoginClient> loginClient_;
    std::unique_ptr<Clipboard> systemClipboard_;
    HandedOverSession session_;
    Navigator navigator_;
    std::unique_ptr<UpdateRestart> updateRestart_;
    std::unique_ptr<LoginServicesProvider> loginProvider_;
    std::unique_ptr<DashboardServicesProvider> dashboardProvider_;
};

}  // namespace orvanta::app
