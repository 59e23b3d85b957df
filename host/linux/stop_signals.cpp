/*
 * Turns a caught signal into an ordinary call on the event loop. onSignal puts one byte into a
 * non-blocking pipe, the notifier wakes the loop, and its lambda empties the pipe and passes the
 * first number to the callback. The pipe belongs to the whole process, so only one StopSignals may
 * exist at a time.
 */
#include "stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace orvanta::host {

namespace {

constexpr std::array kStopSignals = {SIGTERM, SIGINT, SIGHUP};

// The pipe's ends; the handler may only write.
int signalPipe[2] = {-1, -1};

void onSignal(int signal) {
    // The handler can interrupt code that is about to read errno, which write may change.
    const int savedErrno = errno;
    const auto number = static_cast<unsigned char>(signal);
    // A full pipe already holds a signal to act on.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &number, 1);
    errno = savedErrno;
}

}  // namespace

StopSignals::StopSignals(std::function<void(int signal)> stop) : stop_(std::move(stop)) {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
        unsigned char number = 0;
        // Reads until the pipe is empty. After SIGINT and then SIGTERM, caught_ stays SIGINT and
        // the second is dropped.
        while (::read(signalPipe[0], &number, 1) == 1) {
            if (caught_ == 0) {
                caught_ = number;
                stop_(number);
            }
        }
    });
    // Installed only once the pipe exists; without it the signals keep the action they had.
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kStopSignals) {
        ::sigaction(signal, &action, nullptr);
    }
}

StopSignals::~StopSignals() {
    // The default actions return before the pipe closes, so no later signal writes to a closed
    // end.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : kStopSignals) {
        ::sigaction(signal, &action, nullptr);
    }
    notifier_.reset();
    for (int& end : signalPipe) {
        if (end >= 0) {
            ::close(end);
            end = -1;
        }
    }
}

const char* SignalName(int signal) {
    const char* name = ::strsignal(signal);
    return name != nullptr ? name : "unknown signal";
}

}  // namespace orvanta::host
