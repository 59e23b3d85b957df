// Whether the web engine can start in this process, told from what surrounds
// it, and what the user is told when it cannot. Asked before a browser is
// made: once the engine has begun to start it cannot be stopped, and a
// browser that refuses to start ends the whole process.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "orvanta/webview_service.h"

namespace orvanta::webview {

struct EngineSurroundings {
    // The process runs with the superuser's identity (effective user id 0).
    bool superuser = false;
    // QTWEBENGINE_DISABLE_SANDBOX is set, to whatever value: the web engine
    // then starts its browser without the sandbox.
    bool sandboxVariableSet = false;
    // The switches from outside the client that the engine hands its
    // browser (see screenOutsideSwitches).
    QStringList browserSwitches;
    // Those it refuses, and whether it ignored QTWEBENGINE_CHROMIUM_FLAGS
    // altogether (a locked build).
    QStringList refusedSwitches;
    bool chromiumFlagsIgnored = false;
    QString helperPath;
    bool helperExecutable = false;
    QString resourcesFolder;
    bool resourcesPresent = false;
};

// The switches of a QTWEBENGINE_CHROMIUM_FLAGS value, split as the web
// engine splits them: at spaces, a double-quoted part staying whole.
QStringList splitBrowserSwitches(const QString& flags);
// The switches as one such value that splits back into them.
QString joinBrowserSwitches(const QStringList& switches);

// Whether a switch would widen what the browser trusts, or change where its
// pages go: how it checks certificates, its proxy and resolver, the
// sandbox's trust in its processes, the rules between origins, the profile
// it keeps, its features, or who may drive it from outside. Named with one
// dash or two, in any case, with or without a value.
bool widensTheBrowsersTrust(const QString& browserSwitch);

// The switches that reach the browser from outside the client, through
// QTWEBENGINE_CHROMIUM_FLAGS (the command line's never reach it): all but
// those that widen its trust, or none at all in a locked build.
struct OutsideSwitches {
    QStringList kept;
    QStringList refused;
    // QTWEBENGINE_CHROMIUM_FLAGS was set and a locked build ignored it.
    bool ignored = false;
};
OutsideSwitches screenOutsideSwitches(const std::optional<QString>& chromiumFlags, bool lockedBuild);

// Whether the switches say how the browser logs.
bool namesLoggingSwitch(const QStringList& switches);

// The browser's switches for the pages' proxy: direct, or the proxy with
// the hosts reached directly (the loopback included: the login does not
// leave it out either). An unusable proxy leads nowhere, never directly.
QStringList pageProxySwitches(const PageProxy& proxy);

// The switches the web engine starts its browser with: how it logs, those
// from outside that are kept, and last (so that they hold) the pages' proxy.
QStringList switchesForTheBrowser(bool quiet, const OutsideSwitches& outside, const PageProxy& proxy);

// The browser starts without its sandbox.
bool sandboxIsOff(const EngineSurroundings& surroundings);

// One line for standard error, saying why the engine cannot start here and
// what to do about it; nothing when it can start.
std::optional<QString> whyTheEngineCannotStart(const EngineSurroundings& surroundings);

}  // namespace orvanta::webview
