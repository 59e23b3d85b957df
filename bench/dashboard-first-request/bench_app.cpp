// The application library that the benchmark puts in place of app.so: the
// real dashboard screen, opened at once with a session hand-off taken from
// the environment, in the same dark Material shell as the client's. Its
// trust policy comes from the settings, read once, as the client's does.
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <cstdio>
#include <memory>

#include "controls/accessible_extras.h"
#include "dashboard/browser_preparation.h"
#include "dashboard/dashboard_services.h"
#include "dashboard/dashboard_types.h"
#include "exchange/trust/login_settings.h"
#include "exchange/trust/trust_policy.h"
#include "orvanta/engine_binding.h"

extern "C" __attribute__((visibility("default"))) void orvanta_app_main() {
    using namespace orvanta::app;
    auto* binding = orvanta::engine::Binding::instance();
    if (binding == nullptr) {
        return;
    }
    const LoginSettings settings = loadLoginSettings(
        [](const char* name) { return qEnvironmentVariable(name); },
        [](const QString& problem) { std::fprintf(stderr, "%s\n", qUtf8Printable(problem)); });
    DashboardScreenServices services;
    services.browser =
        browserWithCertificateRule(publishedBrowserService(*binding),
                                   dashboardCertificateRule(std::make_shared<const TrustPolicy>(settings)));
    // The benchmark ends with the first request; there is nothing to log out to.
    services.logout = [] {};

    qputenv("QT_QUICK_CONTROLS_MATERIAL_THEME", "Dark");
    QQuickStyle::setStyle(QStringLiteral("Material"));
    registerDashboardTypes();
    addModuleImportPath(binding->qmlEngine());
    QQmlContext* context = binding->qmlEngine().rootContext();
    provideDashboardScreenServices(*context, services);
    const auto handOff = [context](const char* variable, const char* property) {
        context->setContextProperty(QString::fromLatin1(property), qEnvironmentVariable(variable));
    };
    handOff("ORVANTA_BENCH_DASHBOARD_URL", "benchDashboardUrl");
    handOff("ORVANTA_BENCH_SESSION_ID", "benchSessionId");
    handOff("ORVANTA_BENCH_SESSION_NAME", "benchSessionName");
    handOff("ORVANTA_BENCH_CENTER_NAME", "benchCenterName");
    binding->runApp(QUrl(QStringLiteral("qrc:/orvanta/bench/dashboard/BenchShell.qml")));
}
