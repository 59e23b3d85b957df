/*
 * Collects the facts by which the readiness rule judges a start: the effective user, the sandbox
 * settings, and the helper and resource paths with whether they are usable. Environment variables
 * take precedence over the paths Qt was installed with.
 */
#include "process_surroundings.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>

namespace orvanta::webview {

namespace {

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

}  // namespace

EngineSurroundings surroundingsOfThisProcess() {
    EngineSurroundings here;
    here.superuser = ::geteuid() == 0;
    here.sandboxVariableSet = qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX");
    here.browserSwitches =
        browserSwitches(variable("QTWEBENGINE_CHROMIUM_FLAGS"), QCoreApplication::arguments());
    // The engine's browser runs as a helper process with its resource packs.
    here.helperPath =
        configuredOr("QTWEBENGINEPROCESS_PATH", QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) +
                                                    QStringLiteral("/QtWebEngineProcess"));
    here.helperExecutable = QFileInfo(here.helperPath).isExecutable();
    here.resourcesFolder =
        configuredOr("QTWEBENGINE_RESOURCES_PATH",
                     QLibraryInfo::path(QLibraryInfo::DataPath) + QStringLiteral("/resources"));
    // One resource pack stands for the whole folder; the others are not looked for.
    here.resourcesPresent =
        QFileInfo(here.resourcesFolder + QStringLiteral("/qtwebengine_resources.pak")).isFile();
    return here;
}

}  // namespace orvanta::webview
