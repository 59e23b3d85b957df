// The application library that the benchmark puts in place of app.so: the
// real dashboard screen, opened at once with a session hand-off taken from
// the environment, in the same dark Material shell as the client's.
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>

#include "dashboard/dashboard_types.h"
#include "orvanta/engine_binding.h"
#include "shell/navigator.h"

extern "C" __attribute__((visibility("default"))) void orvanta_app_main() {
    auto* binding = orvanta::engine::Binding::instance();
    if (binding == nullptr) {
        return;
    }
    static orvanta::app::Navigator navigator;
    qputenv("QT_QUICK_CONTROLS_MATERIAL_THEME", "Dark");
    QQuickStyle::setStyle(QStringLiteral("Material"));
    orvanta::app::registerDashboardTypes();
    QQmlContext* context = binding->qmlEngine().rootContext();
    context->setContextProperty(QStringLiteral("appNavigator"), &navigator);
    const auto handOff = [context](const char* variable, const char* property) {
        context->setContextProperty(QString::fromLatin1(property), qEnvironmentVariable(variable));
    };
    handOff("ORVANTA_BENCH_DASHBOARD_URL", "benchDashboardUrl");
    handOff("ORVANTA_BENCH_SESSION_ID", "benchSessionId");
    handOff("ORVANTA_BENCH_SESSION_NAME", "benchSessionName");
    handOff("ORVANTA_BENCH_CENTER_NAME", "benchCenterName");
    binding->runApp(QUrl(QStringLiteral("qrc:/orvanta/bench/dashboard/BenchShell.qml")));
}
