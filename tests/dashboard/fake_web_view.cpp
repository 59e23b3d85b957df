/*
 * Plays the browser plug-in for dashboard tests: each request is written to a shared journal, and
 * most answers wait in a queue until the test lets them go. The service hands its one journal to
 * every controller it creates, so the calls of all of them form a single sequence. A test reads
 * nextHeld, then calls answerNext, which pops the oldest entry and runs it. That only posts the
 * caller's callback to the event loop, so the test must let events run before it sees the effect.
 */
#include "fake_web_view.h"

#include <QCoreApplication>
#include <QQmlEngine>

#include "orvanta/engine_binding.h"

namespace orvanta::testing {

namespace {

// Queued even though it is the same thread, so a callback does not run inside the request that
// caused it. It needs a living QCoreApplication, and tasks run in the order they were posted.
void later(std::function<void()> task) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
}

webview::Outcome<std::monostate> plain(const std::optional<QString>& failure) {
    if (failure) {
        return {webview::Failure{*failure}, {}};
    }
    return {};
}

}  // namespace

FakeController::FakeController(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}

void FakeController::initialize(webview::Done done) {
    journal_->calls << QStringLiteral("initialize");
    // A released controller refuses initialize outright, while the other requests on it are
    // answered without a failure.
    if (released) {
        later([done] { done(plain(QStringLiteral("released"))); });
        return;
    }
    held.emplace_back(QStringLiteral("initialize"), [this, done](std::optional<QString> failure) {
        // Set when the test gives the answer, not when the request is made, so a cookie or URL
        // sent in between is still refused. Capturing this is sound because the queue is a member
        // of the controller; the posted task captures only done and failure.
        initialized = !failure && !released;
        later([done, failure] { done(plain(failure)); });
    });
}

void FakeController::setCookie(const webview::CookieRecord& cookie, webview::Done done) {
    journal_->calls << QStringLiteral("setCookie");
    journal_->cookies.push_back(cookie);
    // Two cases skip the queue: after release the answer is an empty success, and before
    // initialisation it is the failure "not initialised". Either way the journal already has the
    // call and the cookie.
    if (released || !initialized) {
        later([done, fail = released ? std::nullopt : std::optional(QStringLiteral("not initialised"))] {
            done(plain(fail));
        });
        return;
    }
    held.emplace_back(QStringLiteral("setCookie"), [done](std::optional<QString> failure) {
        later([done, failure] { done(plain(failure)); });
    });
}

void FakeController::loadUrl(const QString& url, webview::Done done) {
    journal_->calls << QStringLiteral("loadUrl");
    journal_->urls << url;
    if (released || !initialized) {
        later([done, fail = released ? std::nullopt : std::optional(QStringLiteral("not initialised"))] {
            done(plain(fail));
        });
        return;
    }
    held.emplace_back(QStringLiteral("loadUrl"), [done](std::optional<QString> failure) {
        later([done, failure] { done(plain(failure)); });
    });
}

void FakeController::runScript(const QString& script, webview::ScriptDone done) {
    journal_->calls << QStringLiteral("runScript");
    journal_->scripts << script;
    if (released || !initialized) {
        const bool fail = !released;
        later([done, fail] {
            done({fail ? std::optional(webview::Failure{QStringLiteral("not initialised")}) : std::nullopt,
                  {}});
        });
        return;
    }
    held.emplace_back(QStringLiteral("runScript"), [done](std::optional<QString> failure) {
        later([done, failure] {
            done({failure ? std::optional(webview::Failure{*failure}) : std::nullopt, {}});
        });
    });
}

void FakeController::reloadPage(webview::Done done) {
    journal_->calls << QStringLiteral("reloadPage");
    if (done) {
        // Reloads are not held: the answer is posted at once, so a reload does not show up in
        // nextHeld. Without a callback the call is only journalled.
        const bool fail = !released && !initialized;
        later([done, fail] {
            done({fail ? std::optional(webview::Failure{QStringLiteral("not initialised")}) : std::nullopt,
                  {}});
        });
    }
}

void FakeController::release(webview::Done done) {
    journal_->calls << QStringLiteral("release");
    // Must come before the loop, because the held initialize answer reads this flag when it runs.
    released = true;
    // Whatever was still held is answered the way a released browser does.
    for (auto& [operation, answer] : std::exchange(held, {})) {
        // Only a pending initialize fails; pending cookies, loads and scripts succeed. These are
        // posted before release's own callback, which therefore arrives last.
        answer(operation == QStringLiteral("initialize") ? std::optional(QStringLiteral("released"))
                                                         : std::nullopt);
    }
    if (done) {
        later([done] { done({}); });
    }
}

void FakeService::queryRuntimeVersion(webview::VersionDone done) {
    journal->calls << QStringLiteral("version");
    heldVersions.emplace_back(QStringLiteral("version"), [this, done](std::optional<QString> failure) {
        // Read when the answer is let go, so a test may change version after the query was made.
        const auto answer = version;
        later([done, failure, answer] {
            done({failure ? std::optional(webview::Failure{*failure}) : std::nullopt, answer});
        });
    });
}

std::shared_ptr<webview::Controller> FakeService::createController() {
    controllers.push_back(std::make_shared<FakeController>(journal));
    return controllers.back();
}

void FakeService::registerWith(OrvantaPluginRegistrarRef registrar) {
    qmlRegisterType<FakeDisplay>(webview::kDisplayModuleUri, webview::kDisplayModuleMajor,
                                 webview::kDisplayModuleMinor, webview::kDisplayTypeName);
    engine::registrarPublishService(registrar, static_cast<webview::Service*>(this));
}

QString FakeService::nextHeld() const {
    if (!heldVersions.empty()) {
        return heldVersions.front().first;
    }
    if (!controllers.empty() && !controllers.back()->held.empty()) {
        return controllers.back()->held.front().first;
    }
    return {};
}

void FakeService::answerNext(std::optional<QString> failure) {
    // Same choice as nextHeld: version queries go first, then the newest controller, and earlier
    // controllers are not looked at. Something must be held, so check nextHeld before calling.
    auto& queue = !heldVersions.empty() ? heldVersions : controllers.back()->held;
    auto [operation, answer] = std::move(queue.front());
    queue.pop_front();
    answer(failure);
}

}  // namespace orvanta::testing
