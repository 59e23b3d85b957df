#pragma once

namespace orvanta::app {

// The application's entry routine, which the engine calls once it runs.
// It starts the shell and returns; the toolkit drives everything after.
void main();

// Registers the application's types with QML. The entry routine does it;
// tests that load single screens call it themselves.
void registerAppTypes();

}  // namespace orvanta::app
