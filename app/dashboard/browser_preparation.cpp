#include "dashboard/browser_preparation.h"

namespace orvanta::app {

void prepareDashboardBrowser(webview::Service* browser) {
    if (browser != nullptr) {
        // The runtime query is what loads the web engine; its answer is not needed here.
        browser->queryRuntimeVersion([](const webview::Outcome<std::optional<QString>>&) {});
    }
}

}  // namespace orvanta::app
