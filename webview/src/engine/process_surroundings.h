// What surrounds the web engine in this process, as the readiness rule
// (runtime_readiness.h) reads it: who runs it, its sandbox switches, and
// whether its helper program and resources are where it will look.
#pragma once

#include "runtime_readiness.h"

namespace orvanta::webview {

// Read afresh for every call: the process's environment may have changed.
// Shared by the plug-in's engine part and the readiness check, so that both
// judge the same things. The first call names the switches from outside
// that the browser will not get, on standard error and in the log.
EngineSurroundings surroundingsOfThisProcess();

// Sets the switches the web engine starts its browser with in this process
// (switchesForTheBrowser), before it first starts one: the web engine reads
// them once. Later calls change nothing.
void settleBrowserSwitches(const PageProxy& proxy);

}  // namespace orvanta::webview
