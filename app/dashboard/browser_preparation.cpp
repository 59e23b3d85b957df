#include "dashboard/browser_preparation.h"

namespace orvanta::app {

webview::PinnedCertificateRule dashboardPinRule(std::shared_ptr<const TrustPolicy> trust) {
    return [trust = std::move(trust)](const QString& host, const QByteArray& derCertificate) {
        return trust && trust->acceptsFailedCertificate(host, derCertificate);
    };
}

void prepareDashboardBrowser(webview::Service* browser, std::shared_ptr<const TrustPolicy> trust) {
    if (browser == nullptr) {
        return;
    }
    // The runtime query is what loads the web engine and says whether it can
    // run here; only then is an instance made. When it cannot, the
    // dashboard's own start sequence finds out again and reports it.
    browser->queryRuntimeVersion([browser, rule = dashboardPinRule(std::move(trust))](
                                     const webview::Outcome<std::optional<QString>>& outcome) {
        if (!outcome.failure && outcome.value) {
            browser->prepareInstance(rule);
        }
    });
}

}  // namespace orvanta::app
