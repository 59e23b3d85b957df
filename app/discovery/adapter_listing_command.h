#pragma once

#include "discovery/process_runner.h"

namespace orvanta::app {

// The command whose output interpretAdapterListing() reads: Windows' own
// `getmac /v /fo csv` through the command interpreter, and elsewhere our
// `getmac` program from the application's folder, started directly.
ProcessCommand adapterListingCommand();

}  // namespace orvanta::app
