// A stand-in application library for the host tests, put in place of
// data/app.so. It reports on standard output what the host handed over,
// which window it shows (a host window around the engine's view, or the view
// itself), whether that window was already shown and the view exposed when
// the first frame was drawn, then closes the window as a user would (unless
// ORVANTA_PROBE_MODE is "stay-open").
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

// Whether the host's own window and the view were shown, the view exposed,
// and each as it was when the first frame was drawn. Which of the two
// windows the host shows is known only once it has placed the view.
std::atomic<bool> hostWindowShown{false};
std::atomic<bool> viewShown{false};
std::atomic<bool> viewExposed{false};
std::atomic<bool> firstFrameDrawn{false};
std::atomic<bool> hostShownAtFirstFrame{false};
std::atomic<bool> viewShownAtFirstFrame{false};
std::atomic<bool> exposedAtFirstFrame{false};

void report(const QByteArray& line) {
    std::fprintf(stdout, "%s\n", line.constData());
    std::fflush(stdout);
}

QWindow* hostOwnWindow() {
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

// The window the host shows: its own, with the view inside, or the view
// itself as a top-level window.
QWindow* shownWindow() {
    QQuickWindow* view = engineView();
    return view == nullptr || view->parent() != nullptr ? hostOwnWindow() : view;
}

class ShowWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            (watched == engineView() ? viewShown : hostWindowShown) = true;
        }
        if (event->type() == QEvent::Expose && watched == engineView()) {
            viewExposed = engineView()->isExposed();
        }
        return QObject::eventFilter(watched, event);
    }
};

void reportArguments(const QStringList& arguments) {
    report("ENTRY_ARGUMENTS " + QByteArray::number(arguments.size()));
    for (const QString& argument : arguments) {
        // Hex keeps the bytes intact whatever the terminal's encoding.
        report("ENTRY_ARGUMENT " + argument.toUtf8().toHex());
    }
}

void watchStartUp() {
    QWindow* host = hostOwnWindow();
    QQuickWindow* view = engineView();
    if (host == nullptr || view == nullptr) {
        report("PROBE_ERROR no host window or view");
        return;
    }
    auto* watcher = new ShowWatcher(qApp);
    host->installEventFilter(watcher);
    view->installEventFilter(watcher);
    hostWindowShown = host->isVisible();
    viewShown = view->isVisible();
    viewExposed = view->isExposed();
    // frameSwapped may come from the render thread: only atomics here.
    QObject::connect(
        view, &QQuickWindow::frameSwapped, view,
        [] {
            if (!firstFrameDrawn.exchange(true)) {
                hostShownAtFirstFrame = hostWindowShown.load();
                viewShownAtFirstFrame = viewShown.load();
                exposedAtFirstFrame = viewExposed.load();
            }
        },
        Qt::DirectConnection);

    auto* poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, qApp, [poll] {
        QWindow* window = shownWindow();
        if (window == nullptr || !firstFrameDrawn || !window->isVisible()) {
            return;
        }
        poll->stop();
        const bool shownAtFirstFrame = window == engineView() ? viewShownAtFirstFrame : hostShownAtFirstFrame;
        report(QByteArray("SHOWN_AT_FIRST_FRAME ") + (shownAtFirstFrame ? "1" : "0"));
        report(QByteArray("EXPOSED_AT_FIRST_FRAME ") + (exposedAtFirstFrame ? "1" : "0"));
        const QRect geometry = window->geometry();
        report("HOST_WINDOW " + window->title().toUtf8() + ' ' + QByteArray::number(geometry.x()) + ' ' +
               QByteArray::number(geometry.y()) + ' ' + QByteArray::number(geometry.width()) + ' ' +
               QByteArray::number(geometry.height()));
        report("HOST_WINDOW_ID " + QByteArray::number(static_cast<qulonglong>(window->winId())));
        if (QQuickWindow* view = engineView()) {
            const QSize physical = view->size() * view->devicePixelRatio();
            report("VIEW " + QByteArray::number(physical.width()) + ' ' +
                   QByteArray::number(physical.height()) +
                   (view == window             ? " top-level"
                    : view->parent() == window ? " embedded"
                                               : " separate"));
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
