/*
 * Takes one browser instance through its stages: Fresh, Initializing, Initialized and finally
 * Released, with a failed initialisation going back to Fresh. Each public call checks the stage
 * first and reports through a completion. Cookies and scripts wait in maps under a ticket, so that
 * whichever answer comes first takes the completion out and later ones find nothing. Callbacks
 * given to the instance hold the controller weakly, while the steps that create an instance hold
 * it strongly until they end. The controller has to be owned by a shared_ptr, since both kinds of
 * pointer come from it.
 */
#include "browser_controller.h"

#include <QCoreApplication>
#include <QTimer>
#include <map>
#include <optional>

#include "cookie_rules.h"

namespace orvanta::webview {

namespace {

const QString& notInitialised() {
    static const QString text = QStringLiteral("The browser is not initialised.");
    return text;
}

const QString& released() {
    static const QString text = QStringLiteral("The browser has been released.");
    return text;
}

// Completions never run inside the call that asked for them: the caller may
// still be setting itself up to wait.
void later(std::function<void()> task) {
    // Queued on the application object, so the task runs from that thread's event loop, and tasks
    // posted from one thread run in the order they were posted.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
}

void succeedLater(const Done& done) {
    if (done) {
        later([done] { done({}); });
    }
}

// Calls `done` unchecked, unlike succeedLater, so a caller that accepts an empty completion tests
// it first, as reloadPage does.
void failLater(const Done& done, const QString& description) {
    later([done, description] { done({Failure{description}, {}}); });
}

}  // namespace

BrowserController::BrowserController(BackendSource backends, QPointer<QQmlEngine> engine,
                                     CertificateRule certificateRule,
                                     std::chrono::milliseconds cookieConfirmationLimit)
    : backends_(std::move(backends)),
      engine_(std::move(engine)),
      certificateRule_(std::move(certificateRule)),
      cookieConfirmationLimit_(cookieConfirmationLimit) {}

BrowserController::~BrowserController() {
    destroyInstance();
}

void BrowserController::initialize(Done done) {
    switch (stage_) {
        case Stage::Released:
            failLater(done, released());
            return;
        case Stage::Initializing:
        case Stage::Initialized:
            failLater(done, QStringLiteral("The browser is already initialised."));
            return;
        case Stage::Fresh:
            break;
    }
    // Set before the step is posted, so that a second initialize in between is refused instead of
    // making a second browser.
    stage_ = Stage::Initializing;
    later([self = shared_from_this(), done] { self->createInstance(done); });
}

void BrowserController::createInstance(Done done) {
    if (const std::shared_ptr<SpareInstance> spare = spare_.lock(); spare && stage_ != Stage::Released) {
        // True means the callback carries on from here, and a null instance still leads to
        // createOwnInstance; false goes there directly.
        const bool handed =
            spare->take([self = shared_from_this(), done](std::unique_ptr<BrowserInstance> instance) {
                if (instance) {
                    self->adoptInstance(std::move(instance), {}, done);
                } else {
                    self->createOwnInstance(done);
                }
            });
        if (handed) {
            return;
        }
    }
    createOwnInstance(done);
}

void BrowserController::createOwnInstance(Done done) {
    // Checked again because release may have run since initialize posted this step. The
    // initialisation fails first, then the waiting release is answered.
    if (stage_ == Stage::Released) {
        done({Failure{released()}, {}});
        if (releaseWaiting_) {
            releaseWaiting_ = false;
            succeedLater(std::exchange(releaseWaitingForInitialization_, {}));
        }
        return;
    }
    // The backend is looked up only here, so a controller that gets the spare never asks for it.
    const BackendLookup lookup = backends_();
    if (lookup.backend == nullptr || engine_.isNull()) {
        // Back to Fresh before `done` runs, so that the caller may call initialize again even from
        // inside the completion.
        stage_ = Stage::Fresh;
        done({Failure{lookup.backend == nullptr ? lookup.problem
                                                : QStringLiteral("The browser has no UI engine to run in.")},
              {}});
        return;
    }
    lookup.backend->createInstance(
        *engine_, certificateRule_,
        [self = shared_from_this(), done](std::unique_ptr<BrowserInstance> instance, QString problem) {
            self->adoptInstance(std::move(instance), problem, done);
        });
}

void BrowserController::adoptInstance(std::unique_ptr<BrowserInstance> instance, const QString& problem,
                                      Done done) {
    if (stage_ == Stage::Released) {
        // Released while the browser was being made: it goes at once.
        instance.reset();
        // The instance is already gone when either completion runs: the initialisation hears its
        // failure now, and the release gets its success in a later turn.
        done({Failure{released()}, {}});
        if (releaseWaiting_) {
            releaseWaiting_ = false;
            succeedLater(std::exchange(releaseWaitingForInitialization_, {}));
        }
        return;
    }
    if (!instance) {
        stage_ = Stage::Fresh;
        done(
            {Failure{problem.isEmpty() ? QStringLiteral("The browser could not be created.") : problem}, {}});
        return;
    }
    instance_ = std::move(instance);
    // The handlers live in the instance, which this controller owns; a strong pointer in them
    // would form a cycle that keeps both alive. The stage test silences them once release has
    // begun.
    instance_->setFaultHandler([weak = weak_from_this()](const PageFault& fault) {
        const auto self = weak.lock();
        if (self && self->stage_ == Stage::Initialized && self->faultHandler_) {
            self->faultHandler_(fault);
        }
    });
    instance_->setAnnouncementHandler([weak = weak_from_this()](const Announcement& announcement) {
        const auto self = weak.lock();
        if (self && self->stage_ == Stage::Initialized) {
            self->binding_.announce(announcement);
        }
    });
    instance_->setEscapeHandler([weak = weak_from_this()] {
        const auto self = weak.lock();
        if (self && self->stage_ == Stage::Initialized) {
            emit self->binding_.escapeNotUsed();
        }
    });
    // The stage changes before the item is shown and `done` runs, so that a loadUrl or setCookie
    // made from either is accepted.
    stage_ = Stage::Initialized;
    binding_.setPageItem(instance_->item());
    done({});
}

namespace {

// The completion waiting under `ticket`, taken out; nothing when a release
// has already answered it.
template <typename Completion>
std::optional<Completion> takePending(std::map<int, Completion>& pending, int ticket) {
    const auto found = pending.find(ticket);
    if (found == pending.end()) {
        return std::nullopt;
    }
    // Taken out of the map before anyone runs it, so the completion may call back into the
    // controller and change the map.
    Completion completion = std::move(found->second);
    pending.erase(found);
    return completion;
}

}  // namespace

void BrowserController::setCookie(const CookieRecord& cookie, Done done) {
    if (stage_ == Stage::Released) {
        succeedLater(done);
        return;
    }
    if (stage_ != Stage::Initialized) {
        failLater(done, notInitialised());
        return;
    }
    // A record that breaks the rules is refused before it gets a ticket, and never reaches the
    // instance.
    if (const auto problem = cookieRecordProblem(cookie)) {
        failLater(done, *problem);
        return;
    }
    // Cookies and scripts draw on the same counter, so a ticket is never shared between the two
    // maps.
    const int ticket = ++nextTicket_;
    pendingCookies_[ticket] = std::move(done);
    // Whichever comes first answers: the store's word or the limit.
    QTimer::singleShot(
        cookieConfirmationLimit_, QCoreApplication::instance(),
        [weak = weak_from_this(), ticket, limit = cookieConfirmationLimit_] {
            const auto self = weak.lock();
            if (!self) {
                return;
            }
            // The timer is not stopped when the store answers. A cookie confirmed after 40 ms has
            // left the map, so the timer finds no ticket at 15 seconds and does nothing.
            if (auto unconfirmed = takePending(self->pendingCookies_, ticket)) {
                // Counted in fractions, so a limit of 1500 ms reads as 1.5 seconds.
                const auto seconds = std::chrono::duration<double>(limit).count();
                (*unconfirmed)({Failure{QStringLiteral("The browser did not store the session "
                                                       "cookie: it gave no confirmation within "
                                                       "%1 seconds.")
                                            .arg(seconds)},
                                {}});
            }
        });
    instance_->setCookie(cookie, [weak = weak_from_this(), ticket](std::optional<Failure> failure) {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        if (auto stored = takePending(self->pendingCookies_, ticket)) {
            later([stored = std::move(*stored), failure] { stored({failure, {}}); });
        }
    });
}

void BrowserController::loadUrl(const QString& url, Done done) {
    if (stage_ == Stage::Released) {
        succeedLater(done);
        return;
    }
    if (stage_ != Stage::Initialized) {
        failLater(done, notInitialised());
        return;
    }
    // `done` passes on what this call returns at once; it does not wait for the page to finish
    // loading.
    const std::optional<Failure> failure = instance_->loadUrl(url);
    later([done, failure] { done({failure, {}}); });
}

void BrowserController::reloadPage(Done done) {
    if (stage_ == Stage::Released) {
        succeedLater(done);
        return;
    }
    if (stage_ != Stage::Initialized) {
        if (done) {
            failLater(done, notInitialised());
        }
        return;
    }
    instance_->reload();
    succeedLater(done);
}

bool BrowserController::pageIsLoading() const {
    return stage_ == Stage::Initialized && instance_ && instance_->isLoading();
}

void BrowserController::runScript(const QString& script, ScriptDone done) {
    if (stage_ == Stage::Released) {
        later([done] { done({}); });
        return;
    }
    if (stage_ != Stage::Initialized) {
        later([done] { done({Failure{notInitialised()}, {}}); });
        return;
    }
    const int ticket = ++nextTicket_;
    // Scripts have no time limit here: the entry stays until the result comes or release answers
    // it.
    pendingScripts_[ticket] = std::move(done);
    instance_->runScript(script, [weak = weak_from_this(), ticket](QVariant result) {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        if (auto finished = takePending(self->pendingScripts_, ticket)) {
            // Posted, so that the caller's completion runs outside the instance's own callback and
            // may release the browser.
            later([finished = std::move(*finished), result] { finished({std::nullopt, result}); });
        }
    });
}

void BrowserController::release(Done done) {
    if (stage_ == Stage::Released) {
        // A repeated release succeeds without waiting for an earlier one that is still held up by
        // initialisation.
        succeedLater(done);
        return;
    }
    // Read before the stage is overwritten, since it decides who finishes the release: this call,
    // or the creation step still under way.
    const bool initializing = stage_ == Stage::Initializing;
    stage_ = Stage::Released;
    answerPendingAfterRelease();
    if (initializing) {
        // The posted creation step holds this controller and finishes the
        // release once it has seen it.
        releaseWaiting_ = true;
        releaseWaitingForInitialization_ = std::move(done);
        return;
    }
    destroyInstance();
    succeedLater(done);
}

void BrowserController::destroyInstance() {
    faultHandler_ = {};
    // The page item belongs to the instance, so the binding is given null while the item still
    // exists.
    binding_.setPageItem(nullptr);
    instance_.reset();
}

void BrowserController::answerPendingAfterRelease() {
    // The maps are emptied before anything is posted, so an answer that still comes from the
    // instance finds no ticket. With cookies under 1 and 3 and a script under 2, the order of the
    // answers is 1, 3, 2, each without a failure.
    for (auto& [ticket, done] : std::exchange(pendingCookies_, {})) {
        succeedLater(done);
    }
    for (auto& [ticket, done] : std::exchange(pendingScripts_, {})) {
        later([done = std::move(done)] { done({}); });
    }
}

}  // namespace orvanta::webview
