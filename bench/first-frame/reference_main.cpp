// The login screen as one plain Qt Quick program: the application's own shell
// QML, state objects and style, set up straight from main with the engine's
// process set-up but no host, engine view or plug-in in between.
// bench_first_frame measures orvanta against it.
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>
#include <QUrl>

#include "common/first_frame_announcement.h"
#include "controls/accessible_extras.h"
#include "discovery/system_process_runner.h"
#include "exchange/login/login_client.h"
#include "exchange/trust/login_settings.h"
#include "exchange/trust/trust_policy.h"
#include "login/login_screen_state.h"
#include "login/login_services.h"
#include "orvanta/engine_api_linux.h"
#include "shell/app_types.h"
#include "shell/navigator.h"

namespace {

using namespace orvanta::app;

class SystemClipboard final : public Clipboard {
public:
    void setText(const QString& text) override {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) {
            clipboard->setText(text);
        }
    }
};

}  // namespace

int main() {
    // The engine's own process set-up, so that both draw the same way.
    OrvantaEnginePrepareProcess();

    const EnvironmentLookup environment = [](const char* name) { return qEnvironmentVariable(name); };
    const LoginSettings settings = loadLoginSettings(
        environment, [](const QString& problem) { std::fprintf(stderr, "%s\n", qUtf8Printable(problem)); });
    SystemProcessRunner processRunner;
    LoginClient loginClient(std::make_shared<const TrustPolicy>(settings), LoginClient::Limits{},
                            environment);
    SystemClipboard clipboard;
    Navigator navigator;
    LoginScreenServices services;
    services.processRunner = &processRunner;
    services.loginExchange = &loginClient;
    services.clipboard = &clipboard;
    services.openDashboard = [&navigator](const SessionHandoff& session) {
        navigator.replaceWithDashboard(session);
    };
    services.loginEndpoint = settings.loginEndpoint();
    services.defaultDashboardUrl = settings.defaultDashboardUrl();

    QQuickStyle::setStyle(QStringLiteral("Material"));
    registerAppTypes();

    QQuickView view;
    view.setTitle(QStringLiteral("first-frame reference"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setColor(Qt::black);
    orvanta::bench::announceFirstFrame(&view);
    addModuleImportPath(*view.engine());
    QQmlContext* context = view.engine()->rootContext();
    provideLoginScreenServices(*context, services);
    context->setContextProperty(QStringLiteral("appNavigator"), &navigator);
    context->setContextProperty(
        QStringLiteral("appAssetsUrl"),
        QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + QStringLiteral("/data/app_assets"))
            .toString());
    view.setSource(QUrl(QString::fromLatin1(kShellComponentUrl)));
    if (view.status() != QQuickView::Ready) {
        for (const QQmlError& error : view.errors()) {
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        }
        return 1;
    }
    view.setGeometry(10, 10, 1280, 720);
    view.show();
    return QGuiApplication::exec();
}
