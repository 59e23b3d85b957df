// The application library that the benchmark puts in place of app.so: the
// real dashboard screen, opened at once with a session hand-off taken from
// the environment, in the same dark Material shell as the client's. The
// services are the application's own composition, which reads the settings
// once, as the client does.
#include <QQmlEngine>
#include <QQuickStyle>
#include <optional>
#include <utility>

#include "dashboard/dashboard_services.h"
#include "orvanta/engine_binding.h"
#include "shell/app_composition.h"

extern "C" __attribute__((visibility("default"))) void orvanta_app_main() {
    using namespace orvanta::app;
    auto* binding = orvanta::engine::Binding::instance();
    if (binding == nullptr) {
        return;
    }
    AppParts parts;
    parts.browser = publishedBrowserService(*binding);
    static std::optional<AppComposition> composition;
    composition.emplace(std::move(parts));
    // The session a login would have handed over; BenchShell opens the
    // dashboard on it once the plug-in is there.
    composition->session().handOver(SessionHandoff{qEnvironmentVariable("ORVANTA_BENCH_DASHBOARD_URL"),
                                                   qEnvironmentVariable("ORVANTA_BENCH_SESSION_ID"),
                                                   qEnvironmentVariable("ORVANTA_BENCH_SESSION_NAME"),
                                                   qEnvironmentVariable("ORVANTA_BENCH_CENTER_NAME")});

    qputenv("QT_QUICK_CONTROLS_MATERIAL_THEME", "Dark");
    QQuickStyle::setStyle(QStringLiteral("Material"));
    composition->registerWith(binding->qmlEngine());
    binding->runApp(QUrl(QStringLiteral("qrc:/orvanta/bench/dashboard/BenchShell.qml")));
}
