// The reference: a bare Qt WebEngine view in a window, with a profile that
// keeps nothing on disk. It sets the session cookie through the profile's
// cookie store, waits for the store to confirm it, then loads the dashboard.
// The hand-off comes from the same variables as the benchmark's app library,
// and so does the path (ORVANTA_BENCH_PATH): cold, the view is made and the
// dashboard opened as soon as the window is there; warm, the view is made
// once the window is drawn, and the dashboard opened on it
// ORVANTA_BENCH_TYPING_MS later (3000 unless set). It says when it passes
// each milestone, as the app library does (bench/common/milestones.h).
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QNetworkCookie>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWebEngineProfile>
#include <QQuickWindow>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineCookieStore>
#include <QtWebEngineQuick>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

#include "common/milestones.h"

namespace {

using orvanta::bench::passMilestone;

constexpr char kWindowSource[] = R"(
import QtQuick
Window { width: 1280; height: 720; visible: true; color: "black" }
)";

constexpr char kViewSource[] = R"(
import QtQuick
import QtWebEngine
WebEngineView {
    property QtObject pins
    anchors.fill: parent
    onCertificateError: function(error) { pins.decide(error) }
}
)";

// The server's certificate is self-signed: accept exactly the pinned one, as
// the client's pin rule does.
class PinnedCertificate : public QObject {
    Q_OBJECT
public:
    explicit PinnedCertificate(QByteArray sha256Hex) : sha256Hex_(std::move(sha256Hex)) {}

    Q_INVOKABLE void decide(QWebEngineCertificateError error) const {
        const QList<QSslCertificate> chain = error.certificateChain();
        const bool pinned =
            !chain.isEmpty() &&
            QCryptographicHash::hash(chain.first().toDer(), QCryptographicHash::Sha256).toHex() == sha256Hex_;
        if (pinned) {
            error.acceptCertificate();
        } else {
            error.rejectCertificate();
        }
        passMilestone("certificate");
    }

private:
    QByteArray sha256Hex_;
};

// Gives `component` its QML and calls `loaded` once it has been compiled,
// which the first use of a module may do in the background.
void whenLoaded(QQmlComponent& component, const char* source, const QString& url,
                const std::function<void()>& loaded) {
    component.setData(source, QUrl(url));
    if (!component.isLoading()) {
        QMetaObject::invokeMethod(&component, loaded, Qt::QueuedConnection);
        return;
    }
    QObject::connect(&component, &QQmlComponent::statusChanged, &component,
                     [&component, loaded](QQmlComponent::Status status) {
                         if (status != QQmlComponent::Loading) {
                             QObject::disconnect(&component, &QQmlComponent::statusChanged, nullptr, nullptr);
                             loaded();
                         }
                     });
}

}  // namespace

int main(int argc, char** argv) {
    QtWebEngineQuick::initialize();
    QGuiApplication application(argc, argv);
    passMilestone("load");
    const bool warm = qEnvironmentVariable("ORVANTA_BENCH_PATH") == QLatin1String("warm");
    const int typingMs = qEnvironmentVariableIsSet("ORVANTA_BENCH_TYPING_MS")
                             ? qEnvironmentVariableIntValue("ORVANTA_BENCH_TYPING_MS")
                             : 3000;
    const QUrl dashboardUrl(qEnvironmentVariable("ORVANTA_BENCH_DASHBOARD_URL"));
    const QByteArray sessionName = qgetenv("ORVANTA_BENCH_SESSION_NAME");
    const QByteArray sessionId = qgetenv("ORVANTA_BENCH_SESSION_ID");
    if (!dashboardUrl.isValid() || sessionName.isEmpty() || sessionId.isEmpty()) {
        std::fprintf(stderr, "bare-dashboard: the ORVANTA_BENCH_* hand-off is missing\n");
        return 2;
    }
    PinnedCertificate pins(qgetenv("ORVANTA_PINNED_SHA256").toLower());

    QQmlEngine engine;
    auto* profile = new QQuickWebEngineProfile(&engine);
    profile->setHttpCacheType(QQuickWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QQuickWebEngineProfile::NoPersistentCookies);
    std::unique_ptr<QQuickWindow> window;
    // The view exists before the cookie is set (a cookie given to a store
    // with no view yet is never applied), and the page is asked for once the
    // store has confirmed the cookie.
    const auto makeView = [&](QQmlComponent& viewComponent) -> QQuickItem* {
        // The profile is the view's from its creation, as in the client.
        auto* view = qobject_cast<QQuickItem*>(viewComponent.createWithInitialProperties(
            {{QStringLiteral("profile"), QVariant::fromValue(profile)},
             {QStringLiteral("pins"), QVariant::fromValue<QObject*>(&pins)}}));
        if (view == nullptr) {
            std::fprintf(stderr, "%s\n", qPrintable(viewComponent.errorString()));
            QCoreApplication::exit(1);
            return nullptr;
        }
        view->setParent(window.get());
        view->setParentItem(window->contentItem());
        return view;
    };
    const auto openDashboard = [&](QQuickItem* view) {
        passMilestone("initialised");
        QNetworkCookie cookie(sessionName, sessionId);
        cookie.setPath(QStringLiteral("/"));
        cookie.setSecure(true);
        cookie.setHttpOnly(true);
        cookie.setSameSitePolicy(QNetworkCookie::SameSite::Lax);
        QWebEngineCookieStore* store = profile->cookieStore();
        QObject::connect(store, &QWebEngineCookieStore::cookieAdded, view, [=](const QNetworkCookie& added) {
            if (added.name() == sessionName && added.value() == sessionId) {
                passMilestone("cookie");
                view->setProperty("url", dashboardUrl);
                passMilestone("navigation");
            }
        });
        QUrl origin;
        origin.setScheme(QStringLiteral("https"));
        origin.setHost(dashboardUrl.host());
        origin.setPath(QStringLiteral("/"));
        store->setCookie(cookie, origin);
    };

    QQmlComponent windowComponent(&engine);
    QQmlComponent viewComponent(&engine);
    whenLoaded(windowComponent, kWindowSource, QStringLiteral("bench:/BareWindow.qml"), [&] {
        window.reset(qobject_cast<QQuickWindow*>(windowComponent.create()));
        if (!window) {
            std::fprintf(stderr, "%s\n", qPrintable(windowComponent.errorString()));
            QCoreApplication::exit(1);
            return;
        }
        auto drawn = std::make_shared<std::atomic_bool>(false);
        QObject::connect(
            window.get(), &QQuickWindow::frameSwapped, window.get(),
            [drawn] {
                if (!drawn->exchange(true)) {
                    passMilestone("first-frame");
                }
            },
            Qt::DirectConnection);
        if (!warm) {
            whenLoaded(viewComponent, kViewSource, QStringLiteral("bench:/BareView.qml"), [&] {
                passMilestone("opened");
                if (QQuickItem* view = makeView(viewComponent)) {
                    openDashboard(view);
                }
            });
            return;
        }
        // Warmed once the window is drawn, as the client is while the
        // moderator types.
        auto warmed = std::make_shared<bool>(false);
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(), [&, warmed] {
            if (std::exchange(*warmed, true)) {
                return;
            }
            whenLoaded(viewComponent, kViewSource, QStringLiteral("bench:/BareView.qml"), [&] {
                QQuickItem* view = makeView(viewComponent);
                QTimer::singleShot(typingMs, window.get(), [&, view] {
                    passMilestone("opened");
                    if (view != nullptr) {
                        openDashboard(view);
                    }
                });
            });
        });
    });
    return QGuiApplication::exec();
}

#include "bare_dashboard.moc"
