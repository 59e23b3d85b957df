#pragma once

namespace orvanta::app {

// Makes the dashboard screen known to QML (the module Orvanta.Dashboard,
// with the controls it uses); call before loading DashboardWebView.
void registerDashboardTypes();

// Where the dashboard screen's page is, for a navigator to push.
inline constexpr char kDashboardPageUrl[] = "qrc:/qt/qml/Orvanta/Dashboard/DashboardWebView.qml";

}  // namespace orvanta::app
