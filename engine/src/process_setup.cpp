#include "process_setup.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QThread>
#include <cstdio>
#include <cstdlib>

#include "first_frame_costs.h"
#include "support_log.h"

namespace orvanta::engine {

namespace {

Q_LOGGING_CATEGORY(lcEngine, "orvanta.host")

QtMessageHandler handlerBeforeWindowSystem = nullptr;

// Qt ends a process that finds no window system with abort(), a core dump
// for what is a set-up problem of the session. While the application object
// connects, a fatal message ends the client with a plain reason and code 1.
void endPlainlyWithoutWindowSystem(QtMsgType type, const QMessageLogContext& context,
                                   const QString& message) {
    handlerBeforeWindowSystem(type, context, message);
    if (type != QtFatalMsg) {
        return;
    }
    const QString reason =
        QStringLiteral(
            "orvanta: cannot show its window: no window system could be reached "
            "(WAYLAND_DISPLAY=\"%1\", DISPLAY=\"%2\"%3). Start it in a desktop session; "
            "under Wayland it needs Qt's Wayland plug-in (package qt6-wayland) or an X11 display.")
            .arg(qEnvironmentVariable("WAYLAND_DISPLAY"), qEnvironmentVariable("DISPLAY"),
                 qEnvironmentVariableIsSet("QT_QPA_PLATFORM")
                     ? QStringLiteral(", QT_QPA_PLATFORM=\"%1\"").arg(qEnvironmentVariable("QT_QPA_PLATFORM"))
                     : QString());
    handlerBeforeWindowSystem(QtCriticalMsg,
                              QMessageLogContext(nullptr, 0, nullptr, lcEngine().categoryName()), reason);
    std::fflush(nullptr);
    // The application object is half made: nothing may be torn down now.
    std::_Exit(1);
}

// The first text of a screen waits for the font database, which reads the
// font configuration (fifty files of XML here) and the font caches: several
// milliseconds of the GUI thread, while the window system and GL are still
// being set up. A thread of its own fills it meanwhile; the database is
// shared and locked, so the screen's text finds it ready or waits for it.
// (The Windows engine, measured under Wine, gained nothing from it.)
void warmFontDatabase() {
    QThread* thread = QThread::create([] { QFontDatabase::families(); });
    thread->setObjectName(QStringLiteral("font database"));
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

}  // namespace

void prepareProcess() {
    if (QCoreApplication::instance()) {
        return;
    }
    // First, so that everything the process says from here on is kept.
    installSupportLog();
    // The web engine describes its graphics set-up at every start, a screen
    // of text; QT_LOGGING_RULES, read after these rules, can ask for it.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    // The web view shares its GL context with the scene graph; both have to
    // be chosen before the application object exists. The web engine itself
    // is loaded only when a dashboard needs it.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication::setDesktopFileName(QStringLiteral(ORVANTA_APPLICATION_ID));
    // On Linux the web engine hands its page to assistive technology only
    // when this is set; it costs nothing until a screen reader asks.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY")) {
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
    }
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    chooseSceneGraphForFirstFrame();
    // No switch for the web engine goes on this command line: the web-view
    // plug-in sets them all (QTWEBENGINE_CHROMIUM_FLAGS) before its browser
    // first starts, screening those from outside.
    static char programName[] = "orvanta";
    static char* arguments[] = {programName, nullptr};
    static int argumentCount = 1;
    // Never destroyed: at exit the library's statics go before Qt's own, and an
    // application object torn down that late crashes the process on its way
    // out (exit code 139 instead of 0 after the window closes).
    handlerBeforeWindowSystem = qInstallMessageHandler(endPlainlyWithoutWindowSystem);
    new QGuiApplication(argumentCount, arguments);
    qInstallMessageHandler(handlerBeforeWindowSystem);
    warmFontDatabase();
}

}  // namespace orvanta::engine
