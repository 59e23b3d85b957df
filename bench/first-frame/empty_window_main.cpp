// The floor under every start-up: a minimal Qt Quick program, as Qt's own
// project template makes one, showing an empty window in the client's dark
// page colour at the client's size and place, with the engine's process
// set-up. bench_first_frame measures the client against it.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include "common/first_frame_announcement.h"

namespace {

constexpr char kWindowSource[] = R"(
import QtQuick
Window {
    x: 10; y: 10; width: 1280; height: 720
    color: "#0F0E17"
    title: "empty window"
    visible: true
}
)";

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication application(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(kWindowSource, QUrl(QStringLiteral("file:///empty-window/Main.qml")));
    auto* window =
        engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (window == nullptr) {
        return 1;
    }
    if (qEnvironmentVariableIsSet("ORVANTA_REPORT_FIRST_FRAME")) {
        orvanta::bench::announceFirstFrame(window);
    }
    return QGuiApplication::exec();
}
