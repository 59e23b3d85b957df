#include "engine_window.h"

#include <xcb/xcb.h>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QResizeEvent>

#include "orvanta/webview_plugin.h"

namespace orvanta::host {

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

bool EngineWindow::CreateNativeWindow(const QString& title, QPoint origin, QSize size) {
    OnDestroying();
    setTitle(title);
    // Qt measures in device-independent units: the screen's scale applies.
    setGeometry(QRect(origin, size));
    create();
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
    childContent->setParent(this);
    childContent->setGeometry(QRect(QPoint(), size()));
    childContent->setVisible(true);

    OrvantaEngineSetNextFrameCallback(engine, &EngineWindow::ShowAtFirstFrame, this);
    OrvantaViewControllerForceRedraw(viewController);
    return true;
}

void EngineWindow::ShowAtFirstFrame(void* window) {
    auto* self = static_cast<EngineWindow*>(window);
    self->showNormal();
    if (self->childContent) {
        self->childContent->requestActivate();
    }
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
            OnDestroying();
            QCoreApplication::quit();
            break;
        default:
            break;
    }
    return QWindow::event(event);
}

QAccessibleInterface* EngineWindow::accessibleRoot() const {
    return childContent ? childContent->accessibleRoot() : QWindow::accessibleRoot();
}

void EngineWindow::resizeEvent(QResizeEvent* event) {
    if (childContent) {
        childContent->setGeometry(QRect(QPoint(), event->size()));
    }
    QWindow::resizeEvent(event);
}

}  // namespace orvanta::host
