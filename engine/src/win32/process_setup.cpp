// The Windows engine's process: Qt's application object, made when the host
// creates the first view. The host's message loop drives it: Qt's own
// windows and its event dispatcher's window receive their messages from
// that loop, so the engine runs no loop of its own.
#include <QCoreApplication>
#include <QGuiApplication>

#include "../first_frame_costs.h"
#include "../process_setup.h"
#include "../support_log.h"

namespace orvanta::engine {

void prepareProcess() {
    if (QCoreApplication::instance()) {
        return;
    }
    // First, so that everything the process says from here on is kept.
    installSupportLog();
    chooseSceneGraphForFirstFrame();
    // Qt reads the process's own command line on Windows; the host hands the
    // application its entry arguments separately.
    static char programName[] = "orvanta";
    static char* arguments[] = {programName, nullptr};
    static int argumentCount = 1;
    // Never destroyed, as on Linux: the application object outlives every
    // engine, and tearing it down among the libraries' statics at exit
    // would crash the process on its way out.
    new QGuiApplication(argumentCount, arguments);
}

}  // namespace orvanta::engine
