#pragma once

#include <QtQml/qqmlregistration.h>
#include <QElapsedTimer>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <memory>

#include <qcoro/qcorotask.h>

#include "dashboard/dashboard_services.h"
#include "orvanta/webview_service.h"

namespace orvanta::app {

// The state of one appearance of the dashboard screen. It owns the screen's
// browser controller from creation to release; the start runs once.
class DashboardWebViewState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // The one value of the session the screen shows; the rest stays in C++.
    Q_PROPERTY(QString centerName READ centerName CONSTANT)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    // Why there is no browser, with what to do, shown beneath the error;
    // empty when the error has another cause.
    Q_PROPERTY(QString errorReason READ errorReason NOTIFY errorChanged)
    // What happened to the page, in plain words, and what to do about it;
    // empty while the page is well.
    Q_PROPERTY(QString pageNotice READ pageNotice NOTIFY pageNoticeChanged)
    // That an update of the client waits for log out; empty when none does.
    Q_PROPERTY(QString updateNotice READ updateNotice NOTIFY updateNoticeChanged)
    // The notice asks the moderator to press Reload.
    Q_PROPERTY(bool pageNoticeAsksForReload READ pageNoticeAsksForReload NOTIFY pageNoticeChanged)
    // What the display control is bound to.
    Q_PROPERTY(QObject* controller READ controller CONSTANT)
public:
    explicit DashboardWebViewState(QObject* parent = nullptr);
    // Releases the controller without waiting for the release.
    ~DashboardWebViewState() override;

    // The session the screen opens the dashboard with, taken from the
    // services when the state is created.
    const SessionHandoff& session() const { return session_; }
    QString centerName() const { return session_.centerName; }
    bool ready() const { return ready_; }
    bool hasError() const { return error_.has_value(); }
    QString error() const { return error_.value_or(QString()); }
    QString errorReason() const { return errorReason_; }
    QString pageNotice() const { return pageNotice_; }
    bool pageNoticeAsksForReload() const { return pageNoticeAsksForReload_; }
    QString updateNotice() const {
        return services_.updateNotice ? services_.updateNotice->text() : QString();
    }
    QObject* controller() const;

    // Launches the start sequence and returns at once; a second call does
    // nothing.
    Q_INVOKABLE void start();
    // Runs the reload script and returns at once; once the page's browser
    // process has failed, or while a load is under way (which the script
    // would wait for), loads the page again through the browser instead.
    // A failure is reported on the diagnostic output only. `trigger` says
    // what asked, for the log: the Reload button, F5, Ctrl+R.
    Q_INVOKABLE void reload(const QString& trigger);
    // The moderator has read the page notice.
    Q_INVOKABLE void dismissPageNotice();
    // Leaves for a fresh login screen; nothing is sent to the service.
    Q_INVOKABLE void logout();

    // Takes the services and the handed-over session provided to the QML
    // engine that creates the state, and creates the browser controller.
    void classBegin() override;
    void componentComplete() override {}

signals:
    void readyChanged();
    void errorChanged();
    void pageNoticeChanged();
    void updateNoticeChanged();

private:
    QCoro::Task<> runStart();
    void setReady();
    void setError(const QString& text, const QString& reason = QString());
    void setPageNotice(const QString& text, bool asksForReload = false);
    void onPageFault(const webview::PageFault& fault);
    void reloadThroughBrowser();

    DashboardScreenServices services_;
    webview::Service* service_ = nullptr;
    std::shared_ptr<webview::Controller> controller_;
    SessionHandoff session_;
    bool started_ = false;
    bool ready_ = false;
    std::optional<QString> error_;
    QString errorReason_;
    QString pageNotice_;
    bool pageNoticeAsksForReload_ = false;
    // The page's browser failed and the page has not been loaded again since.
    bool pageFailed_ = false;
    // When the page was last loaded again without being asked: at most once
    // in kAutomaticReloadSpacing, so a page that keeps failing is not
    // reloaded in a loop.
    QElapsedTimer lastAutomaticReload_;
};

}  // namespace orvanta::app
