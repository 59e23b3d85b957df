#include "page_faults.h"

namespace orvanta::webview {

QString renderProcessEndDescription(int status, int exitCode) {
    switch (static_cast<RenderProcessEnd>(status)) {
        case RenderProcessEnd::Killed:
            return QStringLiteral("The page's browser process was killed (signal or lack of memory).");
        case RenderProcessEnd::Crashed:
            return QStringLiteral("The page's browser process crashed (code %1).").arg(exitCode);
        case RenderProcessEnd::Abnormal:
            return QStringLiteral("The page's browser process ended abnormally (exit code %1).")
                .arg(exitCode);
        case RenderProcessEnd::Normal:
            break;
    }
    return QStringLiteral("The page's browser process ended (exit code %1).").arg(exitCode);
}

QString unresponsiveDescription() {
    return QStringLiteral("The page has not responded for %1 seconds.")
        .arg(std::chrono::duration_cast<std::chrono::seconds>(kUnresponsiveLimit).count());
}

QString slowLoadDescription() {
    return QStringLiteral("The page has not finished loading within %1 seconds.")
        .arg(std::chrono::duration_cast<std::chrono::seconds>(kPageLoadLimit).count());
}

}  // namespace orvanta::webview
