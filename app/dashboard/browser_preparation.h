#pragma once

#include <memory>

#include "exchange/trust_policy.h"
#include "orvanta/webview_service.h"

namespace orvanta::app {

// Which page certificates that fail validation a dashboard's browser
// accepts: the same as the login's fallback, so a centre reached through
// that fallback stays reachable in the dashboard.
webview::PinnedCertificateRule dashboardPinRule(std::shared_ptr<const TrustPolicy> trust);

// Loads the browser's web engine, which is kept out of start-up, and, when
// it can run here, has a browser instance with a fresh profile made ahead of
// need, so that a dashboard opened soon after (once a login succeeds) waits
// for neither. Returns at once; does nothing without a browser.
void prepareDashboardBrowser(webview::Service* browser, std::shared_ptr<const TrustPolicy> trust);

}  // namespace orvanta::app
