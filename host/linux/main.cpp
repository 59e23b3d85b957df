// orvanta: gives the UI engine a top-level window and runs the event loop.
#include <QGuiApplication>
#include <QStandardPaths>

#include "engine_project.h"
#include "engine_window.h"
#include "orvanta/engine_api_linux.h"
#include "single_instance.h"

int main(int argc, char** argv) {
    using namespace orvanta::host;
    EngineProject project("data");
    project.entryArguments = EntryArgumentsFromCommandLine(argc, argv);

    OrvantaEnginePrepareProcess();
    int exitCode = 1;
    {
        EngineWindow window(project);
        const QString session = DisplaySessionKey(QGuiApplication::platformName(), qgetenv("DISPLAY"),
                                                  qgetenv("WAYLAND_DISPLAY"));
        // Only a window on a display has a session to share.
        SingleInstance instance(
            session.isEmpty() ? QString() : QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation),
            session);
        // A launcher hands its token to the program it starts; a second start
        // passes its own on, so the window it raises may take the focus.
        const QByteArray token = qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN")
                                     ? qgetenv("XDG_ACTIVATION_TOKEN")
                                     : qgetenv("DESKTOP_STARTUP_ID");
        if (instance.Claim(token, [&window](const QByteArray& activationToken) {
                window.Raise(activationToken);
            }) == SingleInstance::Outcome::HandedOver) {
            return 0;
        }
        if (window.CreateNativeWindow(QStringLiteral("orvanta"), QPoint(10, 10), QSize(1280, 720))) {
            exitCode = OrvantaEngineRunEventLoop();
        }
    }
    return exitCode;
}
