#pragma once

#include "orvanta/webview_service.h"

namespace orvanta::app {

// Loads the browser's web engine, which is kept out of start-up, so that a
// dashboard opened soon after (once a login succeeds) does not wait for it.
// Does nothing without a browser.
void prepareDashboardBrowser(webview::Service* browser);

}  // namespace orvanta::app
