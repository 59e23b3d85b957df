/*
 * Builds the sentences for a render process that ended, a page that stopped answering and a load
 * that took too long. The first picks its wording by termination status and reads the exit code as
 * a signal number only for killed and crashed processes.
 */
#include "page_faults.h"

#include <cstring>

namespace orvanta::webview {

namespace {

// A process that crashed or was killed ended by a signal, and the web engine
// gives the signal's number as its exit code.
QString signalText(int signal) {
    // Zero and negative codes skip the name lookup and yield the bare number; on Linux, 11 gives
    // "signal 11, Segmentation fault".
    const char* name = signal > 0 ? ::strsignal(signal) : nullptr;
    return name != nullptr ? QStringLiteral("signal %1, %2").arg(signal).arg(QString::fromLocal8Bit(name))
                           : QStringLiteral("signal %1").arg(signal);
}

}  // namespace

QString renderProcessEndDescription(int status, int exitCode) {
    // A status outside the enumerators, such as 7, matches no case and gets the general sentence
    // at the end, as Normal does.
    switch (static_cast<RenderProcessEnd>(status)) {
        case RenderProcessEnd::Killed:
            return QStringLiteral("The page's browser process was killed (%1; or lack of memory).")
                .arg(signalText(exitCode));
        case RenderProcessEnd::Crashed:
            return QStringLiteral("The page's browser process crashed (%1).").arg(signalText(exitCode));
        case RenderProcessEnd::Abnormal:
            return QStringLiteral("The page's browser process ended abnormally (exit code %1).")
                .arg(exitCode);
        case RenderProcessEnd::Normal:
            break;
    }
    return QStringLiteral("The page's browser process ended (exit code %1).").arg(exitCode);
}

QString unresponsiveDescription() {
    // The cast drops fractions: 20000 ms reads as 20, and so would 20500 ms.
    return QStringLiteral("The page has not responded for %1 seconds.")
        .arg(std::chrono::duration_cast<std::chrono::seconds>(kUnresponsiveLimit).count());
}

QString slowLoadDescription() {
    return QStringLiteral("The page has not finished loading within %1 seconds.")
        .arg(std::chrono::duration_cast<std::chrono::seconds>(kPageLoadLimit).count());
}

}  // namespace orvanta::webview
