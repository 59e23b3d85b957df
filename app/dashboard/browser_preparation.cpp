#include "dashboard/browser_preparation.h"

#include "exchange/trust/peer_certificate.h"

namespace orvanta::app {

webview::CertificateRule dashboardCertificateRule(std::shared_ptr<const TrustPolicy> trust) {
    return [trust = std::move(trust)](const QString& host, const QList<QByteArray>& derChain) {
        if (!trust) {
            return webview::CertificateDecision{false, QStringLiteral("no trust policy")};
        }
        // The page is judged as the login's fallback judges a connection:
        // validated against the login's authorities, or else pinned.
        const CertificateVerdict verdict =
            judgePresentedChain(*trust, CertificateCheck::Fallback, host, derChain);
        return webview::CertificateDecision{verdict.accepted(), verdict.reason};
    };
}

std::function<webview::Service*()> browserWithCertificateRule(std::function<webview::Service*()> lookup,
                                                              webview::CertificateRule certificateRule) {
    // Remembers the service it gave the rule to: a service registered anew
    // would get it too.
    auto given = std::make_shared<webview::Service*>(nullptr);
    return [lookup = std::move(lookup), certificateRule = std::move(certificateRule), given] {
        webview::Service* service = lookup ? lookup() : nullptr;
        if (service != nullptr && service != *given) {
            service->setCertificateRule(certificateRule);
            *given = service;
        }
        return service;
    };
}

void prepareDashboardBrowser(webview::Service* browser) {
    if (browser == nullptr) {
        return;
    }
    // The runtime query is what loads the web engine and says whether it can
    // run here; only then is an instance made. When it cannot, the
    // dashboard's own start sequence finds out again and reports it.
    browser->queryRuntimeVersion([browser](const webview::Outcome<std::optional<QString>>& outcome) {
        if (!outcome.failure && outcome.value) {
            browser->prepareInstance();
        }
    });
}

}  // namespace orvanta::app
