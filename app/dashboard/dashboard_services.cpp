/*
 * Carries the dashboard's services from the composition root to the QML singleton and to each
 * screen's C++ state, by way of a provider stored on the engine. Storing it has to come before
 * either lookup. A lookup that finds none logs a critical message and returns null or empty
 * services instead of stopping the program.
 */
#include "dashboard/dashboard_services.h"

#include <QLoggingCategory>
#include <QQmlEngine>

#include "controls/engine_provided.h"
#include "orvanta/engine_binding.h"

namespace orvanta::app {

namespace {

Q_LOGGING_CATEGORY(lcDashboard, "orvanta.dashboard")

void reportMissing(const char* who) {
    qCCritical(lcDashboard,
               "%s was created without dashboard screen services: the composition root provides them "
               "to the QML engine (DashboardServicesProvider::provide) before any dashboard screen is made",
               who);
}

}  // namespace

void DashboardServicesProvider::provide(QQmlEngine& engine, DashboardServicesProvider* provider) {
    provideTo(engine, provider);
}

DashboardServicesProvider* DashboardServicesProvider::create(QQmlEngine* engine,
                                                             QJSEngine* /*scriptEngine*/) {
    DashboardServicesProvider* provider = providedTo<DashboardServicesProvider>(engine);
    if (provider == nullptr) {
        reportMissing("The dashboard screen");
    }
    return provider;
}

DashboardScreenServices providedDashboardScreenServices(const QObject& state) {
    // qmlEngine() gives null for an object no QML engine created, which ends like a missing
    // provider.
    if (const DashboardServicesProvider* provider =
            providedTo<DashboardServicesProvider>(qmlEngine(&state))) {
        return provider->services();
    }
    reportMissing(state.metaObject()->className());
    return {};
}

// The returned function keeps a reference to `binding`, which must outlive every copy of it.
std::function<webview::Service*()> publishedBrowserService(engine::Binding& binding) {
    return [&binding] {
        return static_cast<webview::Service*>(
            binding.pluginService(QString::fromLatin1(webview::kPluginName)));
    };
}

}  // namespace orvanta::app
