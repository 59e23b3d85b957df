/*
 * Runs one page in a Qt Quick web view and turns what the view reports into answers and faults for
 * the client. Creation loads the page item from QML, hands it a profile, a bridge and a web
 * channel, and connects the bridge's signals to the instance. Requests then go to the view as
 * properties and invoked methods, and results come back through the bridge. Loading status drives
 * the shared state: it starts and stops the load limit and the heartbeat, and releases scripts
 * queued behind a load request. The connections use the member cookieWatch_ as their context, so
 * they end with the instance.
 */
#include "webengine_instance.h"

#include <QLoggingCategory>
#include <QNetworkCookie>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlWebChannel>
#include <QQuickWebEngineProfile>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>
#include <csignal>

#include "../cookie_rules.h"
#include "../navigation_rules.h"
#include "../page_faults.h"
#include "store_cookie.h"

namespace orvanta::webview {

// A category of its own, so that certificate decisions can be filtered apart from the page's other
// messages.
Q_LOGGING_CATEGORY(lcPageCertificates, "orvanta.trust")

namespace {

Q_LOGGING_CATEGORY(lcWebview, "orvanta.webview")

// The page's addresses may carry the session or a token: the log keeps
// where they led, not what they said.
QString originForLog(const QUrl& url) {
    // An address without a host, such as a data: one, carries its content in the path, so just the
    // scheme and a colon are kept. One with a host keeps scheme, host and port.
    return url.host().isEmpty() ? url.scheme() + QLatin1Char(':')
                                : url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                                               QUrl::RemoveFragment)
                                      .toString();
}

// The page item, from this library's own QML module (its resources come
// with the library and are registered as it loads).
constexpr char kPageItemUrl[] = "qrc:/qt/qml/Orvanta/WebViewEngine/PageItem.qml";

}  // namespace

// Applies pageMayOpen, the rule loadUrl also applies beforehand, to navigations that the page or
// one of its frames begins. The request is answered before this returns.
void PageBridge::decideNavigation(QObject* request) {
    auto* navigation = qobject_cast<QWebEngineNavigationRequest*>(request);
    if (navigation == nullptr) {
        return;
    }
    if (pageMayOpen(navigation->url())) {
        navigation->accept();
        return;
    }
    navigation->reject();
    qCInfo(lcWebview).noquote() << QStringLiteral("refused a navigation of the %1 to %2")
                                       .arg(navigation->isMainFrame() ? QStringLiteral("page")
                                                                      : QStringLiteral("page's frame"),
                                            originForLog(navigation->url()));
    // A refused frame leaves the page itself in place, so it is logged but puts no notice before
    // the moderator.
    if (navigation->isMainFrame()) {
        setRefusal(notHttpsNotice());
    }
}

// Signals real changes alone: dismissRefusal runs after every successful load, mostly with the
// text already empty.
void PageBridge::setRefusal(const QString& text) {
    if (text != refusal_) {
        refusal_ = text;
        emit refusalChanged();
    }
}

// Copies the presented chain as DER, in the browser's order, and puts it to the rule together with
// the host and the browser's objection. Without a rule the answer is a refusal.
void PageBridge::decideCertificate(QWebEngineCertificateError error) {
    PageCertificate certificate;
    for (const QSslCertificate& presented : error.certificateChain()) {
        certificate.derChain.append(presented.toDer());
    }
    certificate.host = error.url().host();
    // An unknown authority is the one objection told apart; an expired certificate, for example,
    // reaches the rule as Other.
    certificate.objection = error.type() == QWebEngineCertificateError::CertificateAuthorityInvalid
                                ? BrowserObjection::UnknownAuthority
                                : BrowserObjection::Other;
    certificate.browserReason = error.description();
    const QString& host = certificate.host;
    // The browser waits for this one answer, given here and now; nothing
    // is left to answer later, when the page may be gone.
    const CertificateDecision decision =
        certificateRule_ ? certificateRule_(certificate)
                         : CertificateDecision{false, QStringLiteral("no rule decides page certificates")};
    if (decision.accept) {
        qCInfo(lcPageCertificates, "The certificate of %s for a page was accepted: %s", qUtf8Printable(host),
               qUtf8Printable(decision.reason));
        error.acceptCertificate();
    } else {
        qCWarning(lcPageCertificates, "The certificate of %s for a page was refused (%s): %s",
                  qUtf8Printable(host), qUtf8Printable(error.description()), qUtf8Printable(decision.reason));
        error.rejectCertificate();
    }
}

