#pragma once

namespace orvanta::app {

// Makes the dashboard screen's state known to QML (module Orvanta.Dashboard);
// call before loading qrc:/orvanta/app/dashboard/DashboardWebView.qml.
void registerDashboardTypes();

// Loads the browser's web engine, which is kept out of start-up, so that a
// dashboard opened soon after (once a login succeeds) does not wait for it.
void prepareDashboardBrowser();

}  // namespace orvanta::app
