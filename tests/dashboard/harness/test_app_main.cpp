// A stand-in application for the screen tests: the dashboard's types and
// services, a navigator and a shell whose only other page is a stand-in
// login screen. Like the application, it reads the settings once from the
// environment and builds its trust policy from them (with the test's own
// authority, when ORVANTA_TEST_AUTHORITY_PEM names a PEM file of it).
#include <QFile>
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
#include "shell/navigator.h"

extern "C" __attribute__((visibility("default"))) void orvanta_app_main() {
    using namespace orvanta::app;
    auto* binding = orvanta::engine::Binding::instance();
    if (binding == nullptr) {
        return;
    }
    static Navigator navigator;
    LoginSettings settings = loadLoginSettings(
        [](const char* name) { return qEnvironmentVariable(name); },
        [](const QString& problem) { std::fprintf(stderr, "%s\n", qUtf8Printable(problem)); });
    DashboardScreenServices services;
    // A test that brings its own authority has the policy trust it in place
    // of the system's roots, as the login's transport tests do.
    if (const QString path = qEnvironmentVariable("ORVANTA_TEST_AUTHORITY_PEM"); !path.isEmpty()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            settings.trustedRootsPem = file.readAll();
        }
    }
    services.browser =
        browserWithCertificateRule(publishedBrowserService(*binding),
                                   dashboardCertificateRule(std::make_shared<const TrustPolicy>(settings)));
    services.logout = [] { navigator.logoutToLogin(); };

    QQuickStyle::setStyle(QStringLiteral("Material"));
    registerDashboardTypes();
    addModuleImportPath(binding->qmlEngine());
    QQmlContext* context = binding->qmlEngine().rootContext();
    provideDashboardScreenServices(*context, services);
    context->setContextProperty(QStringLiteral("appNavigator"), &navigator);
    binding->runApp(QUrl(QStringLiteral("qrc:/orvanta/tests/dashboard/TestShell.qml")));
}
