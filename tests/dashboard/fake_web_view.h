// A stand-in for the web-view plug-in: records every request and holds each
// answer until the test gives it, while keeping the released-controller
// rules the screen relies on.
#pragma once

#include <QObject>
#include <QQuickItem>
#include <QStringList>
#include <deque>
#include <memory>
#include <vector>

#include "orvanta/webview_service.h"

namespace orvanta::testing {

class FakeDisplay : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QObject* controller MEMBER controller NOTIFY changed)
    Q_PROPERTY(QString filterQuality MEMBER filterQuality NOTIFY changed)
public:
    QObject* controller = nullptr;
    QString filterQuality;
signals:
    void changed();
};

struct Journal {
    // "version", "initialize", "setCookie", "loadUrl", "runScript", "reloadPage", "release"
    QStringList calls;
    std::vector<webview::CookieRecord> cookies;
    QStringList urls;
    QStringList scripts;
};

// A held answer: call with a failure text, or with nothing to succeed.
using HeldAnswer = std::function<void(std::optional<QString> failure)>;

class FakeController final : public webview::Controller {
public:
    explicit FakeController(std::shared_ptr<Journal> journal);
    void initialize(webview::Done done) override;
    void setCookie(const webview::CookieRecord& cookie, webview::Done done) override;
    void loadUrl(const QString& url, webview::Done done) override;
    void runScript(const QString& script, webview::ScriptDone done) override;
    void release(webview::Done done) override;
    void reloadPage(webview::Done done) override;
    void setPageFaultHandler(webview::PageFaultHandler handler) override {
        faultHandler = std::move(handler);
    }
    bool pageIsLoading() const override { return loading; }
    QObject* displayBinding() override { return &binding_; }

    // What the screen gave for the page's faults; a test calls it as the
    // browser would.
    webview::PageFaultHandler faultHandler;
    bool initialized = false;
    bool released = false;
    // Whether the page is loading, as the browser would say.
    bool loading = false;
    std::deque<std::pair<QString, HeldAnswer>> held;

private:
    std::shared_ptr<Journal> journal_;
    QObject binding_;
};

class FakeService final : public webview::Service {
public:
    void queryRuntimeVersion(webview::VersionDone done) override;
    void setCertificateRule(webview::CertificateRule) override {}
    std::shared_ptr<webview::Controller> createController() override;
    void prepareInstance() override { ++preparedInstances; }
    void discardPreparedInstance() override { ++discardedInstances; }
    std::optional<QString> whyBrowserCannotStart() override { return browserProblem; }

    // Registers the service and the display type through the registrar.
    void registerWith(OrvantaPluginRegistrarRef registrar);

    // What the version query answers, once let go.
    std::optional<QString> version = QStringLiteral("1.0");
    // What the readiness rule says.
    std::optional<QString> browserProblem;
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    std::vector<std::shared_ptr<FakeController>> controllers;
    int preparedInstances = 0;
    int discardedInstances = 0;
    std::deque<std::pair<QString, HeldAnswer>> heldVersions;

    // The oldest held answer of the service or its latest controller.
    QString nextHeld() const;
    void answerNext(std::optional<QString> failure = std::nullopt);
};

}  // namespace orvanta::testing
