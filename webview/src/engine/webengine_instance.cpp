#include "webengine_instance.h"

#include <QLoggingCategory>
#include <QNetworkCookie>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWebEngineProfile>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>

#include "../cookie_rules.h"
#include "../navigation_rules.h"
#include "store_cookie.h"

namespace orvanta::webview {

Q_LOGGING_CATEGORY(lcPageCertificates, "orvanta.webview.certificates")

namespace {

// The page item. It forwards what the C++ side needs and decides nothing;
// it shows the bridge's notice of a refused navigation over the page.
constexpr char kPageItemSource[] = R"(
import QtQuick
import QtWebEngine

WebEngineView {
    id: page
    property QtObject bridge
    function runScript(ticket, script) {
        runJavaScript(script, function(result) { if (bridge) bridge.scriptFinished(ticket, result) })
    }
    onCertificateError: function(error) {
        if (bridge)
            bridge.decideCertificate(error)
        else
            error.rejectCertificate()
    }
    onNavigationRequested: function(request) {
        if (bridge)
            bridge.decideNavigation(request)
        else
            request.reject()
    }
    onLoadingChanged: function(info) { if (bridge) bridge.loadingStatusChanged(info.status) }

    Rectangle {
        objectName: "navigationRefusal"
        z: 1
        visible: page.bridge !== null && page.bridge.refusal !== ""
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: refusalText.implicitHeight + 24
        color: "#B71C1C"
        Text {
            id: refusalText
            objectName: "navigationRefusalText"
            anchors.fill: parent
            anchors.margins: 12
            text: page.bridge ? page.bridge.refusal : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "white"
            font.pixelSize: 15
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        TapHandler { onTapped: if (page.bridge) page.bridge.dismissRefusal() }
    }
}
)";

}  // namespace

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
    if (navigation->isMainFrame()) {
        setRefusal(refusedNavigationNotice());
    }
}

void PageBridge::setRefusal(const QString& text) {
    if (text != refusal_) {
        refusal_ = text;
        emit refusalChanged();
    }
}

