#include "process_surroundings.h"

#include <unistd.h>

#include <QFileInfo>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <mutex>

namespace orvanta::webview {

namespace {

Q_LOGGING_CATEGORY(lcWebview, "orvanta.webview")
// The web engine's own lines (it writes them to standard error, past Qt's
// logging) stay quiet unless this category's debug messages are asked for:
// QT_LOGGING_RULES="orvanta.webengine.debug=true".
Q_LOGGING_CATEGORY(lcWebEngine, "orvanta.webengine", QtInfoMsg)

constexpr char kChromiumFlags[] = "QTWEBENGINE_CHROMIUM_FLAGS";

struct SettledSwitches {
    std::mutex mutex;
    // What came from outside, once the browser's switches are set: the
    // variable then holds the client's own as well.
    std::optional<OutsideSwitches> outside;
    bool reported = false;
};

SettledSwitches& settled() {
    static SettledSwitches switches;
    return switches;
}

// A variable that is set but empty counts as not set here, so the fallback path applies.
QString configuredOr(const char* variable, const QString& fallback) {
    const QString configured = qEnvironmentVariable(variable);
    return configured.isEmpty() ? fallback : configured;
}

// Here an empty value is kept apart from a missing one: an empty flags variable yields no
// switches, while a missing one makes browserSwitches use the application's arguments.
std::optional<QString> variable(const char* name) {
    return qEnvironmentVariableIsSet(name) ? std::optional(qEnvironmentVariable(name)) : std::nullopt;
}

// The switches from outside, screened, and (once) named when some do not
// reach the browser.
OutsideSwitches outsideSwitches() {
    SettledSwitches& state = settled();
    const std::lock_guard lock(state.mutex);
    if (state.outside) {
        return *state.outside;
    }
    const OutsideSwitches outside = screenOutsideSwitches(variable(kChromiumFlags), ORVANTA_LOCKED_BUILD);
    if (!state.reported) {
        state.reported = true;
        if (outside.ignored) {
            qCWarning(lcWebview).noquote() << QStringLiteral(
                "QTWEBENGINE_CHROMIUM_FLAGS is ignored: a locked build gives its browser no switches from "
                "outside");
        } else if (!outside.refused.isEmpty()) {
            qCWarning(lcWebview).noquote()
                << QStringLiteral(
                       "QTWEBENGINE_CHROMIUM_FLAGS: refused %1: such switches would widen what the "
                       "dashboard's "
                       "browser trusts or change where its pages go; it starts without them")
                       .arg(outside.refused.join(QStringLiteral(", ")));
        }
    }
    return outside;
}

}  // namespace

void settleBrowserSwitches(const PageProxy& proxy) {
    const OutsideSwitches outside = outsideSwitches();
    SettledSwitches& state = settled();
    const std::lock_guard lock(state.mutex);
    if (state.outside) {
        return;
    }
    state.outside = outside;
    const QStringList switches = switchesForTheBrowser(!lcWebEngine().isDebugEnabled(), outside, proxy);
    qputenv(kChromiumFlags, joinBrowserSwitches(switches).toLocal8Bit());
}

EngineSurroundings surroundingsOfThisProcess() {
    EngineSurroundings here;
    here.superuser = ::geteuid() == 0;
    here.sandboxVariableSet = qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX");
    const OutsideSwitches outside = outsideSwitches();
    here.browserSwitches = outside.kept;
    here.refusedSwitches = outside.refused;
    here.chromiumFlagsIgnored = outside.ignored;
    // The engine's browser runs as a helper process with its resource packs.
    here.helperPath =
        configuredOr("QTWEBENGINEPROCESS_PATH", QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) +
                                                    QStringLiteral("/QtWebEngineProcess"));
    here.helperExecutable = QFileInfo(here.helperPath).isExecutable();
    here.resourcesFolder =
        configuredOr("QTWEBENGINE_RESOURCES_PATH",
                     QLibraryInfo::path(QLibraryInfo::DataPath) + QStringLiteral("/resources"));
    here.resourcesPresent =
        QFileInfo(here.resourcesFolder + QStringLiteral("/qtwebengine_resources.pak")).isFile();
    return here;
}

}  // namespace orvanta::webview
