// The web-engine part of the plug-in, loaded on first use.
#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <QFileInfo>
#include <QLibraryInfo>

#include "../browser_backend.h"
#include "webengine_instance.h"

namespace orvanta::webview {

namespace {

QString configuredOr(const char* variable, const QString& fallback) {
    const QString configured = qEnvironmentVariable(variable);
    return configured.isEmpty() ? fallback : configured;
}

class WebEngineBackend final : public BrowserBackend {
public:
    std::optional<QString> runtimeVersion() override {
        // The engine's browser runs as a helper process with its resource
        // packs; without either it cannot show a page.
        const QString helper =
            configuredOr("QTWEBENGINEPROCESS_PATH", QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) +
                                                        QStringLiteral("/QtWebEngineProcess"));
        const QString resources =
            configuredOr("QTWEBENGINE_RESOURCES_PATH",
                         QLibraryInfo::path(QLibraryInfo::DataPath) + QStringLiteral("/resources"));
        if (!QFileInfo(helper).isExecutable() ||
            !QFileInfo(resources + QStringLiteral("/qtwebengine_resources.pak")).isFile()) {
            return std::nullopt;
        }
        return QString::fromLatin1(qWebEngineChromiumVersion());
    }

    void createInstance(QQmlEngine& engine, PinnedCertificateRule acceptPinned, Created created) override {
        WebEngineInstance::create(engine, std::move(acceptPinned), std::move(created));
    }
};

}  // namespace

}  // namespace orvanta::webview

extern "C" __attribute__((visibility("default"))) orvanta::webview::BrowserBackend*
orvanta_browser_backend() {
    static orvanta::webview::WebEngineBackend backend;
    return &backend;
}
