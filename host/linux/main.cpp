// orvanta: gives the UI engine a top-level window and runs the event loop.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QStandardPaths>
#include <optional>

#include "client_status.h"
#include "engine_project.h"
#include "engine_window.h"
#include "orvanta/engine_api_linux.h"
#include "program_options.h"
#include "restart.h"
#include "single_instance.h"
#include "stop_signals.h"
#include "update_watch.h"

namespace {

using namespace orvanta::host;

Q_LOGGING_CATEGORY(lcProcess, "orvanta.process")

const QRect kFirstPlace(QPoint(10, 10), QSize(1280, 720));

// A place handed over by the build before this one, if a screen shows it.
QRect PlaceOnAScreen(const std::optional<WindowPlace>& place) {
    if (place && QGuiApplication::screenAt(place->geometry.center()) != nullptr) {
        return place->geometry;
    }
    return kFirstPlace;
}

// What the application's request to restart into the waiting update finds.
struct RestartRequest {
    InstalledBuildWatch* watch = nullptr;
    EngineWindow* window = nullptr;
    bool requested = false;
    WindowPlace place;
    QString version;
};

bool RequestRestart(void* data) {
    auto* request = static_cast<RestartRequest*>(data);
    if (request->requested) {
        return true;
    }
    if (!request->watch->waitingUpdateIsOnDisk()) {
        qCInfo(lcProcess) << "the update changed again on disk: the restart waits until it is complete";
        return false;
    }
    request->requested = true;
    request->place = WindowPlace{request->window->CurrentGeometry(), request->window->IsMaximized()};
    request->version = request->watch->waiting()->version;
    // Ending the event loop closes the window; the log says the restart.
    request->window->Ending();
    QCoreApplication::quit();
    return true;
}

void TellWaitingUpdate(const InstalledBuildWatch& watch, ClientStatusFile& status) {
    const std::optional<InstalledBuildWatch::Update>& update = watch.waiting();
    OrvantaEngineSetWaitingUpdate(update ? update->version.toUtf8().constData() : nullptr);
    status.write(update ? std::optional(ClientStatusFile::Update{update->version, update->foundAt})
                        : std::nullopt);
}

}  // namespace

int main(int argc, char** argv) {
    // Answered before anything is shown, logged or asked of a running client.
    if (const int exitCode = AnswerInformationalOption(argc, argv); exitCode >= 0) {
        return exitCode;
    }
    // Before anything changes the environment: a restart into an update
    // starts as this process did.
    const StartingPoint start = StartingPoint::Capture(argc, argv, environ);
    const std::optional<WindowPlace> handedPlace = TakeWindowPlace();
    EngineProject project("data");
    project.entryArguments = EntryArgumentsFromCommandLine(argc, argv);

    OrvantaEnginePrepareProcess();
    // The path the program started from: once an update has replaced the
    // file, /proc/self/exe no longer names it.
    const QString program = QCoreApplication::applicationFilePath();
    int exitCode = 1;
    int stoppedBy = 0;
    RestartRequest restart;
    {
        EngineWindow window(project);
        const QString session = DisplaySessionKey(QGuiApplication::platformName(), qgetenv("DISPLAY"),
                                                  qgetenv("WAYLAND_DISPLAY"));
        // Only a window on a display has a session to share.
        const QString runtimeFolder =
            session.isEmpty() ? QString() : QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        SingleInstance instance(runtimeFolder, session);
        // A launcher hands its token to the program it starts; a second start
        // passes its own on, so the window it raises may take the focus.
        const QByteArray token = qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN")
                                     ? qgetenv("XDG_ACTIVATION_TOKEN")
                                     : qgetenv("DESKTOP_STARTUP_ID");
        if (instance.Claim(token, [&window](const QByteArray& activationToken) {
                window.Raise(activationToken);
            }) == SingleInstance::Outcome::HandedOver) {
            exitCode = 0;
        } else {
            const QByteArray display = QGuiApplication::platformName().startsWith(QLatin1String("wayland"))
                                           ? qgetenv("WAYLAND_DISPLAY")
                                           : qgetenv("DISPLAY");
            ClientStatusFile status(runtimeFolder, session, QString::fromLocal8Bit(display), program);
            status.write(std::nullopt);
            InstalledBuildWatch watch(program);
            QObject::connect(&watch, &InstalledBuildWatch::waitingChanged, &watch,
                             [&watch, &status] { TellWaitingUpdate(watch, status); });
            restart.watch = &watch;
            restart.window = &window;
            OrvantaEngineSetRestartRequestCallback(&RequestRestart, &restart);
            StopSignals stopSignals([&window](int signal) {
                qCInfo(lcProcess).noquote()
                    << QStringLiteral("signal %1 (%2): the client ends").arg(signal).arg(SignalName(signal));
                window.Ending();
                QCoreApplication::quit();
            });
            const QRect place = PlaceOnAScreen(handedPlace);
            if (window.CreateNativeWindow(QStringLiteral("orvanta"), place.topLeft(), place.size(),
                                          handedPlace && handedPlace->maximized)) {
                watch.start();
                exitCode = OrvantaEngineRunEventLoop();
            }
            OrvantaEngineSetRestartRequestCallback(nullptr, nullptr);
            stoppedBy = stopSignals.caught();
        }
    }
    if (restart.requested) {
        qCInfo(lcProcess).noquote() << QStringLiteral(
                                           "orvanta restarts into the update (%1), its window at %2")
                                           .arg(restart.version,
                                                QString::fromLatin1(EncodeWindowPlace(restart.place)));
        const QString problem = start.ExecInto(program, restart.place);
        qCCritical(lcProcess).noquote()
            << QStringLiteral("the update at %1 could not be started: %2").arg(program, problem);
        return 1;
    }
    if (stoppedBy != 0) {
        qCInfo(lcProcess).noquote()
            << QStringLiteral("orvanta ends on signal %1 (%2)").arg(stoppedBy).arg(SignalName(stoppedBy));
        // As the starter expects of a process it asked to end.
        std::signal(stoppedBy, SIG_DFL);
        std::raise(stoppedBy);
    }
    qCInfo(lcProcess).noquote() << QStringLiteral("orvanta ends (exit code %1)").arg(exitCode);
    // Everything of the client has ended above. What is left are the
    // libraries' statics, which exit() would tear down while the web
    // engine's threads still run (its context lives as long as the
    // application object, which is never destroyed): now and then that
    // corrupted the heap and the process aborted instead of ending with its
    // code. None of them holds anything to save; the log is written line by
    // line.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}
