#include "waiting_update.h"

#include <utility>

#include "orvanta/engine_binding.h"

namespace orvanta::engine {

namespace {

// All on the UI thread: the host's event loop is the engine's.
struct WaitingUpdate {
    QString description;
    std::function<void()> listener;
    std::function<bool()> restart;
};

WaitingUpdate& state() {
    // Never destroyed: the application may ask while the process ends.
    static auto* update = new WaitingUpdate;
    return *update;
}

}  // namespace

void setWaitingUpdate(const QString& description) {
    WaitingUpdate& update = state();
    if (update.description == description) {
        return;
    }
    update.description = description;
    if (update.listener) {
        update.listener();
    }
}

void setRestartRequestHandler(std::function<bool()> handler) {
    state().restart = std::move(handler);
}

QString waitingUpdate() {
    return state().description;
}

void setWaitingUpdateListener(std::function<void()> changed) {
    state().listener = std::move(changed);
}

bool restartIntoWaitingUpdate() {
    const std::function<bool()> restart = state().restart;
    return !state().description.isEmpty() && restart && restart();
}

}  // namespace orvanta::engine