void PageBridge::answerAuthentication(QObject* request) {
    // QtWebEngine's AuthenticationDialogRequest, read through its properties.
    constexpr int kProxyAuthentication = 1;
    // Leaves the request untouched unless it comes from a proxy, the login has a user for it, and
    // the proxy's host is the configured one. A web site's own request for a password therefore
    // never gets the proxy's credentials.
    if (request == nullptr || request->property("type").toInt() != kProxyAuthentication ||
        proxy_.user.isEmpty() ||
        request->property("proxyHost").toString().compare(proxy_.host, Qt::CaseInsensitive) != 0) {
        return;
    }
    // Marks the request as handled, so that the web engine does not show its own dialog;
    // dialogAccept then supplies the credentials.
    request->setProperty("accepted", true);
    QMetaObject::invokeMethod(request, "dialogAccept", Q_ARG(QString, proxy_.user),
                              Q_ARG(QString, proxy_.password));
}

// Hands the result to created later, not from within this call, even when the component is ready
// at once. The component belongs to the engine: if the engine goes first, created goes with it
// uncalled. On failure created gets a null instance and the problem's text.
void WebEngineInstance::create(QQmlEngine& engine, CertificateRule certificateRule, PageProxy proxy,
                               BrowserBackend::Created created) {
    // The web engine's QML module may load in the background the first time.
    auto* component = new QQmlComponent(&engine);
    component->loadUrl(QUrl(QString::fromLatin1(kPageItemUrl)));
    // Moves its captures out when it runs, so it may run once only.
    auto finish = [component, certificateRule = std::move(certificateRule), proxy = std::move(proxy),
                   created = std::move(created)]() mutable {
        QString problem;
        std::unique_ptr<BrowserInstance> instance =
            fromComponent(*component, std::move(certificateRule), std::move(proxy), &problem);
        // Deleted later, because this may be running inside the component's own statusChanged
        // signal.
        component->deleteLater();
        created(std::move(instance), problem);
    };
    if (component->isLoading()) {
        // Shared with the slot so that it can disconnect itself; a further status change would
        // otherwise run finish again with its captures already moved away.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(component, &QQmlComponent::statusChanged, component,
                                       [connection, finish](QQmlComponent::Status status) mutable {
                                           if (status == QQmlComponent::Loading) {
                                               return;
                                           }
                                           // Ready and failed both end the wait; fromComponent
                                           // tells them apart.
                                           QObject::disconnect(*connection);
                                           finish();
                                       });
        return;
    }
    QMetaObject::invokeMethod(component, std::move(finish), Qt::QueuedConnection);
}

