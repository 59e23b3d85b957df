#pragma once

#include <QPointer>
#include <QQmlEngine>
#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "backend_loader.h"
#include "browser_backend.h"
#include "display_binding.h"
#include "orvanta/webview_service.h"
#include "spare_instance.h"

namespace orvanta::webview {

// The rules every controller keeps, whatever browser is behind it: what is
// refused before initialisation, what is answered without effect after
// release, and that every completion runs exactly once, later.
class BrowserController final : public Controller, public std::enable_shared_from_this<BrowserController> {
public:
    // How long a cookie may wait for the store's confirmation. The store
    // confirms in milliseconds; a cookie it refuses it never confirms, and
    // says nothing about it.
    static constexpr std::chrono::milliseconds kCookieConfirmationLimit{15000};

    // `certificateRule` is the one every instance of the service applies:
    // the instance made here, and the same in the spare it may take instead.
    BrowserController(BackendSource backends, QPointer<QQmlEngine> engine, CertificateRule certificateRule,
                      std::chrono::milliseconds cookieConfirmationLimit = kCookieConfirmationLimit);
    ~BrowserController() override;

    void initialize(Done done) override;
    void setCookie(const CookieRecord& cookie, Done done) override;
    void loadUrl(const QString& url, Done done) override;
    void runScript(const QString& script, ScriptDone done) override;
    void release(Done done) override;
    void reloadPage(Done done) override;
    bool pageIsLoading() const override;
    void setPageFaultHandler(PageFaultHandler handler) override { faultHandler_ = std::move(handler); }
    QObject* displayBinding() override { return &binding_; }

    // Initialising takes the spare instance, when there is one, before it
    // makes one of its own.
    void takeSpareFrom(std::weak_ptr<SpareInstance> spare) { spare_ = std::move(spare); }

private:
    enum class Stage { Fresh, Initializing, Initialized, Released };

    void createInstance(Done done);
    void createOwnInstance(Done done);
    void adoptInstance(std::unique_ptr<BrowserInstance> instance, const QString& problem, Done done);
    void destroyInstance();
    void answerPendingAfterRelease();

    BackendSource backends_;
    QPointer<QQmlEngine> engine_;
    CertificateRule certificateRule_;
    std::weak_ptr<SpareInstance> spare_;
    std::chrono::milliseconds cookieConfirmationLimit_;
    Stage stage_ = Stage::Fresh;
    Done releaseWaitingForInitialization_;
    bool releaseWaiting_ = false;
    std::unique_ptr<BrowserInstance> instance_;
    DisplayBinding binding_;
    int nextTicket_ = 0;
    std::map<int, Done> pendingCookies_;
    std::map<int, ScriptDone> pendingScripts_;
    PageFaultHandler faultHandler_;
};

}  // namespace orvanta::webview
