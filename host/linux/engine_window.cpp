#include "engine_window.h"

#include <xcb/xcb.h>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QResizeEvent>
#include <utility>

#include "application_icon.h"
#include "orvanta/webview_plugin.h"

namespace orvanta::host {

Q_LOGGING_CATEGORY(lcHost, "orvanta.host")

bool ShowsViewAsTopLevel(const QString& platformName) {
    return platformName.startsWith(QLatin1String("wayland")) || platformName == QLatin1String("xcb");
}

namespace {

void RegisterNativePlugins(OrvantaEngineRef engine) {
    OrvantaBrowserBridgeRegisterWithRegistrar(
        OrvantaEngineGetPluginRegistrar(engine, ORVANTA_WEBVIEW_PLUGIN_NAME));
}

// Keyboard input belongs to the engine's view. On X11 Qt would ask for the
// focus with the time of the last event it saw, which the server ignores when
// the focus came to us by a later request (a window manager's, say): ask with
// the server's current time instead. Other platforms may hand out the X11
// interface too (the offscreen one does when DISPLAY is set) without a
// connection behind it: only the xcb platform's own connection will do.
void GiveKeyboardTo(QWindow* content) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr && QGuiApplication::platformName() == QStringLiteral("xcb")
                                       ? x11->connection()
                                       : nullptr;
    if (connection == nullptr || !content->isVisible()) {
        content->requestActivate();
        return;
    }
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(content->winId()),
                        XCB_CURRENT_TIME);
    xcb_flush(connection);
}

}  // namespace

EngineWindow::EngineWindow(EngineProject project) : project(std::move(project)) {}

EngineWindow::~EngineWindow() {
    OnDestroying();
}

bool EngineWindow::CreateNativeWindow(const QString& title, QPoint origin, QSize size, bool maximized) {
    OnDestroying();
    showMaximized = maximized;
    setTitle(title);
    // Qt measures in device-independent units: the screen's scale applies.
    setGeometry(QRect(origin, size));
    viewIsTopLevel = ShowsViewAsTopLevel(QGuiApplication::platformName());
    if (!viewIsTopLevel) {
        create();
    }
    return OnCreated();
}

bool EngineWindow::OnCreated() {
    const QSize clientSize = size() * devicePixelRatio();
    const OrvantaEngineProject engineProject = project.ForEngine();
    viewController = OrvantaViewControllerCreate(clientSize.width(), clientSize.height(), &engineProject);
    if (viewController == nullptr) {
        return false;
    }
    OrvantaEngineRef engine = OrvantaViewControllerGetEngine(viewController);
    OrvantaViewRef view = OrvantaViewControllerGetView(viewController);
    if (engine == nullptr || view == nullptr) {
        return false;
    }
    RegisterNativePlugins(engine);

    childContent = static_cast<QWindow*>(OrvantaViewGetNativeWindow(view));
    if (viewIsTopLevel) {
        // Shown at once: its first frame is drawn once the window system has
        // mapped (X11) or configured (Wayland) it, and is what appears.
        // Waiting for a frame first would wait for ever under Wayland and
        // cost a frame that nobody sees under X11.
        childContent->setTitle(title());
        // Placed where X11 would place the host window; a Wayland
        // compositor places and may size it itself, from its first
        // configure on, before the first frame.
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            childContent->setGeometry(geometry());
        } else {
            childContent->resize(size());
        }
        childContent->installEventFilter(this);
        OrvantaEngineSetNextFrameCallback(engine, &EngineWindow::AfterFirstFrame, this);
        if (showMaximized) {
            childContent->showMaximized();
        } else {
            childContent->show();
        }
        qCInfo(lcHost) << "showing the view as the top-level window on" << QGuiApplication::platformName();
        return true;
    }
    childContent->setParent(this);
    childContent->setGeometry(QRect(QPoint(), size()));
    childContent->setVisible(true);

    OrvantaEngineSetNextFrameCallback(engine, &EngineWindow::ShowAtFirstFrame, this);
    OrvantaViewControllerForceRedraw(viewController);
    return true;
}

