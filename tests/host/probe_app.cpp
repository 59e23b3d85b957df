// A stand-in application library for the host tests, put in place of
// data/app.so. It reports on standard output what the host handed over and
// whether the host's window was already shown when the first frame was
// drawn, then closes that window as a user would (unless ORVANTA_PROBE_MODE
// is "stay-open").
#include <QByteArray>
#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <atomic>
#include <cstdio>

#include "orvanta/engine_binding.h"

namespace {

std::atomic<bool> hostWindowShown{false};
std::atomic<bool> firstFrameDrawn{false};
std::atomic<bool> shownAtFirstFrame{false};

void report(const QByteArray& line) {
    std::fprintf(stdout, "%s\n", line.constData());
    std::fflush(stdout);
}

// Notes the moment the host shows its window.
class ShowWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            hostWindowShown = true;
        }
        return QObject::eventFilter(watched, event);
    }
};

QWindow* hostWindow() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (qobject_cast<QQuickWindow*>(window) == nullptr) {
            return window;
        }
    }
    return nullptr;
}

QQuickWindow* engineView() {
    for (QWindow* window : QGuiApplication::allWindows()) {
        if (auto* view = qobject_cast<QQuickWindow*>(window)) {
            return view;
        }
    }
    return nullptr;
}

void reportArguments(const QStringList& arguments) {
    report("ENTRY_ARGUMENTS " + QByteArray::number(arguments.size()));
    for (const QString& argument : arguments) {
        // Hex keeps the bytes intact whatever the terminal's encoding.
        report("ENTRY_ARGUMENT " + argument.toUtf8().toHex());
    }
}

void watchStartUp() {
    QWindow* host = hostWindow();
    QQuickWindow* view = engineView();
    if (host == nullptr || view == nullptr) {
        report("PROBE_ERROR no host window or view");
        return;
    }
    host->installEventFilter(new ShowWatcher(qApp));
    hostWindowShown = host->isVisible();
    // frameSwapped may come from the render thread: only atomics here.
    QObject::connect(
        view, &QQuickWindow::frameSwapped, view,
        [] {
            if (!firstFrameDrawn.exchange(true)) {
                shownAtFirstFrame = hostWindowShown.load();
            }
        },
        Qt::DirectConnection);

    auto* poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, qApp, [poll] {
        QWindow* window = hostWindow();
        if (window == nullptr || !firstFrameDrawn || !hostWindowShown) {
            return;
        }
        poll->stop();
        report(QByteArray("SHOWN_AT_FIRST_FRAME ") + (shownAtFirstFrame ? "1" : "0"));
        const QRect geometry = window->geometry();
        report("HOST_WINDOW " + window->title().toUtf8() + ' ' + QByteArray::number(geometry.x()) + ' ' +
               QByteArray::number(geometry.y()) + ' ' + QByteArray::number(geometry.width()) + ' ' +
               QByteArray::number(geometry.height()));
        report("HOST_WINDOW_ID " + QByteArray::number(static_cast<qulonglong>(window->winId())));
        if (QQuickWindow* view = engineView()) {
            const QSize physical = view->size() * view->devicePixelRatio();
            report("VIEW " + QByteArray::number(physical.width()) + ' ' +
                   QByteArray::number(physical.height()) +
                   (view->parent() == window ? " embedded" : " separate"));
        }
        if (qEnvironmentVariable("ORVANTA_PROBE_MODE") != QLatin1String("stay-open")) {
            window->close();
        }
    });
    poll->start();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void orvanta_app_main() {
    orvanta::engine::Binding* binding = orvanta::engine::Binding::instance();
    if (binding == nullptr) {
        report("PROBE_ERROR no engine binding");
        return;
    }
    reportArguments(binding->entryArguments());
    if (qEnvironmentVariable("ORVANTA_PROBE_MODE") == QLatin1String("no-root")) {
        // An application whose entry never makes its root: no view to show.
        return;
    }
    if (!binding->runApp(QUrl(QStringLiteral("qrc:/orvanta_probe/ProbeRoot.qml")))) {
        report("PROBE_ERROR root not made");
        return;
    }
    // Before returning: the host asks for the first frame right after this
    // routine, and that frame may be drawn before the event loop runs.
    watchStartUp();
}
