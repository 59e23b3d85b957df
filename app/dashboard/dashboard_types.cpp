#include "dashboard/dashboard_types.h"

#include <QQmlEngine>

#include "dashboard/dashboard_web_view_state.h"

namespace orvanta::app {

void registerDashboardTypes() {
    qmlRegisterType<DashboardWebViewState>("Orvanta.Dashboard", 1, 0, "DashboardWebViewState");
}

}  // namespace orvanta::app
