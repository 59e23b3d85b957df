#pragma once

#include "discovery/process_runner.h"

namespace orvanta::app {

// Runs commands as child processes of this one. Standard output is decoded
// from the encoding of the user's locale (on Windows, the active code page).
class SystemProcessRunner final : public ProcessRunner {
public:
    // The returned task never touches the runner once it has started the
    // child, so the runner may go away while a run is still pending.
    QCoro::Task<ProcessOutcome> run(ProcessCommand command) override;
};

}  // namespace orvanta::app
