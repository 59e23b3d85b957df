#pragma once

#include <functional>
#include <memory>

#include "exchange/trust/trust_policy.h"
#include "orvanta/webview_service.h"

namespace orvanta::app {

// Which page certificates that the browser refused by its own rules a
// dashboard's browser accepts anyway: those the login would accept, by the
// same validation on the chain the server presented (the login's
// authorities) where the browser only lacks the authority, and those the pin
// rule accepts for a fallback host (pageCertificateDecision), so the page
// trusts what the login trusts and never less than the browser itself, and a
// centre reached through the fallback stays reachable in the dashboard.
webview::CertificateRule dashboardCertificateRule(std::shared_ptr<const TrustPolicy> trust);

// The browser service that `lookup` finds, given `certificateRule` and the
// pages' `proxy` the first time it is found, so that every browser instance
// it makes applies them: the composition hands them over once, before any
// instance is made, and no screen passes them again.
std::function<webview::Service*()> browserWithPageRules(std::function<webview::Service*()> lookup,
                                                        webview::CertificateRule certificateRule,
                                                        webview::PageProxy proxy);

// Loads the browser's web engine, which is kept out of start-up, and, when
// it can run here, has a browser instance with a fresh profile made ahead of
// need, so that a dashboard opened soon after (once a login succeeds) waits
// for neither. Returns at once; does nothing without a browser.
void prepareDashboardBrowser(webview::Service* browser);

}  // namespace orvanta::app
