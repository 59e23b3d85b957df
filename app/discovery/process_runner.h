#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace orvanta::app {

struct ProcessCommand {
    QString program;
    QStringList arguments;
};

struct ProcessOutcome {
    int exitCode = 0;
    // The whole standard output, decoded from the system's code page.
    QString standardOutput;
};

// A process that could not be started; what() describes why.
class ProcessStartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs a command to its end: the child gets our environment and working
// directory, its input is closed at once, both output streams are read to
// their end (standard error is discarded). No time limit.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    // Throws ProcessStartError when the program cannot be started.
    virtual QCoro::Task<ProcessOutcome> run(ProcessCommand command) = 0;
};

}  // namespace orvanta::app
