#include "web_engine_probe.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlEngine>
#include <QTimer>
#include <memory>

#include "exchange/transport/exchange_limits.h"
#include "webview/backend_loader.h"
#include "webview/browser_backend.h"
#include "webview/engine/process_surroundings.h"

namespace orvanta::check {

namespace {

using webview::BrowserBackend;
using webview::BrowserInstance;
using webview::CertificateDecision;

// A page that needs no network; its title tells that it was loaded and ran.
constexpr char kTestPageTitle[] = "orvanta-check";
constexpr char kTestPage[] =
    "data:text/html,<!doctype html><title>orvanta-check</title><link rel=icon "
    "href=data:,><p>orvanta-check</p>";

// What the browser's callbacks leave here; they may come after the wait has
// ended, so they keep it alive.
struct PageLoad {
    std::unique_ptr<BrowserInstance> instance;
    QString problem;
    bool created = false;
    std::optional<QVariant> title;
    QEventLoop* loop = nullptr;

    void wake() const {
        if (loop != nullptr) {
            loop->quit();
        }
    }
};

struct ReleaseAtEnd {
    std::shared_ptr<PageLoad> load;
    ~ReleaseAtEnd() { load->instance.reset(); }
};

// Runs the event loop until `done` holds or the deadline passes.
template <typename Done>
bool waitUntil(const std::shared_ptr<PageLoad>& load, const QDeadlineTimer& deadline, Done done) {
    QEventLoop loop;
    load->loop = &loop;
    while (!done() && !deadline.hasExpired()) {
        QTimer::singleShot(std::chrono::milliseconds(deadline.remainingTime()), &loop, &QEventLoop::quit);
        loop.exec();
    }
    load->loop = nullptr;
    return done();
}

// The web engine part, loaded from beside the plug-in, which is beside the
// program (so is the check), and its runtime's version; null, with the
// failure in `facts`, when either is missing.
BrowserBackend* engineBackend(WebEngineFacts& facts) {
    const webview::BackendLookup lookup =
        webview::loadWebEngineBackendFrom(QCoreApplication::applicationDirPath());
    if (lookup.backend == nullptr) {
        facts.failure = lookup.problem;
        return nullptr;
    }
    if (const std::optional<QString> version = lookup.backend->runtimeVersion()) {
        facts.version = *version;
    } else {
        facts.failure = QStringLiteral("The web engine reports no runtime.");
        return nullptr;
    }
    return lookup.backend;
}

// Creates the browser into `load`; the failure, if it was not created.
std::optional<QString> createBrowser(BrowserBackend& backend, const std::shared_ptr<PageLoad>& load,
                                     const QDeadlineTimer& deadline, const QString& waited) {
    // The browser's page item lives in this engine for the rest of the run.
    static QQmlEngine* const engine = new QQmlEngine();
    backend.createInstance(
        *engine,
        [](const webview::PageCertificate&) {
            return CertificateDecision{false, QStringLiteral("the readiness check loads a local page only")};
        },
        [load](std::unique_ptr<BrowserInstance> instance, QString problem) {
            load->instance = std::move(instance);
            load->problem = std::move(problem);
            load->created = true;
            load->wake();
        });
    if (!waitUntil(load, deadline, [&load] { return load->created; })) {
        return QStringLiteral("The browser was not created %1.").arg(waited);
    }
    if (!load->instance) {
        return load->problem;
    }
    return std::nullopt;
}

// Loads the test page and reads its title into `load`; the failure, if the
// title could not be read.
std::optional<QString> readTestPageTitle(const std::shared_ptr<PageLoad>& load,
                                         const QDeadlineTimer& deadline, const QString& waited) {
    if (const std::optional<webview::Failure> refused =
            load->instance->loadUrl(QString::fromLatin1(kTestPage))) {
        return refused->description;
    }
    // The script waits for the document the load opens.
    load->instance->runScript(QStringLiteral("document.title"), [load](QVariant title) {
        load->title = std::move(title);
        load->wake();
    });
    if (!waitUntil(load, deadline, [&load] { return load->title.has_value(); })) {
        return QStringLiteral("The test page did not load %1.").arg(waited);
    }
    return std::nullopt;
}

}  // namespace

WebEngineFacts probeWebEngine(std::chrono::milliseconds limit) {
    WebEngineFacts facts;
    const webview::EngineSurroundings here = webview::surroundingsOfThisProcess();
    facts.sandboxOff = webview::sandboxIsOff(here);
    facts.cannotStart = webview::whyTheEngineCannotStart(here);
    if (facts.cannotStart) {
        return facts;
    }

    QElapsedTimer clock;
    clock.start();
    const QDeadlineTimer deadline(limit);
    const QString waited = QStringLiteral("within %1").arg(app::describeLimit(limit));
    BrowserBackend* backend = engineBackend(facts);
    if (backend == nullptr) {
        return facts;
    }
    auto load = std::make_shared<PageLoad>();
    // The browser goes when the probe ends, whatever the outcome; the
    // callbacks it still holds go with it.
    const ReleaseAtEnd release{load};
    if (std::optional<QString> failure = createBrowser(*backend, load, deadline, waited)) {
        facts.failure = std::move(*failure);
        return facts;
    }
    if (std::optional<QString> failure = readTestPageTitle(load, deadline, waited)) {
        facts.failure = std::move(*failure);
        return facts;
    }
    facts.elapsed = std::chrono::milliseconds(clock.elapsed());
    facts.pageLoaded = load->title->toString() == QLatin1String(kTestPageTitle);
    if (!facts.pageLoaded) {
        facts.failure = QStringLiteral("The test page did not load: the browser shows \"%1\" instead.")
                            .arg(load->title->toString());
    }
    return facts;
}

}  // namespace orvanta::check
