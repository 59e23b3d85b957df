#pragma once

namespace orvanta::app {

// Registers the application's QML modules (Orvanta.Controls, .Login,
// .Dashboard and .Shell). The entry routine does it; tests and benchmarks
// that load screens themselves call it too, and put the modules on their
// engine's import path with addModuleImportPath() (controls/accessible_extras.h).
void registerAppTypes();

// The shell's root component, and the login screen alone.
inline constexpr char kShellComponentUrl[] = "qrc:/qt/qml/Orvanta/Shell/ModeratorApp.qml";
inline constexpr char kLoginScreenComponentUrl[] = "qrc:/qt/qml/Orvanta/Login/LoginScreen.qml";

}  // namespace orvanta::app