// Makes the profile, bridge and channel first, because the page item takes them as initial
// properties, and connects the signals once the item exists. Returns null with *problem set when
// there is no item.
std::unique_ptr<WebEngineInstance> WebEngineInstance::fromComponent(QQmlComponent& component,
                                                                    CertificateRule certificateRule,
                                                                    PageProxy proxy, QString* problem) {
    std::unique_ptr<WebEngineInstance> instance(new WebEngineInstance());
    // No storage name: an off-the-record profile, whose cookies, cache and
    // site data live in memory only and go with it.
    auto* profile = new QQuickWebEngineProfile();
    profile->setHttpCacheType(QQuickWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QQuickWebEngineProfile::NoPersistentCookies);
    // Keeps the QML engine's garbage collector from deleting the profile, whose end must follow
    // that of the page item.
    QQmlEngine::setObjectOwnership(profile, QQmlEngine::CppOwnership);
    instance->profile_ = profile;
    instance->bridge_ = std::make_unique<PageBridge>(std::move(certificateRule), std::move(proxy));
    // The page's observer script reaches the client over this channel, from
    // a script world of the client's own: the page itself sees no channel.
    auto* channel = new QQmlWebChannel();
    auto* reports = new PageReports();
    // As the channel's child, the reports object is deleted with it.
    reports->setParent(channel);
    channel->registerObject(QString::fromLatin1(PageReports::kChannelName), reports);
    instance->channel_ = channel;
    instance->reports_ = reports;

    // Given as initial properties, these are in place before the item is complete, so the page
    // starts on this profile and not on a default one.
    QObject* created =
        component.isReady()
            ? component.createWithInitialProperties(
                  {{QStringLiteral("profile"), QVariant::fromValue(profile)},
                   {QStringLiteral("bridge"), QVariant::fromValue<QObject*>(instance->bridge_.get())},
                   {QStringLiteral("webChannel"), QVariant::fromValue(channel)},
                   {QStringLiteral("webChannelWorld"), QVariant::fromValue(PageReports::kWorld)}})
            : nullptr;
    auto* view = qobject_cast<QQuickItem*>(created);
    // Covers a component that failed to load, an item that failed to build and an object that is
    // no item. The item goes before the channel and profile it uses. The QPointers clear
    // themselves, so the destructor, run on return, releases nothing twice.
    if (view == nullptr) {
        delete created;
        delete channel;
        delete profile;
        *problem =
            QStringLiteral("The browser could not be created: %1").arg(component.errorString().trimmed());
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
    view->setVisible(false);
    instance->view_ = view;
    QObject::connect(view, &QObject::destroyed, channel, &QObject::deleteLater);
    // Inserted before loadUrl can be called, so that the first document already gets the observer
    // script.
    if (auto* scripts = view->property("userScripts").value<QObject*>()) {
        QMetaObject::invokeMethod(scripts, "insert", Q_ARG(QWebEngineScript, PageReports::observerScript()));
    }

    // Finds who waits for a result by its ticket. The raw pointer holds because the connection
    // ends with cookieWatch_, a member of the same instance.
    QObject::connect(instance->bridge_.get(), &PageBridge::scriptResult, &instance->cookieWatch_,
                     [raw = instance.get()](int ticket, const QVariant& result) {
                         const auto running = raw->runningScripts_.find(ticket);
                         // An answer may come for a ticket no longer held, for instance after
                         // onRenderProcessEnded has emptied the map.
                         if (running == raw->runningScripts_.end()) {
                             return;
                         }
                         // Taken out of the map before it is called, since the callback may start
                         // another script and so change the map.
                         auto finished = std::move(running->second);
                         raw->runningScripts_.erase(running);
                         finished(result);
                     });
    QObject::connect(
        instance->bridge_.get(), &PageBridge::loadingStatus, &instance->cookieWatch_,
        [raw = instance.get()](int status, const QUrl& url) { raw->onLoadingStatus(status, url); });
    // Reports a slow load once per start of the timer. A coarse timer, Qt's default, may be off by
    // up to 5 percent of the interval; a precise one is not.
    instance->loadLimit_.setSingleShot(true);
    instance->loadLimit_.setTimerType(Qt::PreciseTimer);
    instance->loadLimit_.setInterval(kPageLoadLimit);
    QObject::connect(
        &instance->loadLimit_, &QTimer::timeout, &instance->cookieWatch_, [raw = instance.get()] {
            // The load is not stopped here. The flag lets onLoadingStatus report that the page
            // responds again if the load succeeds later.
            raw->loadTooSlow_ = true;
            const QString description = slowLoadDescription();
            qCWarning(lcWebview).noquote()
                << description
                << "Loading:" << raw->loadingUrl_.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
            raw->reportFault(PageFault::Kind::NotLoading, description);
        });
    QObject::connect(
        instance->bridge_.get(), &PageBridge::renderProcessEnded, &instance->cookieWatch_,
        [raw = instance.get()](int status, int exitCode) { raw->onRenderProcessEnded(status, exitCode); });
    QObject::connect(instance->bridge_.get(), &PageBridge::dialogOpened, &instance->cookieWatch_,
                     [raw = instance.get()] { raw->dialogOpen_ = true; });
    // Set up but not started: beats begin with the first document that opens.
    instance->heartbeat_.setInterval(kHeartbeatInterval);
    QObject::connect(&instance->heartbeat_, &QTimer::timeout, &instance->cookieWatch_,
                     [raw = instance.get()] { raw->beat(); });
    return instance;
}

// Silences timers, handlers and connections first, so that nothing calls into an instance that is
// half gone, then releases the page. Script callbacks still held are dropped without being called.
WebEngineInstance::~WebEngineInstance() {
    heartbeat_.stop();
    loadLimit_.stop();
    faultHandler_ = {};
    if (reports_) {
        reports_->setAnnouncementHandler({});
        reports_->setEscapeHandler({});
    }
    QObject::disconnect(bridge_.get(), nullptr, &cookieWatch_, nullptr);
    if (profile_) {
        QObject::disconnect(profile_->cookieStore(), nullptr, &cookieWatch_, nullptr);
    }
    if (view_) {
        // The item outlives this destructor until its deferred deletion, while bridge_ is
        // destroyed with the instance; QML must not keep a pointer to it.
        view_->setProperty("bridge", QVariant::fromValue<QObject*>(nullptr));
        view_->setVisible(false);
        view_->setParentItem(nullptr);
        // The profile must outlive its page: it goes once the page item has.
        if (profile_) {
            QObject::connect(view_, &QObject::destroyed, profile_, &QObject::deleteLater);
        }
        view_->deleteLater();
    } else {
        // Reached when no item was made or when something else has already destroyed it. In the
        // second case the channel may already be due for deletion; asking twice does no harm.
        if (profile_) {
            profile_->deleteLater();
        }
        if (channel_) {
            channel_->deleteLater();
        }
    }
}

void WebEngineInstance::setAnnouncementHandler(
    std::function<void(const Announcement& announcement)> handler) {
    // Null once the page item and its channel are gone; the handler is then dropped.
    if (reports_) {
        reports_->setAnnouncementHandler(std::move(handler));
    }
}

void WebEngineInstance::setEscapeHandler(std::function<void()> handler) {
    if (reports_) {
        reports_->setEscapeHandler(std::move(handler));
    }
}

void WebEngineInstance::setCookie(const CookieRecord& cookie,
                                  std::function<void(std::optional<Failure>)> stored) {
    QWebEngineCookieStore* store = profile_->cookieStore();
    // The store confirms each cookie it takes; the first matching
    // confirmation completes the request.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(store, &QWebEngineCookieStore::cookieAdded, &cookieWatch_,
                                   [connection, cookie, stored](const QNetworkCookie& added) {
                                       // The store also reports cookies set by pages and by other
                                       // requests; those are passed over.
                                       if (!confirmsRecord(added, cookie)) {
                                           return;
                                       }
                                       // Cut before the callback, so that a later report of the
                                       // same cookie does not complete the request twice.
                                       QObject::disconnect(*connection);
                                       stored(std::nullopt);
                                   });
    // Sent after connecting, so that the confirmation cannot be missed. The cookie has no Domain
    // attribute, so the origin tells the store which host it belongs to.
    store->setCookie(toStoreCookie(cookie), cookieOrigin(cookie));
}

