// The benchmark's reference: a plain Qt Quick window of the client's size
// and page colour, at the client's place, cross-built like the client and
// drawn by the same scene graph. Nothing else of the client is in it.
#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(R"(
        import QtQuick
        import QtQuick.Window
        Window {
            x: 14
            y: 33
            width: 1272
            height: 683
            visible: true
            title: "first-frame reference"
            color: "#0F0E17"
        }
    )");
    return engine.rootObjects().isEmpty() ? 1 : QGuiApplication::exec();
}
