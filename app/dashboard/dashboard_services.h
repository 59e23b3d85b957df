#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "exchange/trust/trust_policy.h"
#include "login/answer/session_handoff.h"
#include "orvanta/webview_service.h"

class QJSEngine;
class QQmlEngine;

namespace orvanta::engine {
class Binding;
}

namespace orvanta::app {

// The session the last successful login handed over, kept in C++ from the
// login to the dashboard and dropped at logout: QML never holds it.
class HandedOverSession {
public:
    void handOver(SessionHandoff session) { session_ = std::move(session); }
    void clear() { session_.reset(); }
    const std::optional<SessionHandoff>& current() const { return session_; }

private:
    std::optional<SessionHandoff> session_;
};

// That an update of the client waits for the moderator to log out, in the
// moderator's words; empty while none does. The shell keeps it, the
// dashboard shows it above its page.
class PendingUpdateNotice : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QString text() const { return text_; }
    void setText(const QString& text) {
        if (text_ != text) {
            text_ = text;
            emit changed();
        }
    }
signals:
    void changed();

private:
    QString text_;
};

// What a dashboard screen needs from outside. The composition root (a test,
// with fakes) provides them to the QML engine once, before any screen is
// made; each screen's state takes them from the engine it is created by.
// Everything here outlives every screen.
struct DashboardScreenServices {
    // The browser plug-in's service, or nullptr when none is registered;
    // it holds the rule for the certificates of pages.
    std::function<webview::Service*()> browser;
    // The title bar's logout: every page goes and a fresh login screen shows.
    std::function<void()> logout;
    // The session a screen made now opens the dashboard with.
    const HandedOverSession* session = nullptr;
    // An update waiting for log out; may be null.
    const PendingUpdateNotice* updateNotice = nullptr;
};

// The dashboard screens' services on one QML engine. QML never reads them:
// each screen's state takes them when it is created.
class DashboardServicesProvider : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(DashboardServices)
    QML_SINGLETON
public:
    explicit DashboardServicesProvider(DashboardScreenServices services, QObject* parent = nullptr)
        : QObject(parent), services_(std::move(services)) {}

    const DashboardScreenServices& services() const { return services_; }

    // Gives `provider` to every dashboard screen `engine` creates from now on.
    static void provide(QQmlEngine& engine, DashboardServicesProvider* provider);
    // The provider given to `engine`; nullptr, with a message in the log,
    // when there is none.
    static DashboardServicesProvider* create(QQmlEngine* engine, QJSEngine* scriptEngine);

private:
    DashboardScreenServices services_;
};

// The services provided to the engine that created `state`. Without any they
// are empty, and the support log says that the set-up is at fault (never the
// user); the screen then shows its error body.
DashboardScreenServices providedDashboardScreenServices(const QObject& state);

// The browser service that the web-view plug-in publishes through the
// engine, looked up on each call: the host registers the plug-in only after
// the application's entry routine has returned.
std::function<webview::Service*()> publishedBrowserService(engine::Binding& binding);

}  // namespace orvanta::app