// A returned Failure means the view was not touched. No failure means that the load was asked for,
// not that it succeeded.
std::optional<Failure> WebEngineInstance::loadUrl(const QString& url) {
    const QUrl address(url);
    // An address without a scheme, such as "room/12", parses as valid but relative; there is no
    // base to resolve it against.
    if (!address.isValid() || address.isRelative()) {
        return Failure{QStringLiteral("The page address cannot be loaded: %1").arg(url)};
    }
    if (!pageMayOpen(address)) {
        return Failure{notHttpsNotice()};
    }
    // Set before the address, so that a status reported while the property is being set already
    // finds it.
    loadPending_ = true;
    view_->setProperty("url", address);
    return std::nullopt;
}

// Between loadUrl and the end of that load the view may still show the old document, so scripts
// wait in the order they were asked for.
void WebEngineInstance::runScript(const QString& script, std::function<void(QVariant)> finished) {
    if (loadPending_) {
        scriptsWaitingForDocument_.emplace_back(script, std::move(finished));
        return;
    }
    startScript(script, std::move(finished));
}

void WebEngineInstance::startScript(const QString& script, std::function<void(QVariant)> finished) {
    const int ticket = ++nextTicket_;
    // Stored before the view is called, so that an answer finds its callback however soon it
    // comes. The ticket, counted from 1, travels through QML and returns by
    // PageBridge::scriptFinished.
    runningScripts_[ticket] = std::move(finished);
    QMetaObject::invokeMethod(view_, "runScript", Q_ARG(QVariant, ticket), Q_ARG(QVariant, script));
}

