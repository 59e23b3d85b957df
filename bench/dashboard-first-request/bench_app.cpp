// The application library that the benchmark puts in place of app.so, on one
// of two paths (ORVANTA_BENCH_PATH):
//   cold (the default): the real dashboard screen, opened at once with a
//     session hand-off taken from the environment, in the same dark Material
//     shell as the client's: nothing of the web engine is warm.
//   warm: the client's own shell and login screen. Once the screen is drawn
//     a key is typed into its focused field, which warms the web engine as a
//     moderator's typing does; ORVANTA_BENCH_TYPING_MS later (3000 unless
//     set) the session is handed over as a successful login hands it over.
// The services are the application's own composition, which reads the
// settings once, as the client does. It says when it passes each milestone
// (bench/common/milestones.h); the dashboard's own start steps and the
// verdict on the page's certificate, which the client writes to the support
// log, are said as milestones too.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>

#include "common/milestones.h"
#include "dashboard/dashboard_services.h"
#include "orvanta/engine_binding.h"
#include "shell/app_composition.h"
#include "shell/app_types.h"

namespace {

using orvanta::bench::passMilestone;

QtMessageHandler logHandler = nullptr;

// The dashboard's start steps, as it logs them, and the milestone each is.
struct Step {
    const char* logged;
    const char* milestone;
};
constexpr std::array kSteps{Step{"asking for the browser runtime", "dashboard"},
                            Step{"browser initialised", "initialised"}, Step{"session cookie", "cookie"},
                            Step{"the browser took the page's address", "navigation"}};

void watchDashboardSteps(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QLatin1String category(context.category != nullptr ? context.category : "");
    if (category == QLatin1String("orvanta.dashboard") && message.startsWith(QLatin1String("start, "))) {
        for (const Step& step : kSteps) {
            if (message.contains(QLatin1String(step.logged))) {
                passMilestone(step.milestone);
            }
        }
    }
    // The page's certificate, which the browser refused (it is self-signed),
    // judged by the login's rule.
    if (category == QLatin1String("orvanta.trust") && message.contains(QLatin1String("for a page was"))) {
        passMilestone("certificate");
    }
    logHandler(type, context, message);
}

// What BenchShell.qml calls as it opens the dashboard.
class BenchMilestones : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void pass(const QString& name) { passMilestone(name.toUtf8().constData()); }
};

QQuickWindow* engineView() {
    for (QWindow* window : QGuiApplication::allWindows()) {
        if (auto* view = qobject_cast<QQuickWindow*>(window)) {
            return view;
        }
    }
    return nullptr;
}

// A key typed into whatever has the keyboard, once the window has it.
void typeOneKeyInto(QQuickWindow* view, int attemptsLeft = 200) {
    if (!view->isActive() && attemptsLeft > 0) {
        QTimer::singleShot(10, view, [view, attemptsLeft] { typeOneKeyInto(view, attemptsLeft - 1); });
        return;
    }
    passMilestone("typed");
    QKeyEvent press(QEvent::KeyPress, Qt::Key_M, Qt::NoModifier, QStringLiteral("m"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_M, Qt::NoModifier, QStringLiteral("m"));
    QCoreApplication::sendEvent(view, &press);
    QCoreApplication::sendEvent(view, &release);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void orvanta_app_main() {
    using namespace orvanta::app;
    passMilestone("load");
    auto* binding = orvanta::engine::Binding::instance();
    if (binding == nullptr) {
        return;
    }
    logHandler = qInstallMessageHandler(watchDashboardSteps);
    const bool warm = qEnvironmentVariable("ORVANTA_BENCH_PATH") == QLatin1String("warm");
    AppParts parts;
    parts.browser = publishedBrowserService(*binding);
    parts.assetsUrl = QUrl::fromLocalFile(binding->assetsFolder());
    static std::optional<AppComposition> composition;
    composition.emplace(std::move(parts));
    // The session a login would have handed over.
    const SessionHandoff session{qEnvironmentVariable("ORVANTA_BENCH_DASHBOARD_URL"),
                                 qEnvironmentVariable("ORVANTA_BENCH_SESSION_ID"),
                                 qEnvironmentVariable("ORVANTA_BENCH_SESSION_NAME"),
                                 qEnvironmentVariable("ORVANTA_BENCH_CENTER_NAME")};

    // As the client's shell does.
    qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
    qputenv("QT_QUICK_CONTROLS_MATERIAL_THEME", "Dark");
    composition->registerWith(binding->qmlEngine());
    static BenchMilestones milestones;
    qmlRegisterSingletonInstance("Orvanta.Bench", 1, 0, "BenchMilestones", &milestones);

    if (!warm) {
        // BenchShell opens the dashboard on it once the plug-in is there.
        composition->session().handOver(session);
        binding->runApp(QUrl(QStringLiteral("qrc:/orvanta/bench/dashboard/BenchShell.qml")));
    } else if (binding->runApp(QUrl(QString::fromLatin1(kShellComponentUrl)))) {
        QQuickWindow* view = engineView();
        if (view == nullptr) {
            return;
        }
        const int typingMs = qEnvironmentVariableIsSet("ORVANTA_BENCH_TYPING_MS")
                                 ? qEnvironmentVariableIntValue("ORVANTA_BENCH_TYPING_MS")
                                 : 3000;
        auto drawn = std::make_shared<std::atomic_bool>(false);
        QObject::connect(
            view, &QQuickWindow::frameSwapped, view,
            [view, drawn, session, typingMs] {
                if (drawn->exchange(true)) {
                    return;
                }
                typeOneKeyInto(view);
                QTimer::singleShot(typingMs, view, [session] {
                    passMilestone("opened");
                    composition->openDashboard(session);
                });
            },
            Qt::QueuedConnection);
    }
    if (QQuickWindow* view = engineView()) {
        auto drawn = std::make_shared<std::atomic_bool>(false);
        QObject::connect(
            view, &QQuickWindow::frameSwapped, view,
            [drawn] {
                if (!drawn->exchange(true)) {
                    passMilestone("first-frame");
                }
            },
            Qt::DirectConnection);
    }
}

#include "bench_app.moc"
