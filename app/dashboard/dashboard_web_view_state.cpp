#include "dashboard/dashboard_web_view_state.h"

#include <QPointer>
#include <QtDebug>

#include "dashboard/browser_preparation.h"
#include "dashboard/dashboard_rules.h"
#include "dashboard/web_view_awaitable.h"

namespace orvanta::app {

namespace {

using VersionReply = std::function<void(webview::Outcome<std::optional<QString>>)>;
using PlainReply = std::function<void(webview::Outcome<std::monostate>)>;
using ScriptReply = std::function<void(webview::Outcome<QVariant>)>;

}  // namespace

DashboardWebViewState::DashboardWebViewState(QObject* parent) : QObject(parent) {}

void DashboardWebViewState::classBegin() {
    services_ = providedDashboardScreenServices(*this);
    service_ = services_.browser ? services_.browser() : nullptr;
    if (service_ != nullptr) {
        controller_ = service_->createController(dashboardCertificateRule(services_.trust));
    }
}

DashboardWebViewState::~DashboardWebViewState() {
    if (controller_) {
        controller_->release({});
    }
}

void DashboardWebViewState::setDashboardUrl(const QString& url) {
    if (url != dashboardUrl_) {
        dashboardUrl_ = url;
        emit sessionChanged();
    }
}

void DashboardWebViewState::setSessionId(const QString& id) {
    if (id != sessionId_) {
        sessionId_ = id;
        emit sessionChanged();
    }
}

void DashboardWebViewState::setSessionName(const QString& name) {
    if (name != sessionName_) {
        sessionName_ = name;
        emit sessionChanged();
    }
}

QObject* DashboardWebViewState::controller() const {
    return controller_ ? controller_->displayBinding() : nullptr;
}

void DashboardWebViewState::start() {
    if (started_) {
        return;
    }
    started_ = true;
    runStart();
}

QCoro::Task<> DashboardWebViewState::runStart() {
    QPointer<DashboardWebViewState> self(this);
    // The waits below may outlive this state: everything they use is copied.
    webview::Service* service = service_;
    const std::shared_ptr<webview::Controller> controller = controller_;
    const QString dashboardUrl = dashboardUrl_;
    const QString sessionName = sessionName_;
    const QString sessionId = sessionId_;
    std::optional<QString> failure;
    try {
        if (service == nullptr || !controller) {
            throw ApplicationException(missingRuntimeMessage());
        }
        // Each wait is a named local: the awaited object must live in the
        // coroutine's frame for the whole wait.
        auto versionQuery = completionOf<std::optional<QString>>(
            [service](VersionReply done) { service->queryRuntimeVersion(std::move(done)); });
        const std::optional<QString> version = co_await versionQuery;
        if (!self) {
            co_return;
        }
        if (!version) {
            throw ApplicationException(missingRuntimeMessage());
        }

        auto initialization = completionOf<std::monostate>(
            [controller](PlainReply done) { controller->initialize(std::move(done)); });
        co_await initialization;
        if (!self) {
            co_return;
        }

        const DashboardHost host = dashboardHost(dashboardUrl);
        if (host.rejection) {
            throw DisplayableFailure(*host.rejection);
        }
        const webview::CookieRecord cookie = sessionCookie(sessionName, sessionId, host.host);
        auto cookieStorage = completionOf<std::monostate>(
            [controller, cookie](PlainReply done) { controller->setCookie(cookie, std::move(done)); });
        co_await cookieStorage;
        if (!self) {
            co_return;
        }
        self->setReady();

        auto loading = completionOf<std::monostate>([controller, dashboardUrl](PlainReply done) {
            controller->loadUrl(dashboardUrl, std::move(done));
        });
        co_await loading;
        if (!self) {
            co_return;
        }
        auto pageScript = completionOf<QVariant>([controller](ScriptReply done) {
            controller->runScript(dashboardPageScript(), std::move(done));
        });
        co_await pageScript;
    } catch (const DisplayableFailure& caught) {
        failure = caught.displayText();
    } catch (const std::exception& caught) {
        failure = QString::fromUtf8(caught.what());
    } catch (...) {
        failure = QStringLiteral("Unknown failure");
    }
    if (failure && self) {
        self->setError(*failure);
    }
}

void DashboardWebViewState::reload() {
    if (!controller_) {
        qWarning().noquote() << "Uncaught failure of an asynchronous request:"
                             << QStringLiteral("Exception: ") + missingRuntimeMessage();
        return;
    }
    // Nobody waits for a reload: its failure is not shown on the screen.
    controller_->runScript(dashboardReloadScript(), [](webview::Outcome<QVariant> outcome) {
        if (outcome.failure) {
            qWarning().noquote() << "Uncaught failure of an asynchronous request:"
                                 << outcome.failure->description;
        }
    });
}

void DashboardWebViewState::logout() {
    // A copy: leaving may take this screen, and its services, away.
    const std::function<void()> leave = services_.logout;
    if (leave) {
        leave();
    }
}

void DashboardWebViewState::setReady() {
    if (!ready_) {
        ready_ = true;
        emit readyChanged();
    }
}

void DashboardWebViewState::setError(const QString& text) {
    if (!error_) {
        error_ = text;
        emit errorChanged();
    }
}

}  // namespace orvanta::app
