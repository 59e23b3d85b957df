// What the moderator and the support log are told when the page's browser
// process fails. Pure logic: no browser.
#pragma once

#include <QString>
#include <chrono>

namespace orvanta::webview {

// How the web engine reports the end of a page's render process (the order
// of its termination statuses).
enum class RenderProcessEnd { Normal = 0, Abnormal = 1, Crashed = 2, Killed = 3 };

// "The page's browser process crashed (exit code 11)." and the like.
QString renderProcessEndDescription(int status, int exitCode);

// How long the page may leave a heartbeat unanswered before it counts as not
// responding, and how often one is sent.
inline constexpr std::chrono::milliseconds kHeartbeatInterval{5000};
inline constexpr std::chrono::milliseconds kUnresponsiveLimit{20000};

// Said when the page has not answered for kUnresponsiveLimit.
QString unresponsiveDescription();

// How long a page may take to load before it counts as not loading: long
// enough for a slow centre, short enough that a moderator is not left
// before a page that will never come.
inline constexpr std::chrono::milliseconds kPageLoadLimit{30000};

// Said when a load has not finished within kPageLoadLimit.
QString slowLoadDescription();

}  // namespace orvanta::webview
