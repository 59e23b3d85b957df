#include "process_setup.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickWindow>
#include <memory>

namespace orvanta::engine {

void prepareProcess() {
    static std::unique_ptr<QGuiApplication> application;
    if (QCoreApplication::instance()) {
        return;
    }
    // The web view shares its GL context with the scene graph; both have to
    // be chosen before the application object exists. The web engine itself
    // is loaded only when a dashboard needs it.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    // The browser's own sandbox refuses to start for the superuser.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    static int argumentCount = 1;
    static char programName[] = "orvanta";
    static char* arguments[] = {programName, nullptr};
    application = std::make_unique<QGuiApplication>(argumentCount, arguments);
}

}  // namespace orvanta::engine