void PageBridge::decideCertificate(QWebEngineCertificateError error) {
    QList<QByteArray> chain;
    for (const QSslCertificate& certificate : error.certificateChain()) {
        chain.append(certificate.toDer());
    }
    const QString host = error.url().host();
    // The browser waits for this one answer, given here and now; nothing
    // is left to answer later, when the page may be gone.
    const CertificateDecision decision =
        certificateRule_ ? certificateRule_(host, chain)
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

void WebEngineInstance::create(QQmlEngine& engine, CertificateRule certificateRule,
                               BrowserBackend::Created created) {
    // The web engine's QML module may load in the background the first time.
    auto* component = new QQmlComponent(&engine);
    component->setData(QByteArray(kPageItemSource), QUrl(QStringLiteral("orvanta-webview:/PageItem.qml")));
    auto finish = [component, certificateRule = std::move(certificateRule),
                   created = std::move(created)]() mutable {
        QString problem;
        std::unique_ptr<BrowserInstance> instance =
            fromComponent(*component, std::move(certificateRule), &problem);
        component->deleteLater();
        created(std::move(instance), problem);
    };
    if (component->isLoading()) {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(component, &QQmlComponent::statusChanged, component,
                                       [connection, finish](QQmlComponent::Status status) mutable {
                                           if (status == QQmlComponent::Loading) {
                                               return;
                                           }
                                           QObject::disconnect(*connection);
                                           finish();
                                       });
        return;
    }
    QMetaObject::invokeMethod(component, std::move(finish), Qt::QueuedConnection);
}

std::unique_ptr<WebEngineInstance> WebEngineInstance::fromComponent(QQmlComponent& component,
                                                                    CertificateRule certificateRule,
                                                                    QString* problem) {
    std::unique_ptr<WebEngineInstance> instance(new WebEngineInstance());
    // No storage name: an off-the-record profile, whose cookies, cache and
    // site data live in memory only and go with it.
    auto* profile = new QQuickWebEngineProfile();
    profile->setHttpCacheType(QQuickWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QQuickWebEngineProfile::NoPersistentCookies);
    QQmlEngine::setObjectOwnership(profile, QQmlEngine::CppOwnership);
    instance->profile_ = profile;
    instance->bridge_ = std::make_unique<PageBridge>(std::move(certificateRule));

    QObject* created =
        component.isReady()
            ? component.createWithInitialProperties(
                  {{QStringLiteral("profile"), QVariant::fromValue(profile)},
                   {QStringLiteral("bridge"), QVariant::fromValue<QObject*>(instance->bridge_.get())}})
            : nullptr;
    auto* view = qobject_cast<QQuickItem*>(created);
    if (view == nullptr) {
        delete created;
        delete profile;
        *problem =
            QStringLiteral("The browser could not be created: %1").arg(component.errorString().trimmed());
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
    view->setVisible(false);
    instance->view_ = view;

    QObject::connect(instance->bridge_.get(), &PageBridge::scriptResult, &instance->cookieWatch_,
                     [raw = instance.get()](int ticket, const QVariant& result) {
                         const auto running = raw->runningScripts_.find(ticket);
                         if (running == raw->runningScripts_.end()) {
                             return;
                         }
                         auto finished = std::move(running->second);
                         raw->runningScripts_.erase(running);
                         finished(result);
                     });
    QObject::connect(instance->bridge_.get(), &PageBridge::loadingStatus, &instance->cookieWatch_,
                     [raw = instance.get()](int status) { raw->onLoadingStatus(status); });
    return instance;
}

WebEngineInstance::~WebEngineInstance() {
    QObject::disconnect(bridge_.get(), nullptr, &cookieWatch_, nullptr);
    if (profile_) {
        QObject::disconnect(profile_->cookieStore(), nullptr, &cookieWatch_, nullptr);
    }
    if (view_) {
        view_->setProperty("bridge", QVariant::fromValue<QObject*>(nullptr));
        view_->setVisible(false);
        view_->setParentItem(nullptr);
        // The profile must outlive its page: it goes once the page item has.
        if (profile_) {
            QObject::connect(view_, &QObject::destroyed, profile_, &QObject::deleteLater);
        }
        view_->deleteLater();
    } else if (profile_) {
        profile_->deleteLater();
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
                                       if (!confirmsRecord(added, cookie)) {
                                           return;
                                       }
                                       QObject::disconnect(*connection);
                                       stored(std::nullopt);
                                   });
    store->setCookie(toStoreCookie(cookie), cookieOrigin(cookie));
}

std::optional<Failure> WebEngineInstance::loadUrl(const QString& url) {
    const QUrl address(url);
    if (!address.isValid() || address.isRelative()) {
        return Failure{QStringLiteral("The page address cannot be loaded: %1").arg(url)};
    }
    if (!pageMayOpen(address)) {
        return Failure{refusedNavigationNotice()};
    }
    loadPending_ = true;
    view_->setProperty("url", address);
    return std::nullopt;
}

void WebEngineInstance::runScript(const QString& script, std::function<void(QVariant)> finished) {
    if (loadPending_) {
        scriptsWaitingForDocument_.emplace_back(script, std::move(finished));
        return;
    }
    startScript(script, std::move(finished));
}

void WebEngineInstance::startScript(const QString& script, std::function<void(QVariant)> finished) {
    const int ticket = ++nextTicket_;
    runningScripts_[ticket] = std::move(finished);
    QMetaObject::invokeMethod(view_, "runScript", Q_ARG(QVariant, ticket), Q_ARG(QVariant, script));
}

void WebEngineInstance::onLoadingStatus(int status) {
    // A document that has opened is what the moderator sees now.
    if (status == QWebEngineLoadingInfo::LoadSucceededStatus) {
        bridge_->dismissRefusal();
    }
    if (status == QWebEngineLoadingInfo::LoadStartedStatus || !loadPending_) {
        return;
    }
    loadPending_ = false;
    for (auto& [script, finished] : std::exchange(scriptsWaitingForDocument_, {})) {
        startScript(script, std::move(finished));
    }
}

}  // namespace orvanta::webview
