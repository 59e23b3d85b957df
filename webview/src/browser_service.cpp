#include "browser_service.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <utility>

namespace orvanta::webview {

BrowserService::BrowserService(BackendSource backends, QPointer<QQmlEngine> engine)
    : backends_(std::move(backends)),
      engine_(std::move(engine)),
      spare_(std::make_shared<SpareInstance>(backends_, engine_)) {}

void BrowserService::queryRuntimeVersion(VersionDone done) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [backends = backends_, done] {
            const BackendLookup lookup = backends();
            if (lookup.broken) {
                done({Failure{lookup.problem}, {}});
                return;
            }
            if (lookup.backend == nullptr) {
                // The dashboard reports no runtime; this line says why, once.
                static bool reported = false;
                if (!std::exchange(reported, true)) {
                    std::fprintf(stderr, "%s\n", qUtf8Printable(lookup.problem));
                    std::fflush(stderr);
                }
                done({std::nullopt, std::nullopt});
                return;
            }
            done({std::nullopt, lookup.backend->runtimeVersion()});
        },
        Qt::QueuedConnection);
}

std::shared_ptr<Controller> BrowserService::createController(CertificateRule certificateRule) {
    auto controller = std::make_shared<BrowserController>(backends_, engine_, std::move(certificateRule));
    controller->takeSpareFrom(spare_);
    return controller;
}

void BrowserService::prepareInstance(CertificateRule certificateRule) {
    spare_->prepare(std::move(certificateRule));
}

void BrowserService::discardPreparedInstance() {
    spare_->discard();
}

namespace {

QString thisLibraryFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&loadWebEngineBackend), &info) == 0 || info.dli_fname == nullptr) {
        return QCoreApplication::applicationDirPath();
    }
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

}  // namespace

BackendLookup loadWebEngineBackend() {
    // The web engine is large; it is loaded when a dashboard first needs it,
    // never at start-up, and then stays for the life of the process.
    static const BackendLookup lookup = loadWebEngineBackendFrom(thisLibraryFolder());
    return lookup;
}

}  // namespace orvanta::webview
