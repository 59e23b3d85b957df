#pragma once

#include <QMetaType>
#include <functional>
#include <memory>

#include "exchange/trust/trust_policy.h"
#include "orvanta/webview_service.h"

class QObject;
class QQmlContext;

namespace orvanta::engine {
class Binding;
}

namespace orvanta::app {

// What a dashboard screen needs from outside. The application's entry
// routine (a test, with fakes) hands them over once, before any screen is
// made, with provideDashboardScreenServices(); each screen's state takes them
// from the QML context it is created in. Everything here outlives every
// screen.
struct DashboardScreenServices {
    // The browser plug-in's service, or nullptr when none is registered;
    // it holds the rule for the certificates of pages.
    std::function<webview::Service*()> browser;
    // The title bar's logout: every page goes and a fresh login screen shows.
    std::function<void()> logout;
};

// Gives the services to every dashboard screen created under `context` (the
// engine's root context, so every screen of the application).
void provideDashboardScreenServices(QQmlContext& context, const DashboardScreenServices& services);

// The services provided to the QML context `state` was created in. Without
// any the process stops with a message saying so: a screen without its
// services is a fault of the set-up, never of the user.
DashboardScreenServices providedDashboardScreenServices(const QObject& state);

// The browser service that the web-view plug-in publishes through the
// engine, looked up on each call: the host registers the plug-in only after
// the application's entry routine has returned.
std::function<webview::Service*()> publishedBrowserService(engine::Binding& binding);

}  // namespace orvanta::app

Q_DECLARE_METATYPE(orvanta::app::DashboardScreenServices)
