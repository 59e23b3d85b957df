#pragma once

#include <QPointer>
#include <QQmlEngine>

#include "browser_controller.h"
#include "orvanta/webview_service.h"
#include "spare_instance.h"

namespace orvanta::webview {

// The service the plug-in publishes to the application of one engine.
class BrowserService final : public Service {
public:
    BrowserService(BackendSource backends, QPointer<QQmlEngine> engine);

    void queryRuntimeVersion(VersionDone done) override;
    std::shared_ptr<Controller> createController(CertificateRule certificateRule) override;
    void prepareInstance(CertificateRule certificateRule) override;
    void discardPreparedInstance() override;

private:
    BackendSource backends_;
    QPointer<QQmlEngine> engine_;
    std::shared_ptr<SpareInstance> spare_;
};

// Loads the web-engine part from beside this library, once per process.
BackendLookup loadWebEngineBackend();

}  // namespace orvanta::webview
