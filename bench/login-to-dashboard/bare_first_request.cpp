// A bare web engine: a window on screen, then one page asked for. Prints the
// wall-clock time (ms since the epoch) of the request for the page, so that a
// benchmark can set it against the moment the server sees the request.
//   bare-webengine-first-request URL
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtWebEngineQuick>
#include <chrono>
#include <cstdio>

namespace {

// The benchmark's server has a self-signed certificate: accept it, as the
// client's pinned fallback does for its centre.
constexpr char kWindowSource[] = R"(
import QtQuick
import QtWebEngine
Window {
    width: 1280; height: 720; visible: true; color: "black"
    property string pageUrl
    function openPage() {
        Qt.createQmlObject('import QtWebEngine; WebEngineView { anchors.fill: parent; '
            + 'onCertificateError: function(error) { error.acceptCertificate() } }', contentItem).url = pageUrl
    }
}
)";

long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
    QtWebEngineQuick::initialize();
    QGuiApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bare-webengine-first-request URL\n");
        return 2;
    }
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // A local URL keeps the compilation synchronous; imports may still load
    // in the background, so wait for the component when it says so.
    component.setData(kWindowSource, QUrl::fromLocalFile(QStringLiteral("/bare-first-request/Window.qml")));
    while (component.isLoading()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    auto* window = qobject_cast<QQuickWindow*>(component.create());
    if (window == nullptr) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    window->setProperty("pageUrl", QString::fromLocal8Bit(argv[1]));
    bool asked = false;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&] {
            if (asked) {
                return;
            }
            asked = true;
            std::printf("asked %lld\n", nowMs());
            std::fflush(stdout);
            QMetaObject::invokeMethod(window, "openPage");
        },
        Qt::QueuedConnection);
    return QGuiApplication::exec();
}