void WebEngineInstance::reload() {
    const qint64 pid = view_ ? view_->property("renderProcessPid").toLongLong() : 0;
    // The check for a positive pid matters: kill with 0 would signal the client's own process
    // group.
    if (notResponding_ && pid > 0) {
        // A page that does not respond would not take the reload either.
        qCWarning(lcWebview).noquote() << QStringLiteral(
                                              "ending the process %1 of the page that does not "
                                              "respond, to load the page again")
                                              .arg(pid);
        // Set before the kill, so that onRenderProcessEnded takes this end as wanted and loads the
        // page again instead of reporting a fault.
        reloadWhenEnded_ = true;
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        return;
    }
    if (loading_ && loadingUrl_.isValid()) {
        // The browser's own reload waits for the load under way, which may
        // never end: it is stopped, and the address it was loading loaded
        // afresh.
        qCInfo(lcWebview).noquote() << "stopping the load under way of"
                                    << loadingUrl_.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)
                                    << "to begin it again";
        // A copy, because a status reported during the stop or the new load may overwrite
        // loadingUrl_.
        const QUrl address = loadingUrl_;
        QMetaObject::invokeMethod(view_, "stop");
        view_->setProperty("url", address);
        // The web engine reports the new load as the one it was in: the
        // limit is counted again from here.
        loadLimit_.start();
        return;
    }
    QMetaObject::invokeMethod(view_, "reload");
}

void WebEngineInstance::reportFault(PageFault::Kind kind, const QString& description) {
    if (faultHandler_) {
        faultHandler_(PageFault{kind, description});
    }
}

void WebEngineInstance::onRenderProcessEnded(int status, int exitCode) {
    heartbeat_.stop();
    heartbeatWaiting_.invalidate();
    // Cleared before the callbacks run: the heartbeat's own may be among them, and would otherwise
    // report that the ended page responds again.
    notResponding_ = false;
    dialogOpen_ = false;
    // The ended process answers no script any more: whoever waits gets
    // nothing, as after a release.
    for (auto& [ticket, finished] : std::exchange(runningScripts_, {})) {
        // The exchange has already emptied runningScripts_, so a callback may start a new script
        // without disturbing this loop.
        finished(QVariant());
    }
    if (std::exchange(reloadWhenEnded_, false)) {
        QMetaObject::invokeMethod(view_, "reload");
        return;
    }
    const QString description = renderProcessEndDescription(status, exitCode);
    qCWarning(lcWebview).noquote() << description;
    reportFault(PageFault::Kind::ProcessEnded, description);
}

