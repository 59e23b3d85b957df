#include "shell/app_composition.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QProcessEnvironment>
#include <QQmlEngine>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <utility>

#include "controls/accessible_extras.h"
#include "dashboard/browser_preparation.h"
#include "exchange/transport/proxy_choice.h"
#include "exchange/trust/authority_store.h"
#include "orvanta/engine_binding.h"
#include "shell/app_types.h"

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
    // Standard output is fully buffered when it goes to a pipe or a file, so without the flush a
    // reader there would get the line late.
    std::fflush(stdout);
    qCInfo(lcLogin).noquote() << line;
}

void reportSettingsProblem(const QString& problem) {
    qCWarning(lcSettings).noquote() << problem;
}

QString originText(SettingOrigin origin) {
    return origin == SettingOrigin::Environment ? QStringLiteral("environment") : QStringLiteral("built in");
}

// The first three lines end with the value's origin: hosts a and b taken from the environment read
// "fallback hosts a, b (environment)".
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
    // The origins serve the log alone; the caller gets just the settings.
    logSettingsInForce(loaded, builtIn.locked);
    return loaded.settings;
}

// The environment as the process started with it: the settings and the
// proxy are read from this copy, never from the live environment.
EnvironmentLookup startupEnvironment() {
    // The capture is filled once, when the lambda is made, and copies of the function carry it
    // along. A name that was not set gives a null string.
    return [environment = QProcessEnvironment::systemEnvironment()](const char* name) {
        return environment.value(QString::fromLatin1(name));
    };
}

// The pages' way to their servers: the login's, from the same variables.
webview::PageProxy pageProxyFor(const EnvironmentLookup& environment) {
    const HttpsRoute route = httpsRoute(environment);
    webview::PageProxy proxy;
    switch (route.proxy.type) {
        case ProxyChoice::Type::Direct:
            proxy.type = webview::PageProxy::Type::Direct;
            break;
        case ProxyChoice::Type::Http:
            proxy.type = webview::PageProxy::Type::Http;
            break;
        case ProxyChoice::Type::Socks5:
            proxy.type = webview::PageProxy::Type::Socks5;
            break;
        case ProxyChoice::Type::Unusable:
            proxy.type = webview::PageProxy::Type::Unusable;
            break;
    }
    proxy.host = route.proxy.host;
    proxy.port = route.proxy.port;
    proxy.user = route.proxy.user;
    proxy.password = route.proxy.password;
    proxy.directHosts = route.directHosts;
    return proxy;
}

AppParts withApplicationDefaults(AppParts parts) {
    if (!parts.environment) {
        parts.environment = startupEnvironment();
    }
    if (!parts.trust) {
        parts.trust = makeTrustPolicy;
    }
    if (!parts.debugPrint) {
        parts.debugPrint = printToStandardOutput;
    }
    if (!parts.updates) {
        parts.updates = UpdateRestart::Host{&engine::waitingUpdate, &engine::setWaitingUpdateListener,
                                            &engine::restartIntoWaitingUpdate};
    }
    return parts;
}

}  // namespace

AppComposition::AppComposition(AppParts parts)
    : parts_(withApplicationDefaults(std::move(parts))),
      settings_(parts_.settings ? *parts_.settings : loadAndLogSettings(parts_.environment)),
      trust_(parts_.trust(settings_)),
      navigator_(nullptr) {
    if (parts_.browser) {
        // Every browser instance the service makes applies the login's rule
        // to page certificates and goes the login's way to its servers; both
        // are handed over here, once.
        parts_.browser = browserWithPageRules(std::move(parts_.browser), dashboardCertificateRule(trust_),
                                              pageProxyFor(parts_.environment));
    }
    if (parts_.loginExchange == nullptr) {
        loginClient_ = std::make_unique<LoginClient>(trust_, LoginClient::Limits{}, parts_.environment);
    }
    if (parts_.clipboard == nullptr) {
        systemClipboard_ = std::make_unique<SystemClipboard>();
    }
    updateRestart_ = std::make_unique<UpdateRestart>(*parts_.updates);
    loginProvider_ = std::make_unique<LoginServicesProvider>(loginServices());
    dashboardProvider_ = std::make_unique<DashboardServicesProvider>(dashboardServices());
}

