/*
 * Drives one dashboard screen: it takes the services and the session from the QML engine, starts
 * the browser in a coroutine, and afterwards handles page faults, reloads and logout. The start
 * runs strictly in order: runtime version, initialisation, session cookie, page load, page script.
 * The controller is shared between this state and the running start, so a wait can end after the
 * screen has gone. Faults and Reload meet in pageFailed_, which decides whether a reload goes
 * through the browser or through a script in the page.
 */
#include "dashboard/dashboard_web_view_state.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPointer>

#include "dashboard/dashboard_rules.h"
#include "dashboard/web_view_awaitable.h"

namespace orvanta::app {

namespace {

Q_LOGGING_CATEGORY(lcDashboard, "orvanta.dashboard")

constexpr qint64 kAutomaticReloadSpacingMs = 60 * 1000;

using VersionReply = std::function<void(webview::Outcome<std::optional<QString>>)>;
using PlainReply = std::function<void(webview::Outcome<std::monostate>)>;
using ScriptReply = std::function<void(webview::Outcome<QVariant>)>;

}  // namespace

DashboardWebViewState::DashboardWebViewState(QObject* parent) : QObject(parent) {}

// The services belong to the engine that created this object, which is not yet known in the
// constructor, so they are fetched here.
void DashboardWebViewState::classBegin() {
    services_ = providedDashboardScreenServices(*this);
    if (services_.updateNotice) {
        connect(services_.updateNotice, &PendingUpdateNotice::changed, this,
                &DashboardWebViewState::updateNoticeChanged);
    }
    if (services_.session != nullptr && services_.session->current()) {
        // The session is copied, so clearing or replacing the handed-over one later does not
        // change what this screen opens.
        session_ = *services_.session->current();
    } else {
        // The start then fails on the empty address, on the screen.
        qCWarning(lcDashboard) << "the dashboard was opened without a handed-over session";
    }
    service_ = services_.browser ? services_.browser() : nullptr;
    if (service_ != nullptr) {
        controller_ = service_->createController();
        // The handler holds a guarded pointer because a start still waiting shares the controller
        // and can keep it alive after this state is destroyed.
        controller_->setPageFaultHandler([self = QPointer(this)](const webview::PageFault& fault) {
            if (self) {
                self->onPageFault(fault);
            }
        });
    }
}

void DashboardWebViewState::onPageFault(const webview::PageFault& fault) {
    using Kind = webview::PageFault::Kind;
    // Only an ended process leaves the switch and may be reloaded unasked. A page that is slow to
    // respond or to load just gets a notice, since it may still recover and RespondingAgain then
    // clears it.
    switch (fault.kind) {
        case Kind::RespondingAgain:
            qCInfo(lcDashboard) << "the page is well again";
            pageFailed_ = false;
            setPageNotice(QString());
            return;
        case Kind::NotResponding:
            qCWarning(lcDashboard).noquote() << "page fault:" << fault.description;
            pageFailed_ = true;
            setPageNotice(pageNotRespondingNotice(), true);
            return;
        case Kind::NotLoading:
            qCWarning(lcDashboard).noquote() << "page fault:" << fault.description;
            pageFailed_ = true;
            setPageNotice(pageNotLoadingNotice(), true);
            return;
        case Kind::ProcessEnded:
            break;
    }
    qCWarning(lcDashboard).noquote() << "page fault:" << fault.description;
    pageFailed_ = true;
    // The timer is invalid until the first automatic reload, so the first ended process always
    // reloads. If the process ends again 40 s later, the notice waits for the user; after 70 s it
    // would reload by itself once more. The waiting path does not restart the timer.
    if (lastAutomaticReload_.isValid() && lastAutomaticReload_.elapsed() < kAutomaticReloadSpacingMs) {
        qCInfo(lcDashboard) << "it failed again within a minute of loading it again: waiting for Reload";
        setPageNotice(pageFailedAgainNotice(), true);
        return;
    }
    lastAutomaticReload_.start();
    qCInfo(lcDashboard) << "loading the page again once, without being asked";
    setPageNotice(pageReloadedNotice());
    reloadThroughBrowser();
}

void DashboardWebViewState::reloadThroughBrowser() {
    // Cleared before the request, so that a fault reported from here on marks the page as failed
    // again.
    pageFailed_ = false;
    // The callback captures nothing and only logs, so it may arrive after this state is gone.
    controller_->reloadPage([](webview::Outcome<std::monostate> outcome) {
        if (outcome.failure) {
            qCWarning(lcDashboard).noquote()
                << "the page could not be loaded again:" << outcome.failure->description;
        }
    });
}

void DashboardWebViewState::setPageNotice(const QString& text, bool asksForReload) {
    // Text and flag share one signal, sent only when either differs, so repeating the same notice
    // stays silent.
    if (pageNotice_ != text || pageNoticeAsksForReload_ != asksForReload) {
        pageNotice_ = text;
        pageNoticeAsksForReload_ = asksForReload;
        emit pageNoticeChanged();
    }
}

void DashboardWebViewState::dismissPageNotice() {
    if (!pageNotice_.isEmpty()) {
        qCInfo(lcDashboard) << "the page notice was dismissed";
    }
    // Dismissing hides the notice but leaves pageFailed_ set, so a later Reload still goes through
    // the browser.
    setPageNotice(QString());
}

DashboardWebViewState::~DashboardWebViewState() {
    if (controller_) {
        controller_->release({});
    }
}

QObject* DashboardWebViewState::controller() const {
    return controller_ ? controller_->displayBinding() : nullptr;
}

void DashboardWebViewState::start() {
    // A start is made at most once per state, even a failed one; started_ is never reset.
    if (started_) {
        return;
    }
    started_ = true;
    // The returned task is dropped on purpose: the coroutine runs at once up to its first wait and
    // finishes on its own.
    runStart();
}

QCoro::Task<> DashboardWebViewState::runStart() {
    // Becomes null when the state is destroyed during a wait, so it is tested after a wait before
    // the state or the next step is touched.
    QPointer<DashboardWebViewState> self(this);
    // The waits below may outlive this state: everything they use is copied.
    webview::Service* service = service_;
    const std::shared_ptr<webview::Controller> controller = controller_;
    const QString dashboardUrl = session_.dashboardUrl;
    const QString sessionName = session_.sessionName;
    const QString sessionId = session_.sessionId;
    std::optional<QString> failure;
    QString failureReason;
    QElapsedTimer elapsed;
    elapsed.start();
    const auto step = [&elapsed](const QString& what) {
        qCInfo(lcDashboard).noquote() << QStringLiteral("start, %1 ms: %2").arg(elapsed.elapsed()).arg(what);
    };
    try {
        step(QStringLiteral("asking for the browser runtime"));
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
        // No version means that the runtime cannot be used. The service's own explanation is kept
        // beside the fixed message and reaches setError() as the reason.
        if (!version) {
            failureReason = service->whyBrowserCannotStart().value_or(QString());
            throw ApplicationException(missingRuntimeMessage());
        }
        step(QStringLiteral("browser runtime %1; initialising the browser").arg(*version));

        auto initialization = completionOf<std::monostate>(
            [controller](PlainReply done) { controller->initialize(std::move(done)); });
        co_await initialization;
        if (!self) {
            co_return;
        }

        step(QStringLiteral("browser initialised"));
        // The address is judged before anything is stored, so a rejected one leaves neither a
        // cookie nor a page load behind.
        const DashboardHost host = dashboardHost(dashboardUrl);
        if (host.rejection) {
            throw DisplayableFailure(*host.rejection);
        }
        const webview::CookieRecord cookie = sessionCookie(sessionName, sessionId, host.host);
        auto cookieStorage = completionOf<std::monostate>(
            [controller, cookie](PlainReply done) { controller->setCookie(cookie, std::move(done)); });
        // The load has to wait for this, or the page's first request could go out without the
        // session.
        co_await cookieStorage;
        if (!self) {
            co_return;
        }
        step(QStringLiteral("session cookie %1 stored for %2").arg(sessionName, host.host));
        // Ready means that the browser is set up and holds the cookie, not that the page has
        // loaded. A failure further down can therefore still set an error on a ready screen.
        self->setReady();

        auto loading = completionOf<std::monostate>([controller, dashboardUrl](PlainReply done) {
            controller->loadUrl(dashboardUrl, std::move(done));
        });
        co_await loading;
        if (!self) {
            co_return;
        }
        step(QStringLiteral("the browser took the page's address"));
        auto pageScript = completionOf<QVariant>([controller](ScriptReply done) {
            controller->runScript(dashboardPageScript(), std::move(done));
        });
        co_await pageScript;
        // Needs no test of self: logging uses only the coroutine's own locals, and the error path
        // below tests it.
        step(QStringLiteral("page script ran"));
    } catch (const DisplayableFailure& caught) {
        // Caught ahead of std::exception so that the text meant for display is used rather than
        // what().
        failure = caught.displayText();
    } catch (const std::exception& caught) {
        failure = QString::fromUtf8(caught.what());
    } catch (...) {
        failure = QStringLiteral("Unknown failure");
    }
    if (failure && self) {
        qCWarning(lcDashboard).noquote()
            << QStringLiteral("start failed after %1 ms: %2").arg(elapsed.elapsed()).arg(*failure);
        self->setError(*failure, failureReason);
    }
}

void DashboardWebViewState::reload(const QString& trigger) {
    qCInfo(lcDashboard).noquote() << QStringLiteral("Reload (%1)").arg(trigger);
    if (!controller_) {
        qCWarning(lcDashboard).noquote() << "Uncaught failure of an asynchronous request:"
                                         << QStringLiteral("Exception: ") + missingRuntimeMessage();
        return;
    }
    // Tested before pageIsLoading() because a load reported as not finishing sets pageFailed_ too,
    // and only this branch also takes down its notice.
    if (pageFailed_) {
        // The page's process is gone or stuck: a script would reach nothing.
        qCInfo(lcDashboard) << "Reload after a page fault: loading the page again through the browser";
        setPageNotice(QString());
        reloadThroughBrowser();
        return;
    }
    if (controller_->pageIsLoading()) {
        // A script would wait for the load under way, which may never end.
        qCInfo(lcDashboard) << "Reload while the page is still loading: that load is stopped and begun again";
        reloadThroughBrowser();
        return;
    }
    // Nobody waits for a reload: its failure is not shown on the screen.
    controller_->runScript(dashboardReloadScript(), [](webview::Outcome<QVariant> outcome) {
        if (outcome.failure) {
            qCWarning(lcDashboard).noquote()
                << "Uncaught failure of an asynchronous request:" << outcome.failure->description;
        }
    });
}

void DashboardWebViewState::logout() {
    qCInfo(lcDashboard) << "Log out: back to a fresh login screen";
    // A copy: leaving may take this screen, and its services, away.
    const std::function<void()> leave = services_.logout;
    // Calling an empty std::function would throw. Nothing may touch a member after leave(), as
    // this object may be gone by then.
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

void DashboardWebViewState::setError(const QString& text, const QString& reason) {
    // The first error stays: later ones neither replace its text and reason nor signal again.
    if (!error_) {
        error_ = text;
        errorReason_ = reason;
        emit errorChanged();
    }
}

}  // namespace orvanta::app
