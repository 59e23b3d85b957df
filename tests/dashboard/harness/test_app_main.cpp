// A stand-in application for the screen tests: the application's own
// composition with a shell whose only other page is a stand-in login screen.
// Like the application, it reads the settings once from the environment and
// builds its trust policy from them (with the test's own authority, when
// ORVANTA_TEST_AUTHORITY_PEM names a PEM file of it).
#include <QFile>
#include <QQmlEngine>
#include <QQuickStyle>
#include <memory>
#include <optional>

#include "dashboard/dashboard_services.h"
#include "exchange/trust/authority_store.h"
#include "orvanta/engine_binding.h"
#include "shell/app_composition.h"

namespace {

std::optional<orvanta::app::AppComposition> composition;

}  // namespace

extern "C" __attribute__((visibility("default"))) void orvanta_app_main() {
    using namespace orvanta::app;
    auto* binding = orvanta::engine::Binding::instance();
    if (binding == nullptr) {
        return;
    }
    AppParts parts;
    parts.browser = publishedBrowserService(*binding);
    // A test that brings its own authority has the policy trust it in place
    // of the system's roots, as the login's transport tests do.
    parts.trust = [](LoginSettings settings) {
        if (const QString path = qEnvironmentVariable("ORVANTA_TEST_AUTHORITY_PEM"); !path.isEmpty()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) {
                settings.trustedRootsPem = file.readAll();
            }
        }
        return makeTrustPolicy(settings);
    };
    composition.emplace(std::move(parts));

    QQuickStyle::setStyle(QStringLiteral("Material"));
    composition->registerWith(binding->qmlEngine());
    binding->runApp(QUrl(QStringLiteral("qrc:/orvanta/tests/dashboard/TestShell.qml")));
}

// What a successful login does, for the engine harness, which finds it by
// name: the session stays in C++ on its way to the dashboard.
extern "C" __attribute__((visibility("default"))) void orvanta_test_open_dashboard(const char* dashboardUrl,
                                                                                   const char* sessionId,
                                                                                   const char* sessionName,
                                                                                   const char* centerName) {
    if (composition) {
        composition->openDashboard(
            orvanta::app::SessionHandoff{QString::fromUtf8(dashboardUrl), QString::fromUtf8(sessionId),
                                         QString::fromUtf8(sessionName), QString::fromUtf8(centerName)});
    }
}