// Keeps at most one heartbeat waiting: a beat either sends one or checks how long the last has
// waited.
void WebEngineInstance::beat() {
    if (!view_ || dialogOpen_) {
        return;
    }
    if (!heartbeatWaiting_.isValid()) {
        heartbeatWaiting_.start();
        // The script's value does not matter, just that the page ran it.
        startScript(QStringLiteral("0"), [this](const QVariant&) {
            heartbeatWaiting_.invalidate();
            dialogOpen_ = false;
            if (std::exchange(notResponding_, false)) {
                qCInfo(lcWebview) << "the page responds again";
                reportFault(PageFault::Kind::RespondingAgain, QString());
            }
        });
        return;
    }
    // Checked on beats, so the report can come up to one interval after the limit. With beats
    // every 5 s and a limit of 12 s, say, a heartbeat sent at 0 s passes the checks at 5 and 10 s
    // and is reported at 15 s. An outage already reported is not reported again.
    if (notResponding_ || heartbeatWaiting_.elapsed() < kUnresponsiveLimit.count()) {
        return;
    }
    notResponding_ = true;
    const QString description = unresponsiveDescription();
    qCWarning(lcWebview).noquote() << description;
    reportFault(PageFault::Kind::NotResponding, description);
}

// Counts every status but a start as the end of the load, whether it succeeded, failed or was
// stopped.
void WebEngineInstance::onLoadingStatus(int status, const QUrl& url) {
    if (status == QWebEngineLoadingInfo::LoadStartedStatus) {
        loading_ = true;
        loadingUrl_ = url;
        loadLimit_.start();
    } else {
        loading_ = false;
        loadLimit_.stop();
        // The exchange stands first so that the flag is cleared on a failed or stopped load too,
        // though only a success is reported as recovery.
        if (std::exchange(loadTooSlow_, false) && status == QWebEngineLoadingInfo::LoadSucceededStatus) {
            qCInfo(lcWebview) << "the page has finished loading after all";
            reportFault(PageFault::Kind::RespondingAgain, QString());
        }
    }
    // A document that has opened is what the moderator sees now.
    if (status == QWebEngineLoadingInfo::LoadSucceededStatus) {
        bridge_->dismissRefusal();
    }
    // Heartbeats go to a document that has opened; a navigation under way
    // may drop the one waiting, which then no longer counts.
    heartbeatWaiting_.invalidate();
    if (status == QWebEngineLoadingInfo::LoadSucceededStatus) {
        heartbeat_.start();
        // Said in the log, so that the support desk can tie the system's own
        // records (the out-of-memory killer's, say) to the page.
        const qint64 pid = view_->property("renderProcessPid").toLongLong();
        // Several documents may share one process; it is logged when it changes.
        if (pid > 0 && pid != loggedRenderProcess_) {
            loggedRenderProcess_ = pid;
            qCInfo(lcWebview).noquote() << QStringLiteral("the page runs in process %1").arg(pid);
        }
    } else if (status == QWebEngineLoadingInfo::LoadStartedStatus) {
        heartbeat_.stop();
    }
    // A failed or stopped load also releases the waiting scripts, so that their callers are not
    // left waiting for a document that will not open.
    if (status == QWebEngineLoadingInfo::LoadStartedStatus || !loadPending_) {
        return;
    }
    // Cleared first, so that a script asked for from now on starts at once instead of joining a
    // queue already handed out.
    loadPending_ = false;
    for (auto& [script, finished] : std::exchange(scriptsWaitingForDocument_, {})) {
        startScript(script, std::move(finished));
    }
}

}  // namespace orvanta::webview
