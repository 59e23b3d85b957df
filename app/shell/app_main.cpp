#include "shell/app_main.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QUrl>
#include <cstdio>
#include <memory>

#include "dashboard/dashboard_types.h"
#include "discovery/system_process_runner.h"
#include "exchange/login_client.h"
#include "exchange/login_settings.h"
#include "exchange/trust_policy.h"
#include "login/login_screen_state.h"
#include "orvanta/engine_binding.h"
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

QString processEnvironment(const char* name) {
    return qEnvironmentVariable(name);
}

// The process-wide services the screens use; they live until the process ends.
struct AppServices {
    explicit AppServices(const LoginSettings& settings)
        : loginClient(std::make_shared<const TrustPolicy>(settings), LoginClient::Limits{},
                      processEnvironment) {}

    SystemProcessRunner processRunner;
    LoginClient loginClient;
    SystemClipboard clipboard;
    Navigator navigator;
};

}  // namespace

void registerAppTypes() {
    qmlRegisterType<LoginScreenState>("Orvanta.App", 1, 0, "LoginScreenState");
    qmlRegisterUncreatableType<TextFieldController>("Orvanta.App", 1, 0, "TextFieldController",
                                                    QStringLiteral("owned by a screen's state"));
    registerDashboardTypes();
}

void main() {
    engine::Binding* binding = engine::Binding::instance();
    if (binding == nullptr) {
        return;
    }
    const LoginSettings& settings = LoginSettings::current();
    static AppServices services(settings);
    LoginScreenServices& loginServices = LoginScreenServices::current();
    loginServices.processRunner = &services.processRunner;
    loginServices.loginExchange = &services.loginClient;
    loginServices.clipboard = &services.clipboard;
    loginServices.openDashboard = [navigator = &services.navigator](const SessionHandoff& session) {
        navigator->replaceWithDashboard(session);
    };
    loginServices.loginEndpoint = settings.loginEndpoint();
    loginServices.defaultDashboardUrl = settings.defaultDashboardUrl();
    loginServices.debugPrint = printToStandardOutput;
    loginServices.prepareDashboard = prepareDashboardBrowser;

    // Always dark, whatever the desktop asks: popups and their dimmed
    // background take the theme from the window, not from the shell's root.
    qputenv("QT_QUICK_CONTROLS_MATERIAL_THEME", "Dark");
    QQuickStyle::setStyle(QStringLiteral("Material"));
    registerAppTypes();
    QQmlContext* context = binding->qmlEngine().rootContext();
    context->setContextProperty(QStringLiteral("appNavigator"), &services.navigator);
    context->setContextProperty(QStringLiteral("appAssetsUrl"),
                                QUrl::fromLocalFile(binding->assetsFolder()).toString());
    binding->runApp(QUrl(QStringLiteral("qrc:/orvanta/app/shell/ModeratorApp.qml")));
}

}  // namespace orvanta::app

// The engine resolves the default entry routine by this C name.
extern "C" __attribute__((visibility("default"))) void orvanta_app_main() {
    orvanta::app::main();
}
