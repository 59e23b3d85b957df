#pragma once

namespace orvanta::app {

// The application's entry routine, which the engine calls once it runs.
// It starts the shell and returns; the toolkit drives everything after.
void main();

}  // namespace orvanta::app
