/*
 * Makes one browser instance in advance, keeping its progress in a state object shared with the
 * creation callback. prepare() starts the work; take() collects the result or leaves a callback
 * for it. discard() raises the generation, which marks a late result as stale.
 */
#include "spare_instance.h"

#include <utility>

namespace orvanta::webview {

SpareInstance::SpareInstance(BackendSource backends, QPointer<QQmlEngine> engine,
                             CertificateRule certificateRule)
    : backends_(std::move(backends)),
      engine_(std::move(engine)),
      certificateRule_(std::move(certificateRule)) {}

SpareInstance::~SpareInstance() {
    // The process is ending: a waiting taker is not called back any more.
    state_->waiting = {};
    discard();
}

void SpareInstance::prepare() {
    if (state_->making || state_->made) {
        return;
    }
    const BackendLookup lookup = backends_();
    if (lookup.backend == nullptr || engine_.isNull()) {
        return;
    }
    // Set before the call, because a backend that answers at once clears it; set afterwards, it
    // would stay true and block later prepare() calls.
    state_->making = true;
    lookup.backend->createInstance(*engine_, certificateRule_,
                                   [weak = std::weak_ptr<State>(state_), generation = state_->generation](
                                       std::unique_ptr<BrowserInstance> instance, const QString&) {
                                       const auto state = weak.lock();
                                       // After discard() and a new prepare(), the old callback
                                       // holds generation 0 against 1, so it cannot clear the new
                                       // attempt's flag.
                                       if (!state || state->generation != generation) {
                                           // Discarded while it was being made: it goes at once.
                                           return;
                                       }
                                       state->making = false;
                                       if (state->waiting) {
                                           // Emptied before the call, so a taker that calls back
                                           // into this object finds no one waiting.
                                           std::exchange(state->waiting, {})(std::move(instance));
                                       } else {
                                           // A failed one leaves nothing: the dashboard makes its own.
                                           state->made = std::move(instance);
                                       }
                                   });
}

bool SpareInstance::take(Taken taken) {
    if (state_->made) {
        taken(std::move(state_->made));
        return true;
    }
    // Only one taker can wait; a second gets false.
    if (state_->making && !state_->waiting) {
        state_->waiting = std::move(taken);
        return true;
    }
    return false;
}

void SpareInstance::discard() {
    ++state_->generation;
    state_->making = false;
    state_->made.reset();
    // Runs last, so the taker may call prepare() from inside.
    if (Taken waiting = std::exchange(state_->waiting, {})) {
        waiting(nullptr);
    }
}

}  // namespace orvanta::webview
