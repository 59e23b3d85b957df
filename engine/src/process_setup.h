#pragma once

namespace orvanta::engine {

// Creates the application object once per process, after choosing what Qt
// WebEngine needs: it must be set before the application object exists.
void prepareProcess();

}  // namespace orvanta::engine
