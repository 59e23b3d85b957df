#include "shell/app_main.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QProcessEnvironment>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "controls/accessible_extras.h"
#include "dashboard/browser_preparation.h"
#include "dashboard/dashboard_services.h"
#include "discovery/system_process_runner.h"
#include "exchange/login/login_client.h"
#include "exchange/trust/login_settings.h"
#include "exchange/trust/trust_policy.h"
#include "login/login_services.h"
#include "orvanta/engine_binding.h"
#include "shell/app_types.h"
#include "shell/navigator.h"

namespace orvanta::app {

namespace {

Q_LOGGING_CATEGORY(lcSettings, "orvanta.settings")
Q_LOGGING_CATEGORY(lcLogin, "orvanta.login")

class SystemClipboard final : public Clipboard {
public:
    void setText(const QString& text) override {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) {
            clipboard->setText(text);
        }
    }
};

// The login's STATUS and BODY lines: on standard output, as ever, and in
// the support log (the body already masked).
void printToStandardOutput(const QString& line) {
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
    qCInfo(lcLogin).noquote() << line;
}

void reportSettingsProblem(const QString& problem) {
    qCWarning(lcSettings).noquote() << problem;
}

QString originText(SettingOrigin origin) {
    return origin == SettingOrigin::Environment ? QStringLiteral("environment") : QStringLiteral("built in");
}

void logSettingsInForce(const LoadedLoginSettings& loaded, bool locked) {
    QStringList pins;
    for (const QByteArray& pin : loaded.settings.pinnedSha256) {
        pins << fingerprintText(pin);
    }
    QStringList hosts(loaded.settings.fallbackHosts.cbegin(), loaded.settings.fallbackHosts.cend());
    qCInfo(lcSettings).noquote() << QStringLiteral("service host %1 (%2)")
                                        .arg(loaded.settings.serviceHost, originText(loaded.serviceHost));
    qCInfo(lcSettings).noquote() << QStringLiteral("fallback hosts %1 (%2)")
                                        .arg(hosts.join(QStringLiteral(", ")),
                                             originText(loaded.fallbackHosts));
    qCInfo(lcSettings).noquote() << QStringLiteral("pinned SHA-256 %1 (%2)")
                                        .arg(pins.join(QStringLiteral(", ")),
                                             originText(loaded.pinnedSha256));
    qCInfo(lcSettings).noquote() << (locked
                                         ? QStringLiteral("locked build: the environment is ignored")
                                         : QStringLiteral("unlocked build: the environment may change them"));
}

LoginSettings loadAndLogSettings(const EnvironmentLookup& environment) {
    const BuiltInLoginSettings builtIn = builtInLoginSettings();
    const LoadedLoginSettings loaded =
        loadLoginSettingsWithOrigins(builtIn, environment, reportSettingsProblem);
    logSettingsInForce(loaded, builtIn.locked);
    return loaded.settings;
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
    static AppServices services(loadAndLogSettings(environment), environment);
    Navigator* navigator = &services.navigator;

    DashboardScreenServices dashboardServices;
    dashboardServices.browser = browserWithCertificateRule(publishedBrowserService(*binding),
                                                           dashboardCertificateRule(services.trust));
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
    loginServices.browserProblem = [browser = dashboardServices.browser]() -> std::optional<QString> {
        webview::Service* service = browser();
        return service ? service->whyBrowserCannotStart() : std::nullopt;
    };
    loginServices.prepareForLogin = [browser = dashboardServices.browser] {
        // Each on a turn of the event loop of its own, after the key that
        // asked has been handled: the TLS library for the exchange, then the
        // web engine for the dashboard.
        QTimer::singleShot(0, qApp, [] { services.loginClient.prepare(); });
        prepareDashboardBrowser(browser());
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
