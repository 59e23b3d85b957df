// The web-engine part of the plug-in, loaded on first use.
#include <unistd.h>

#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <cstdio>

#include "../browser_backend.h"
#include "runtime_readiness.h"
#include "webengine_instance.h"

namespace orvanta::webview {

namespace {

QString configuredOr(const char* variable, const QString& fallback) {
    const QString configured = qEnvironmentVariable(variable);
    return configured.isEmpty() ? fallback : configured;
}

std::optional<QString> variable(const char* name) {
    return qEnvironmentVariableIsSet(name) ? std::optional(qEnvironmentVariable(name)) : std::nullopt;
}

// Read afresh for every query: the process's environment may have changed.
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
    here.resourcesPresent =
        QFileInfo(here.resourcesFolder + QStringLiteral("/qtwebengine_resources.pak")).isFile();
    return here;
}

class WebEngineBackend final : public BrowserBackend {
public:
    std::optional<QString> runtimeVersion() override {
        const std::optional<QString> problem = whyTheEngineCannotStart(surroundingsOfThisProcess());
        if (!problem) {
            return QString::fromLatin1(qWebEngineChromiumVersion());
        }
        // The dashboard reports no runtime; this line says why, once, however
        // often the runtime is asked for.
        if (*problem != reported_) {
            reported_ = *problem;
            std::fprintf(stderr, "%s\n", qUtf8Printable(reported_));
            std::fflush(stderr);
        }
        return std::nullopt;
    }

    void createInstance(QQmlEngine& engine, PinnedCertificateRule acceptPinned, Created created) override {
        WebEngineInstance::create(engine, std::move(acceptPinned), std::move(created));
    }

private:
    QString reported_;
};

}  // namespace

}  // namespace orvanta::webview

extern "C" __attribute__((visibility("default"))) orvanta::webview::BrowserBackend*
orvanta_browser_backend() {
    static orvanta::webview::WebEngineBackend backend;
    return &backend;
}
