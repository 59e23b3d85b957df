#pragma once

namespace orvanta::app {

// Makes the dashboard screen known to QML (the module Orvanta.Dashboard,
// with the controls it uses); call before loading DashboardWebView.
void registerDashboardTypes();

}  // namespace orvanta::app
