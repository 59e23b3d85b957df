#pragma once

#include <QtQml/qqmlregistration.h>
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
    Q_PROPERTY(QString dashboardUrl READ dashboardUrl WRITE setDashboardUrl NOTIFY sessionChanged)
    Q_PROPERTY(QString sessionId READ sessionId WRITE setSessionId NOTIFY sessionChanged)
    Q_PROPERTY(QString sessionName READ sessionName WRITE setSessionName NOTIFY sessionChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    // What the display control is bound to.
    Q_PROPERTY(QObject* controller READ controller CONSTANT)
public:
    explicit DashboardWebViewState(QObject* parent = nullptr);
    // Releases the controller without waiting for the release.
    ~DashboardWebViewState() override;

    QString dashboardUrl() const { return dashboardUrl_; }
    void setDashboardUrl(const QString& url);
    QString sessionId() const { return sessionId_; }
    void setSessionId(const QString& id);
    QString sessionName() const { return sessionName_; }
    void setSessionName(const QString& name);
    bool ready() const { return ready_; }
    bool hasError() const { return error_.has_value(); }
    QString error() const { return error_.value_or(QString()); }
    QObject* controller() const;

    // Launches the start sequence and returns at once; a second call does
    // nothing.
    Q_INVOKABLE void start();
    // Runs the reload script and returns at once. Its failure is reported
    // on the diagnostic output only.
    Q_INVOKABLE void reload();
    // Leaves for a fresh login screen; nothing is sent to the service.
    Q_INVOKABLE void logout();

    // Takes the services from the QML context the state is created in and
    // creates the browser controller.
    void classBegin() override;
    void componentComplete() override {}

signals:
    void sessionChanged();
    void readyChanged();
    void errorChanged();

private:
    QCoro::Task<> runStart();
    void setReady();
    void setError(const QString& text);

    DashboardScreenServices services_;
    webview::Service* service_ = nullptr;
    std::shared_ptr<webview::Controller> controller_;
    QString dashboardUrl_;
    QString sessionId_;
    QString sessionName_;
    bool started_ = false;
    bool ready_ = false;
    std::optional<QString> error_;
};

}  // namespace orvanta::app
