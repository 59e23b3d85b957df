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
    // Says why the browser cannot start here; nothing when it can.
    using ReadinessRule = std::function<std::optional<QString>()>;

    BrowserService(BackendSource backends, QPointer<QQmlEngine> engine, ReadinessRule readiness);

    void queryRuntimeVersion(VersionDone done) override;
    std::optional<QString> whyBrowserCannotStart() override;
    void setCertificateRule(CertificateRule certificateRule) override;
    void setPageProxy(const PageProxy& proxy) override;
    std::shared_ptr<Controller> createController() override;
    void prepareInstance() override;
    void discardPreparedInstance() override;

private:
    // What every instance is given: it asks the rule in force at each
    // decision.
    CertificateRule askingTheServicesRule() const;
    struct ProxyHandOver;
    BackendSource handingOverTheProxy(BackendSource backends) const;

    std::shared_ptr<ProxyHandOver> proxy_;
    BackendSource backends_;
    QPointer<QQmlEngine> engine_;
    ReadinessRule readiness_;
    std::shared_ptr<CertificateRule> certificateRule_ = std::make_shared<CertificateRule>();
    std::shared_ptr<SpareInstance> spare_;
};

// The platform's browser (linux/, win32/). On Linux: the web-engine part,
// loaded from beside this library once per process.
BackendLookup loadBrowserBackend();

// The browser's readiness rule for this process (on Linux the one
// orvanta-check applies, with the web-engine part beside this library);
// loads nothing.
std::optional<QString> whyBrowserCannotStartHere();

}  // namespace orvanta::webview
