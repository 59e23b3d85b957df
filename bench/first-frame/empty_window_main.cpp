// The floor under every start-up: a minimal Qt Quick program, as Qt's own
// project template makes one, showing an empty window in the client's dark
// page colour at the client's size and place, with the engine's process
// set-up. bench_first_frame measures the client against it.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <atomic>
#include <cstdio>
#include <memory>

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
    // The same announcement as the engine's, for the benchmark to set
    // against what the display shows.
    if (qEnvironmentVariableIsSet("ORVANTA_REPORT_FIRST_FRAME")) {
        auto reported = std::make_shared<std::atomic_bool>(false);
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [reported] {
                if (!reported->exchange(true)) {
                    std::fprintf(stderr, "orvanta: first frame\n");
                    std::fflush(stderr);
                }
            },
            Qt::DirectConnection);
    }
    return QGuiApplication::exec();
}
