// Whether the dashboard's browser can start here and load a page: the
// plug-in's own readiness rule first (a browser that refuses to start would
// end this process too), then a test page in a browser of the plug-in's
// engine part, with the same off-the-record profile the dashboard uses.
#pragma once

#include <chrono>

#include "check_facts.h"

namespace orvanta::check {

// Needs a QGuiApplication made with shared OpenGL contexts, as the client's.
WebEngineFacts probeWebEngine(std::chrono::milliseconds limit);

}  // namespace orvanta::check
