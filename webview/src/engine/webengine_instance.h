#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <map>
#include <vector>

#include "../browser_backend.h"
#include "page_reports.h"

class QQmlComponent;
class QQmlWebChannel;
class QQuickWebEngineProfile;
class QWebEngineCookieStore;

namespace orvanta::webview {

// What the page item calls back into; the QML side only forwards.
class PageBridge : public QObject {
    Q_OBJECT
    // Why the page's last navigation was refused; empty when none was, or
    // once the moderator has dismissed it or another document has opened.
    Q_PROPERTY(QString refusal READ refusal NOTIFY refusalChanged)
public:
    PageBridge(CertificateRule certificateRule, PageProxy proxy)
        : certificateRule_(std::move(certificateRule)), proxy_(std::move(proxy)) {}

    QString refusal() const { return refusal_; }
    Q_INVOKABLE void dismissRefusal() { setRefusal(QString()); }

    // Takes a QWebEngineNavigationRequest; the page stays where it is when
    // the address is refused.
    Q_INVOKABLE void decideNavigation(QObject* request);
    Q_INVOKABLE void decideCertificate(QWebEngineCertificateError error);
    // Takes a request for credentials; answers the pages' proxy's own with
    // the login's credentials for it, and leaves any other to the browser.
    Q_INVOKABLE void answerAuthentication(QObject* request);
    Q_INVOKABLE void scriptFinished(int ticket, const QVariant& result) { emit scriptResult(ticket, result); }
    Q_INVOKABLE void loadingStatusChanged(int status, const QUrl& url) { emit loadingStatus(status, url); }
    Q_INVOKABLE void renderProcessTerminated(int status, int exitCode) {
        emit renderProcessEnded(status, exitCode);
    }
    Q_INVOKABLE void javaScriptDialogOpened() { emit dialogOpened(); }

signals:
    void scriptResult(int ticket, const QVariant& result);
    void loadingStatus(int status, const QUrl& url);
    void renderProcessEnded(int status, int exitCode);
    void dialogOpened();
    void refusalChanged();

private:
    void setRefusal(const QString& text);

    CertificateRule certificateRule_;
    PageProxy proxy_;
    QString refusal_;
};

// One browser on the web engine: a page item with a profile of its own that
// keeps nothing on disk.
class WebEngineInstance final : public BrowserInstance {
public:
    static void create(QQmlEngine& engine, CertificateRule certificateRule, PageProxy proxy,
                       BrowserBackend::Created created);
    ~WebEngineInstance() override;

    QQuickItem* item() override { return view_; }
    void setCookie(const CookieRecord& cookie, std::function<void(std::optional<Failure>)> stored) override;
    std::optional<Failure> loadUrl(const QString& url) override;
    void runScript(const QString& script, std::function<void(QVariant)> finished) override;
    void reload() override;
    bool isLoading() const override { return loading_; }
    void setFaultHandler(std::function<void(const PageFault& fault)> handler) override {
        faultHandler_ = std::move(handler);
    }
    void setAnnouncementHandler(std::function<void(const Announcement& announcement)> handler) override;
    void setEscapeHandler(std::function<void()> handler) override;

private:
    WebEngineInstance() = default;
    static std::unique_ptr<WebEngineInstance> fromComponent(QQmlComponent& component,
                                                            CertificateRule certificateRule, PageProxy proxy,
                                                            QString* problem);
    void onLoadingStatus(int status, const QUrl& url);
    void onRenderProcessEnded(int status, int exitCode);
    void startScript(const QString& script, std::function<void(QVariant)> finished);
    // A page that leaves a heartbeat script unanswered for too long, with
    // no navigation under way and none of its own dialogs open, does not
    // respond. It is not ended on a guess: a reload asked for ends it.
    void beat();
    void reportFault(PageFault::Kind kind, const QString& description);

    QPointer<QQuickWebEngineProfile> profile_;
    // The channel the page's observer script talks over, and the object it
    // talks to; both go once the page item has.
    QPointer<QQmlWebChannel> channel_;
    QPointer<PageReports> reports_;
    QPointer<QQuickItem> view_;
    std::unique_ptr<PageBridge> bridge_;
    QObject cookieWatch_;
    int nextTicket_ = 0;
    std::map<int, std::function<void(QVariant)>> runningScripts_;
    // A script waits for the document that a pending load request opens.
    bool loadPending_ = false;
    std::vector<std::pair<QString, std::function<void(QVariant)>>> scriptsWaitingForDocument_;
    std::function<void(const PageFault& fault)> faultHandler_;
    QTimer heartbeat_;
    // Since when the last heartbeat has waited for its answer; invalid when
    // none is waiting.
    QElapsedTimer heartbeatWaiting_;
    bool notResponding_ = false;
    // A page dialog (alert, confirm) holds the page's scripts until it closes.
    bool dialogOpen_ = false;
    // The process of a page that did not respond was ended for a reload.
    bool reloadWhenEnded_ = false;
    qint64 loggedRenderProcess_ = 0;
    // A load was begun (of loadingUrl_) and has neither finished nor failed.
    bool loading_ = false;
    QUrl loadingUrl_;
    // Ends when a load has taken too long; it was said so while loadTooSlow_.
    QTimer loadLimit_;
    bool loadTooSlow_ = false;
};

}  // namespace orvanta::webview
