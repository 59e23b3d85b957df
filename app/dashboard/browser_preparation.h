#pragma once

#include <functional>
#include <memory>

#include "exchange/trust/trust_policy.h"
#include "orvanta/webview_service.h"

namespace orvanta::app {

// Which page certificates that the browser refused by its own rules a
// dashboard's browser accepts anyway: those the login would accept, by the
// same trust policy on the chain the server presented (the login's
// authorities, then the pins of the fallback hosts), so the page trusts what
// the login trusts, and a centre reached through the fallback stays
// reachable in the dashboard.
webview::CertificateRule dashboardCertificateRule(std::shared_ptr<const TrustPolicy> trust);

// The browser service that `lookup` finds, given `certificateRule` the first
// time it is found, so that every browser instance it makes applies the one
// rule: the composition hands it over once, and no screen passes it again.
std::function<webview::Service*()> browserWithCertificateRule(std::function<webview::Service*()> lookup,
                                                              webview::CertificateRule certificateRule);

// Loads the browser's web engine, which is kept out of start-up, and, when
// it can run here, has a browser instance with a fresh profile made ahead of
// need, so that a dashboard opened soon after (once a login succeeds) waits
// for neither. Returns at once; does nothing without a browser.
void prepareDashboardBrowser(webview::Service* browser);

}  // namespace orvanta::app
