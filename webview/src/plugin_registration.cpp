// The plug-in's entry point: publishes the browser service for the engine
// that registers it and makes the display control known to QML. Nothing of
// the web engine is loaded here.
#include <QQmlEngine>
#include <memory>
#include <vector>

#include "browser_display.h"
#include "browser_service.h"
#include "orvanta/engine_binding.h"
#include "orvanta/webview_plugin.h"
#include "orvanta/webview_service.h"

using orvanta::webview::BrowserDisplay;
using orvanta::webview::BrowserService;

extern "C" ORVANTA_WEBVIEW_EXPORT void OrvantaBrowserBridgeRegisterWithRegistrar(
    OrvantaPluginRegistrarRef registrar) {
    if (registrar == nullptr) {
        return;
    }
    static const bool typesRegistered = [] {
        qmlRegisterType<BrowserDisplay>(
            orvanta::webview::kDisplayModuleUri, orvanta::webview::kDisplayModuleMajor,
            orvanta::webview::kDisplayModuleMinor, orvanta::webview::kDisplayTypeName);
        return true;
    }();
    Q_UNUSED(typesRegistered);
    // The engine does not own what is published: the services live as long
    // as the process, however many engines it starts.
    static std::vector<std::unique_ptr<BrowserService>> services;
    services.push_back(std::make_unique<BrowserService>(&orvanta::webview::loadBrowserBackend,
                                                        orvanta::engine::registrarQmlEngine(registrar),
                                                        &orvanta::webview::whyBrowserCannotStartHere));
    orvanta::engine::registrarPublishService(registrar,
                                             static_cast<orvanta::webview::Service*>(services.back().get()));
}
