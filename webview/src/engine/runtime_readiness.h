// Whether the web engine can start in this process, told from what surrounds
// it, and what the user is told when it cannot. Asked before a browser is
// made: once the engine has begun to start it cannot be stopped, and a
// browser that refuses to start ends the whole process.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace orvanta::webview {

struct EngineSurroundings {
    // The process runs with the superuser's identity (effective user id 0).
    bool superuser = false;
    // QTWEBENGINE_DISABLE_SANDBOX is set, to whatever value: the web engine
    // then starts its browser without the sandbox.
    bool sandboxVariableSet = false;
    // The switches the engine hands its browser (see browserSwitches).
    QStringList browserSwitches;
    QString helperPath;
    bool helperExecutable = false;
    QString resourcesFolder;
    bool resourcesPresent = false;
};

// The switches the web engine starts its browser with: those of
// QTWEBENGINE_CHROMIUM_FLAGS when the variable is set (split at spaces, a
// double-quoted part staying whole), otherwise the application's own
// arguments after the program name.
QStringList browserSwitches(const std::optional<QString>& chromiumFlags,
                            const QStringList& applicationArguments);

// The browser starts without its sandbox.
bool sandboxIsOff(const EngineSurroundings& surroundings);

// One line for standard error, saying why the engine cannot start here and
// what to do about it; nothing when it can start.
std::optional<QString> whyTheEngineCannotStart(const EngineSurroundings& surroundings);

}  // namespace orvanta::webview
