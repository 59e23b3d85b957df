#pragma once

#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace orvanta::host {

// SIGTERM, SIGINT and SIGHUP (a session's logout, Ctrl+C, a closed
// terminal) end the client the way closing its window does, so that the
// log says why and nothing is left behind; afterwards the process ends by
// the same signal, as its starter expects. The handler only writes the
// signal's number into a pipe; the event loop reads it.
class StopSignals {
public:
    // `stop` runs on the event loop with the first signal caught.
    explicit StopSignals(std::function<void(int signal)> stop);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal that stopped the client; 0 when none did.
    int caught() const { return caught_; }

private:
    std::function<void(int)> stop_;
    int caught_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// "Terminated" and the like.
const char* SignalName(int signal);

}  // namespace orvanta::host
