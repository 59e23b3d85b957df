// A stand-in application for the screen tests: the dashboard's types, a
// navigator and a shell whose only other page is a stand-in login screen.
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
    QQuickStyle::setStyle(QStringLiteral("Material"));
    orvanta::app::registerDashboardTypes();
    binding->qmlEngine().rootContext()->setContextProperty(QStringLiteral("appNavigator"), &navigator);
    binding->runApp(QUrl(QStringLiteral("qrc:/orvanta/tests/dashboard/TestShell.qml")));
}
