// The web-engine part of the plug-in, loaded on first use.
#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <QLoggingCategory>

#include "../browser_backend.h"
#include "process_surroundings.h"
#include "webengine_instance.h"

namespace orvanta::webview {

namespace {

Q_LOGGING_CATEGORY(lcWebview, "orvanta.webview")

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
            qCWarning(lcWebview).noquote() << reported_;
        }
        return std::nullopt;
    }

    bool setPageProxy(const PageProxy& proxy) override {
        if (started_) {
            return false;
        }
        proxy_ = proxy;
        return true;
    }

    void createInstance(QQmlEngine& engine, CertificateRule certificateRule, Created created) override {
        // The web engine reads its switches as it starts its browser, with
        // the first instance, and never again.
        if (!started_) {
            started_ = true;
            settleBrowserSwitches(proxy_);
        }
        WebEngineInstance::create(engine, std::move(certificateRule), proxy_, std::move(created));
    }

private:
    QString reported_;
    bool started_ = false;
    PageProxy proxy_;
};

}  // namespace

}  // namespace orvanta::webview

extern "C" __attribute__((visibility("default"))) orvanta::webview::BrowserBackend*
orvanta_browser_backend() {
    static orvanta::webview::WebEngineBackend backend;
    return &backend;
}
