#include "browser_service.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <utility>

namespace orvanta::webview {

namespace {

Q_LOGGING_CATEGORY(lcWebview, "orvanta.webview")

// Why the browser cannot start goes to the log once per reason, however
// often a screen asks.
void reportOnce(const QString& problem) {
    static QString reported;
    if (problem != reported) {
        reported = problem;
        qCWarning(lcWebview).noquote() << problem;
    }
}

void handOverProxy(BrowserBackend& backend, const PageProxy& proxy) {
    if (!backend.setPageProxy(proxy)) {
        qCWarning(lcWebview) << "the pages' proxy came after the browser had started; it does not count";
    }
}

}  // namespace

// The pages' proxy, handed to the web-engine part the first time it is found.
struct BrowserService::ProxyHandOver {
    std::optional<PageProxy> proxy;
    BrowserBackend* backend = nullptr;
};

BackendSource BrowserService::handingOverTheProxy(BackendSource backends) const {
    return [backends = std::move(backends), handOver = proxy_] {
        BackendLookup lookup = backends ? backends() : BackendLookup{};
        if (lookup.backend != nullptr && lookup.backend != handOver->backend) {
            handOver->backend = lookup.backend;
            if (handOver->proxy) {
                handOverProxy(*lookup.backend, *handOver->proxy);
            }
        }
        return lookup;
    };
}

void BrowserService::setPageProxy(const PageProxy& proxy) {
    proxy_->proxy = proxy;
    if (proxy_->backend != nullptr) {
        handOverProxy(*proxy_->backend, proxy);
    }
}

BrowserService::BrowserService(BackendSource backends, QPointer<QQmlEngine> engine, ReadinessRule readiness)
    : proxy_(std::make_shared<ProxyHandOver>()),
      backends_(handingOverTheProxy(std::move(backends))),
      engine_(std::move(engine)),
      readiness_(std::move(readiness)),
      spare_(std::make_shared<SpareInstance>(backends_, engine_, askingTheServicesRule())) {
    // A page item made ahead of need belongs to the QML engine that made
    // it and must go while that engine still runs: the process keeps this
    // service past the engine, and a page item torn down after its engine
    // fails on its own bindings. The event loop ends before the engine.
    if (QCoreApplication* application = QCoreApplication::instance(); application && engine_) {
        QObject::connect(application, &QCoreApplication::aboutToQuit, engine_.data(),
                         [spare = std::weak_ptr<SpareInstance>(spare_)] {
                             if (const auto made = spare.lock()) {
                                 made->discard();
                             }
                         });
    }
}

CertificateRule BrowserService::askingTheServicesRule() const {
    return
        [rule = std::weak_ptr<const CertificateRule>(certificateRule_)](const PageCertificate& certificate) {
            const std::shared_ptr<const CertificateRule> inForce = rule.lock();
            if (!inForce || !*inForce) {
                return CertificateDecision{false, QStringLiteral("no certificate rule was given")};
            }
            return (*inForce)(certificate);
        };
}

// Assigns into the shared object and keeps the pointer, so callbacks handed out earlier, the
// spare's included, apply the new rule from their next decision on.
void BrowserService::setCertificateRule(CertificateRule certificateRule) {
    *certificateRule_ = std::move(certificateRule);
}

std::optional<QString> BrowserService::whyBrowserCannotStart() {
    // Without a readiness rule nothing stands in the way of a start.
    std::optional<QString> problem = readiness_ ? readiness_() : std::nullopt;
    if (problem) {
        reportOnce(*problem);
    }
    return problem;
}

// The answer is queued on the application's event loop, so done never runs inside this call. It
// gets a failure only for a broken backend; a browser that is absent or cannot start is an answer
// with neither failure nor version.
void BrowserService::queryRuntimeVersion(VersionDone done) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, done] {
            // A web engine that cannot start here is not even loaded.
            if (whyBrowserCannotStart()) {
                done({std::nullopt, std::nullopt});
                return;
            }
            const BackendLookup lookup = backends_();
            if (lookup.broken) {
                done({Failure{lookup.problem}, {}});
                return;
            }
            if (lookup.backend == nullptr) {
                // The dashboard reports no runtime; this line says why.
                reportOnce(lookup.problem);
                done({std::nullopt, std::nullopt});
                return;
            }
            done({std::nullopt, lookup.backend->runtimeVersion()});
        },
        Qt::QueuedConnection);
}

std::shared_ptr<Controller> BrowserService::createController() {
    auto controller = std::make_shared<BrowserController>(backends_, engine_, askingTheServicesRule());
    controller->takeSpareFrom(spare_);
    return controller;
}

void BrowserService::prepareInstance() {
    spare_->prepare();
}

void BrowserService::discardPreparedInstance() {
    spare_->discard();
}

}  // namespace orvanta::webview
