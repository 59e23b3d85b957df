#pragma once

namespace orvanta::app {

// Makes the dashboard screen's state known to QML (module Orvanta.Dashboard);
// call before loading qrc:/orvanta/app/dashboard/DashboardWebView.qml.
void registerDashboardTypes();

}  // namespace orvanta::app
