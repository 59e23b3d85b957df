#include "shell/app_main.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <memory>
#include <utility>

#include "controls/accessible_extras.h"
#include "dashboard/browser_preparation.h"
#include "dashboard/dashboard_services.h"
#include "discovery/system_process_runner.h"
#include "exchange/login_client.h"
#include "exchange/login_settings.h"
#include "exchange/trust_policy.h"
#include "login/login_services.h"
#include "orvanta/engine_binding.h"
#include "shell/app_types.h"
#include "shell/navigator.h"

namespace orvanta::app {

namespace {

class SystemClipboard final : public Clipboard {
public:
    void setText(const QString& text) override {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) {
            clipboard->setText(text);
        }
    }
};

void printToStandardOutput(const QString& line) {
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

void reportOnStandardError(const QString& problem) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(problem));
}

// The environment as the process started with it: the settings and the
// proxy are read from this copy, never from the live environment.
EnvironmentLookup startupEnvironment() {
    return [environment = QProcessEnvironment::systemEnvironment()](const char* name) {
        return environment.value(QString::fromLatin1(name));
    };
}

// Everything the screens reach outside themselves, built once from the
// settings; it lives until the process ends.
struct AppServices {
    AppServices(const LoginSettings& settings, EnvironmentLookup environment)
        : settings(settings),
          trust(std::make_shared<const TrustPolicy>(settings)),
          loginClient(trust, LoginClient::Limits{}, std::move(environment)) {}

    const LoginSettings settings;
    // The one trust policy, for the login exchange and the dashboard's browser alike.
    const std::shared_ptr<const TrustPolicy> trust;
    SystemProcessRunner processRunner;
    LoginClient loginClient;
    SystemClipboard clipboard;
    Navigator navigator;
};

}  // namespace

void main() {
    engine::Binding* binding = engine::Binding::instance();
    if (binding == nullptr) {
        return;
    }
    const EnvironmentLookup environment = startupEnvironment();
    static AppServices services(loadLoginSettings(environment, reportOnStandardError), environment);
    Navigator* navigator = &services.navigator;

    DashboardScreenServices dashboardServices;
    dashboardServices.browser = publishedBrowserService(*binding);
    dashboardServices.trust = services.trust;
    dashboardServices.logout = [navigator, browser = dashboardServices.browser] {
        // Nothing made for this session outlives it, not even a browser
        // instance made ahead and never used.
        if (webview::Service* service = browser()) {
            service->discardPreparedInstance();
        }
        navigator->logoutToLogin();
    };

    LoginScreenServices loginServices;
    loginServices.processRunner = &services.processRunner;
    loginServices.loginExchange = &services.loginClient;
    loginServices.clipboard = &services.clipboard;
    loginServices.openDashboard = [navigator](const SessionHandoff& session) {
        navigator->replaceWithDashboard(session);
    };
    loginServices.loginEndpoint = services.settings.loginEndpoint();
    loginServices.defaultDashboardUrl = services.settings.defaultDashboardUrl();
    loginServices.debugPrint = printToStandardOutput;
    loginServices.prepareForLogin = [browser = dashboardServices.browser, trust = services.trust] {
        // Each on a turn of the event loop of its own, after the key that
        // asked has been handled: the TLS library for the exchange, then the
        // web engine for the dashboard.
        QTimer::singleShot(0, qApp, [] { services.loginClient.prepare(); });
        prepareDashboardBrowser(browser(), trust);
    };

    // Always dark, whatever the desktop asks: popups and their dimmed
    // background take the theme from the window, not from the shell's root.
    qputenv("QT_QUICK_CONTROLS_MATERIAL_THEME", "Dark");
    QQuickStyle::setStyle(QStringLiteral("Material"));
    registerAppTypes();
    // Every screen takes its services from here when QML creates it; the
    // navigator is the shell's own.
    addModuleImportPath(binding->qmlEngine());
    QQmlContext* context = binding->qmlEngine().rootContext();
    provideLoginScreenServices(*context, loginServices);
    provideDashboardScreenServices(*context, dashboardServices);
    context->setContextProperty(QStringLiteral("appNavigator"), navigator);
    context->setContextProperty(QStringLiteral("appAssetsUrl"),
                                QUrl::fromLocalFile(binding->assetsFolder()).toString());
    binding->runApp(QUrl(QString::fromLatin1(kShellComponentUrl)));
}

}  // namespace orvanta::app

// The engine resolves the default entry routine by this C name.
extern "C" __attribute__((visibility("default"))) void orvanta_app_main() {
    orvanta::app::main();
}
