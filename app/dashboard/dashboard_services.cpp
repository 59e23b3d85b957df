#include "dashboard/dashboard_services.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QVariant>

#include "orvanta/engine_binding.h"

namespace orvanta::app {

namespace {

const QString kContextProperty = QStringLiteral("dashboardScreenServices");

}  // namespace

void provideDashboardScreenServices(QQmlContext& context, const DashboardScreenServices& services) {
    context.setContextProperty(kContextProperty, QVariant::fromValue(services));
}

DashboardScreenServices providedDashboardScreenServices(const QObject& state) {
    const QQmlContext* context = qmlContext(&state);
    const QVariant provided = context ? context->contextProperty(kContextProperty) : QVariant();
    if (provided.metaType() != QMetaType::fromType<DashboardScreenServices>()) {
        qFatal(
            "%s was created without dashboard screen services: provide them on the QML engine's root "
            "context (provideDashboardScreenServices) before any dashboard screen is made",
            state.metaObject()->className());
    }
    return provided.value<DashboardScreenServices>();
}

std::function<webview::Service*()> publishedBrowserService(engine::Binding& binding) {
    return [&binding] {
        return static_cast<webview::Service*>(
            binding.pluginService(QString::fromLatin1(webview::kPluginName)));
    };
}

}  // namespace orvanta::app