void EngineWindow::ShowAtFirstFrame(void* window) {
    auto* self = static_cast<EngineWindow*>(window);
    if (self->showMaximized) {
        self->QWindow::showMaximized();
    } else {
        self->showNormal();
    }
    if (self->childContent) {
        self->childContent->requestActivate();
    }
    AfterFirstFrame(window);
}

void EngineWindow::AfterFirstFrame(void* window) {
    auto* self = static_cast<EngineWindow*>(window);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        // A Wayland compositor takes the icon from the desktop entry the
        // application id names; set on the window, Qt would only have the
        // window configured anew.
        return;
    }
    // Without a window manager nothing else gives a new window the keyboard.
    if (self->viewIsTopLevel && self->childContent) {
        self->childContent->requestActivate();
    }
    // Every window without an icon of its own takes the application's, the
    // shown one included: its _NET_WM_ICON, which task bars show.
    QGuiApplication::setWindowIcon(ApplicationIcon(QGuiApplication::desktopFileName()));
}

QWindow* EngineWindow::ShownWindow() {
    return viewIsTopLevel ? childContent : this;
}

QRect EngineWindow::CurrentGeometry() {
    QWindow* window = ShownWindow();
    return window != nullptr ? window->geometry() : geometry();
}

bool EngineWindow::IsMaximized() {
    QWindow* window = ShownWindow();
    return window != nullptr && (window->windowStates() & Qt::WindowMaximized);
}

void EngineWindow::Raise(const QByteArray& activationToken) {
    QWindow* window = ShownWindow();
    if (window == nullptr || !window->isVisible()) {
        // Not shown yet: it comes to the front when its first frame shows.
        return;
    }
    qCInfo(lcHost) << "raising the window for a second start"
                   << (activationToken.isEmpty() ? "" : "with a token");
    if (!activationToken.isEmpty()) {
        // Qt's Wayland activation takes the token from here, once.
        qputenv("XDG_ACTIVATION_TOKEN", activationToken);
    }
    if (window->windowStates() & Qt::WindowMinimized) {
        window->showNormal();
    }
    window->raise();
    window->requestActivate();
}

void EngineWindow::OnDestroying() {
    if (viewController == nullptr) {
        return;
    }
    OrvantaViewControllerRef controller = viewController;
    viewController = nullptr;
    childContent = nullptr;
    OrvantaViewControllerDestroy(controller);
}

bool EngineWindow::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::FocusIn:
            if (childContent) {
                GiveKeyboardTo(childContent);
            }
            break;
        case QEvent::Close:
            // From the window system (its close button, Alt+F4, the window
            // manager); the window's own end sends one too.
            if (event->spontaneous() && !std::exchange(closeLogged, true)) {
                qCInfo(lcHost) << "the window was closed: the client ends";
            }
            OnDestroying();
            QCoreApplication::quit();
            break;
        default:
            break;
    }
    return QWindow::event(event);
}

QAccessibleInterface* EngineWindow::accessibleRoot() const {
    // Where the view is a top-level window of its own it is listed by itself.
    return childContent && !viewIsTopLevel ? childContent->accessibleRoot() : QWindow::accessibleRoot();
}

bool EngineWindow::eventFilter(QObject* watched, QEvent* event) {
    // The view as the top-level window: closing it ends the client as closing
    // this window does. The view itself goes after the event loop, not
    // inside its own event.
    if (viewIsTopLevel && watched == childContent && event->type() == QEvent::Close) {
        if (event->spontaneous() && !std::exchange(closeLogged, true)) {
            qCInfo(lcHost) << "the window was closed: the client ends";
        }
        QCoreApplication::quit();
    }
    return QWindow::eventFilter(watched, event);
}

void EngineWindow::resizeEvent(QResizeEvent* event) {
    if (childContent) {
        childContent->setGeometry(QRect(QPoint(), event->size()));
    }
    QWindow::resizeEvent(event);
}

}  // namespace orvanta::host
