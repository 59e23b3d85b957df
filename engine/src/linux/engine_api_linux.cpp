// The operations of the Linux engine's interface that its host alone uses:
// the host's window is a window of the engine's own toolkit.
#include <QCoreApplication>

#include "../process_setup.h"
#include "orvanta/engine_api_linux.h"

extern "C" {

void OrvantaEnginePrepareProcess(void) {
    orvanta::engine::prepareProcess();
}

int OrvantaEngineRunEventLoop(void) {
    orvanta::engine::prepareProcess();
    return QCoreApplication::exec();
}

}  // extern "C"