AppComposition::~AppComposition() = default;

// Null both when no lookup was given and when the lookup itself finds no service.
webview::Service* AppComposition::browser() const {
    return parts_.browser ? parts_.browser() : nullptr;
}

LoginScreenServices AppComposition::loginServices() {
    LoginScreenServices services;
    services.processRunner = parts_.processRunner ? parts_.processRunner : &systemProcessRunner_;
    services.loginExchange = parts_.loginExchange ? parts_.loginExchange : loginClient_.get();
    services.clipboard = parts_.clipboard ? parts_.clipboard : systemClipboard_.get();
    services.openDashboard = [this](const SessionHandoff& session) { openDashboard(session); };
    services.loginEndpoint = settings_.loginEndpoint();
    services.defaultDashboardUrl = settings_.defaultDashboardUrl();
    services.debugPrint = parts_.debugPrint;
    services.assetsUrl = parts_.assetsUrl;
    services.browserProblem = parts_.browserProblem;
    if (!services.browserProblem) {
        services.browserProblem = [this]() -> std::optional<QString> {
            webview::Service* service = browser();
            return service ? service->whyBrowserCannotStart() : std::nullopt;
        };
    }
    services.reportIdle = [this](const QObject* screen, bool idle) {
        updateRestart_->setLoginScreenIdle(screen, idle);
    };
    services.prepareForLogin = parts_.prepareForLogin;
    if (!services.prepareForLogin) {
        services.prepareForLogin = [this] {
            // Each on a turn of the event loop of its own, after the key that
            // asked has been handled: the TLS library for the exchange, the
            // web engine for the dashboard, then the dashboard's page.
            QTimer::singleShot(0, &navigator_, [this] {
                if (loginClient_) {
                    loginClient_->prepare();
                }
            });
            prepareDashboardBrowser(browser());
            QTimer::singleShot(0, &navigator_, [this] { navigator_.prepareDashboard(); });
        };
    }
    return services;
}

DashboardScreenServices AppComposition::dashboardServices() {
    DashboardScreenServices services;
    services.browser = [this] {
        // The page's certificate is judged against the authorities: a login
        // has had them read while the moderator typed, and a dashboard opened
        // without one has them read while its browser starts, which takes
        // longer.
        if (trust_->authorities()) {
            trust_->authorities()->prepare();
        }
        return browser();
    };
    services.logout = [this] { logout(); };
    services.session = &session_;
    services.updateNotice = &updateRestart_->notice();
    return services;
}

void AppComposition::openDashboard(const SessionHandoff& session) {
    if (parts_.sessionObserver) {
        parts_.sessionObserver(session);
    }

    session_.handOver(session);
    updateRestart_->setDashboardShown(true);
    navigator_.showDashboard();
}

void AppComposition::logout() {
    // Nothing made for this session outlives it, not even a browser instance
    // made ahead and never used.
    if (webview::Service* service = browser()) {
        service->discardPreparedInstance();
    }
    session_.clear();
    updateRestart_->setDashboardShown(false);
    navigator_.logoutToLogin();
}

void AppComposition::registerWith(QQmlEngine& engine) {
    registerAppTypes();
    addModuleImportPath(engine);
    // The engine gets plain pointers while the composition keeps ownership, so it must outlive the
    // engine's use of them.
    LoginServicesProvider::provide(engine, loginProvider_.get());
    DashboardServicesProvider::provide(engine, dashboardProvider_.get());
    Navigator::provide(engine, &navigator_);
}

}  // namespace orvanta::app
