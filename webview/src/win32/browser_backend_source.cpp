// On Windows the dashboard's browser is the WebView2 Runtime. Its presence is
// found where the runtime's installers record it; the binding to a present
// runtime is not part of this build, and the plug-in says so plainly rather
// than show a page that never loaded.
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStringList>

#include "../browser_backend.h"
#include "../browser_service.h"
#include "webview2_runtime.h"

namespace orvanta::webview {

namespace {

Q_LOGGING_CATEGORY(lcWebview, "orvanta.webview")

std::optional<InstalledRuntime> installedRuntime() {
    return findInstalledRuntime(&readRuntimeRecord);
}

QString missingBinding(const InstalledRuntime& runtime) {
    return QStringLiteral(
               "Exception: WebView2 Runtime %1 is installed (%2), but this build of the client has no "
               "binding "
               "to the WebView2 Runtime: the dashboard cannot be shown.")
        .arg(runtime.version, describePlace(runtime.place));
}

class WebView2Backend final : public BrowserBackend {
public:
    std::optional<QString> runtimeVersion() override {
        const std::optional<InstalledRuntime> runtime = installedRuntime();
        if (runtime) {
            qCInfo(lcWebview).noquote() << QStringLiteral("WebView2 Runtime %1, recorded in %2")
                                               .arg(runtime->version, describePlace(runtime->place));
            return runtime->version;
        }
        return std::nullopt;
    }

    void createInstance(QQmlEngine& /*engine*/, CertificateRule /*certificateRule*/,
                        Created created) override {
        const std::optional<InstalledRuntime> runtime = installedRuntime();
        const QString problem =
            runtime ? missingBinding(*runtime) : QStringLiteral("Exception: WebView2 Runtime not installed");
        qCWarning(lcWebview).noquote() << problem;
        // Never from inside the call.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [created = std::move(created), problem] { created(nullptr, problem); }, Qt::QueuedConnection);
    }
};

}  // namespace

std::optional<QString> whyBrowserCannotStartHere() {
    if (installedRuntime()) {
        return std::nullopt;
    }
    // Where it was looked for goes to the log, once; the screens say what to do.
    static const bool placesLogged = [] {
        QStringList places;
        for (const RuntimeRecordPlace place : kRuntimeRecordPlaces) {
            places << describePlace(place);
        }
        qCInfo(lcWebview).noquote() << "no WebView2 Runtime is recorded in"
                                    << places.join(QStringLiteral(", "));
        return true;
    }();
    Q_UNUSED(placesLogged);
    return QStringLiteral(
        "The WebView2 Runtime is not installed on this PC. Install it, for all users or for this one, and "
        "start the client again.");
}

BackendLookup loadBrowserBackend() {
    static WebView2Backend backend;
    return BackendLookup{&backend, false, {}};
}

}  // namespace orvanta::webview
