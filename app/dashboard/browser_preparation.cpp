#include "dashboard/browser_preparation.h"

#include "dashboard/dashboard_rules.h"
#include "exchange/trust/chain_validation.h"

namespace orvanta::app {

webview::CertificateRule dashboardCertificateRule(std::shared_ptr<const TrustPolicy> trust) {
    return [trust = std::move(trust)](const webview::PageCertificate& page) {
        if (!trust) {
            return webview::CertificateDecision{false, QStringLiteral("no trust policy")};
        }
        // The page is judged as the login's fallback judges a connection:
        // validated by the shared routine against the login's authorities,
        // or else pinned.
        const CertificateVerdict verdict =
            judgePresentedChain(*trust, CertificateCheck::Fallback, page.host, page.derChain);
        return pageCertificateDecision(page.objection, verdict,
                                       trust->acceptsFailedCertificate(page.host, page.derChain.value(0)));
    };
}

std::function<webview::Service*()> browserWithPageRules(std::function<webview::Service*()> lookup,
                                                        webview::CertificateRule certificateRule,
                                                        webview::PageProxy proxy) {
    // Remembers the service it gave the rules to: a service registered anew
    // would get them too.
    auto given = std::make_shared<webview::Service*>(nullptr);
    return [lookup = std::move(lookup), certificateRule = std::move(certificateRule),
            proxy = std::move(proxy), given] {
        webview::Service* service = lookup ? lookup() : nullptr;
        if (service != nullptr && service != *given) {
            service->setCertificateRule(certificateRule);
            service->setPageProxy(proxy);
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
