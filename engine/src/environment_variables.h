#pragma once

// Every environment variable the shipped programs (orvanta, its engine,
// application and web-view plug-in, getmac and orvanta-check) read or set,
// with what holds when it is unset and who reads it. It lives beside the
// engine's process set-up, the one part every process of the client shares.
//
// A variable the code starts to read belongs here, and the README's lists of
// variables follow this table (tests/host/environment_variables_test.cpp
// compares them, and looks through the sources for names missing here).
// Variables that only the tests and benchmarks set are not listed.

#include <array>
#include <string_view>

namespace orvanta::engine {

struct EnvironmentVariable {
    std::string_view name;
    std::string_view whenUnset;
    std::string_view readBy;
};

inline constexpr std::array kEnvironmentVariables{
    // The centre's settings: an unlocked build reads them over the built-in values.
    EnvironmentVariable{"ORVANTA_SERVICE_HOST", "the built-in service host",
                        "app/exchange login settings (through app/shell), orvanta-check"},
    EnvironmentVariable{"ORVANTA_FALLBACK_HOSTS", "the built-in fallback hosts",
                        "app/exchange login settings (through app/shell), orvanta-check"},
    EnvironmentVariable{"ORVANTA_PINNED_SHA256", "the built-in pins",
                        "app/exchange login settings (through app/shell), orvanta-check"},
    EnvironmentVariable{"ORVANTA_GETMAC_NET_ROOT", "/sys/class/net",
                        "getmac of an unlocked build (tests describe adapters with it)"},
    // The proxy of the login request and of the dashboard's pages.
    EnvironmentVariable{"https_proxy", "no proxy",
                        "app/exchange proxy choice (the login; through app/shell, the pages), orvanta-check"},
    EnvironmentVariable{"HTTPS_PROXY", "no proxy",
                        "app/exchange proxy choice (the login; through app/shell, the pages), orvanta-check"},
    EnvironmentVariable{"no_proxy", "every host through the proxy",
                        "app/exchange proxy choice (the login; through app/shell, the pages)"},
    EnvironmentVariable{"NO_PROXY", "every host through the proxy",
                        "app/exchange proxy choice (the login; through app/shell, the pages)"},
    // The adapter listing's character set.
    EnvironmentVariable{"LC_ALL", "LC_CTYPE, then LANG", "app/discovery locale text"},
    EnvironmentVariable{"LC_CTYPE", "LANG", "app/discovery locale text"},
    EnvironmentVariable{"LANG", "the C locale", "app/discovery locale text"},
    // The dashboard's browser.
    EnvironmentVariable{"QTWEBENGINEPROCESS_PATH", "Qt's own folder",
                        "webview process surroundings (readiness rule)"},
    EnvironmentVariable{"QTWEBENGINE_RESOURCES_PATH", "Qt's own folder",
                        "webview process surroundings (readiness rule)"},
    EnvironmentVariable{"QTWEBENGINE_DISABLE_SANDBOX", "sandboxed; as root the browser does not start",
                        "webview readiness rule, the web engine"},
    EnvironmentVariable{"QTWEBENGINE_CHROMIUM_FLAGS",
                        "none from outside; the web-view plug-in sets the browser's own before it starts",
                        "webview process surroundings (screened; a locked build ignores it), the web engine"},
    EnvironmentVariable{"QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "set to 1 by the engine",
                        "engine process set-up, the web engine"},
    // The support log.
    EnvironmentVariable{"XDG_STATE_HOME", "~/.local/state", "engine support log, orvanta-check report"},
    EnvironmentVariable{"HOME", "the user's home folder from the password database",
                        "engine support log (through Qt), orvanta-check report"},
    EnvironmentVariable{"QT_LOGGING_RULES", "every orvanta category but orvanta.webengine's debug lines",
                        "Qt's logging, for the support log and standard error"},
    EnvironmentVariable{"ORVANTA_LOG_STDERR", "only warnings reach standard error", "engine support log"},
    // Drawing.
    EnvironmentVariable{"QT_QUICK_CONTROLS_STYLE", "always set to Material by the app", "app/shell, Qt"},
    EnvironmentVariable{"QT_QUICK_CONTROLS_MATERIAL_THEME", "always set to Dark by the app", "app/shell, Qt"},
    EnvironmentVariable{"QSG_ATLAS_WIDTH", "set to 256 by the engine unless either is set",
                        "engine process set-up, Qt Quick"},
    EnvironmentVariable{"QSG_ATLAS_HEIGHT", "set to 256 by the engine unless either is set",
                        "engine process set-up, Qt Quick"},
    EnvironmentVariable{"QML_DISABLE_DISTANCEFIELD", "set to 1 by the engine",
                        "engine process set-up, Qt Quick"},
    // The window system and the one client per display.
    EnvironmentVariable{"QT_QPA_PLATFORM", "Wayland or X11, as Qt chooses; orvanta-check: offscreen",
                        "engine process set-up (message), orvanta-check, Qt"},
    EnvironmentVariable{"DISPLAY", "no X11 display",
                        "host/linux instance key, engine process set-up, orvanta-check"},
    EnvironmentVariable{"WAYLAND_DISPLAY", "no Wayland display",
                        "host/linux instance key, engine process set-up, orvanta-check"},
    EnvironmentVariable{"XDG_RUNTIME_DIR", "Qt's runtime folder", "host/linux instance lock (through Qt)"},
    EnvironmentVariable{"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID",
                        "host/linux, to raise the running window"},
    EnvironmentVariable{"DESKTOP_STARTUP_ID", "no token", "host/linux, to raise the running window"},
    // A restart into an update installed over the running client.
    EnvironmentVariable{"ORVANTA_RESTART_GEOMETRY", "the window opens at (10, 10), 1280 x 720",
                        "host/linux: set for the build a restart starts, read and removed at its start"},
};

}  // namespace orvanta::engine
