// The operations of the Linux engine's interface that its host alone uses:
// the host's window is a window of the engine's own toolkit.
#include <QCoreApplication>

#include "../process_setup.h"
#include "../waiting_update.h"
#include "orvanta/engine_api_linux.h"

extern "C" {

void OrvantaEnginePrepareProcess(void) {
    orvanta::engine::prepareProcess();
}

int OrvantaEngineRunEventLoop(void) {
    orvanta::engine::prepareProcess();
    return QCoreApplication::exec();
}

void OrvantaEngineSetWaitingUpdate(const char* description) {
    orvanta::engine::setWaitingUpdate(description ? QString::fromUtf8(description) : QString());
}

void OrvantaEngineSetRestartRequestCallback(OrvantaRestartRequestCallback callback, void* userData) {
    if (callback == nullptr) {
        orvanta::engine::setRestartRequestHandler({});
        return;
    }
    orvanta::engine::setRestartRequestHandler([callback, userData] { return callback(userData); });
}

}  // extern "C"
