// The rules every browser controller keeps, over a stand-in browser.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

#include "browser_controller.h"
#include "browser_service.h"
#include "spare_instance.h"

using namespace orvanta::webview;

namespace {

// Drives the browser controllers, the spare instance and the browser service against a browser
// that exists just in memory, and checks which requests are answered, when, and how many browsers
// are made and destroyed. The backend counts creations and posts the result to the event loop or
// holds it back; its instances keep the callbacks for cookies and scripts until a test calls them.
// The tests share one backend, whose counters and flags make() resets. Answers come through the
// event loop, so a test issues its requests, runs settle() and then reads its Answer records.
class StandInInstance final : public BrowserInstance {
public:
    StandInInstance(int* destroyed, int serial) : serial(serial), destroyed_(destroyed) {}
    // The count lives in the backend, so a test can still read it once the instance is gone.
    ~StandInInstance() override { ++*destroyed_; }
    QQuickItem* item() override { return &item_; }
    void setCookie(const CookieRecord&, std::function<void(std::optional<Failure>)> stored) override {
        // Kept and not called, so the cookie stays unconfirmed until the test answers it. There is
        // one slot: a second cookie replaces the callback of the first.
        heldCookie = std::move(stored);
    }
    // The return value is the whole answer: unlike a cookie or a script, a load leaves no callback
    // to wait for.
    std::optional<Failure> loadUrl(const QString& url) override {
        loaded << url;
        return std::nullopt;
    }
    void runScript(const QString& script, std::function<void(QVariant)> finished) override {
        scripts << script;
        heldScript = std::move(finished);
    }

    // Which of the backend's creations made it, from 1.
    const int serial;
    QStringList loaded;
    QStringList scripts;
    std::function<void(std::optional<Failure>)> heldCookie;
    std::function<void(QVariant)> heldScript;

private:
    int* destroyed_;
    QQuickItem item_;
};

class StandInBackend final : public BrowserBackend {
public:
    std::optional<QString> runtimeVersion() override { return QStringLiteral("1"); }
    // Refuses once a creation has been asked for and leaves `proxy` as it was, so a proxy handed
    // over too late is not recorded.
    bool setPageProxy(const PageProxy& given) override {
        if (created > 0) {
            return false;
        }
        proxy = given;
        return true;
    }
    void createInstance(QQmlEngine&, CertificateRule rule, Created done) override {
        // Counted before the outcome is known, so a failed creation uses up a serial too.
        ++created;
        lastRule = std::move(rule);
        if (failCreation) {
            QMetaObject::invokeMethod(
                qApp, [done] { done(nullptr, QStringLiteral("cannot create")); }, Qt::QueuedConnection);
            return;
        }
        // std::function needs a callable that can be copied, and a unique_ptr cannot be; the
        // shared_ptr around it lets the copies of `finish` share the one instance. If `finish` is
        // dropped without being run, the instance is destroyed with the last copy.
        auto made = std::make_shared<std::unique_ptr<BrowserInstance>>(
            std::make_unique<StandInInstance>(&destroyed, created));
        // Set as soon as the instance exists, before `done` hands it over, so a test can read its
        // serial while the creation is held back. It owns nothing and must not be followed once
        // the instance is destroyed.
        last = static_cast<StandInInstance*>(made->get());
        // The browser is made in the background: a release may come first.
        auto finish = [done, made] { done(std::move(*made), {}); };
        if (holdCreation) {
            held = finish;
            return;
        }
        QMetaObject::invokeMethod(qApp, finish, Qt::QueuedConnection);
    }
    // Finishes the creation held back, as the engine would, later.
    void releaseHeld() { QMetaObject::invokeMethod(qApp, std::exchange(held, {}), Qt::QueuedConnection); }
    int created = 0;
    int destroyed = 0;
    bool failCreation = false;
    // Creation waits for releaseHeld().
    bool holdCreation = false;
    std::function<void()> held;
    StandInInstance* last = nullptr;
    // The certificate rule the last instance was made with.
    CertificateRule lastRule;
    // The pages' proxy, as the engine part took it before its first instance.
    std::optional<PageProxy> proxy;
};

// The chain holds one certificate, the length the rule in the certificate test asks for, so with
// this record the host alone decides.
PageCertificate pageCertificate(const QString& host) {
    return PageCertificate{host, {QByteArray("leaf")}, BrowserObjection::UnknownAuthority, {}};
}

// `done` tells an answer without a failure from no answer yet; `failure` is empty in both cases.
struct Answer {
    bool done = false;
    std::optional<Failure> failure;
    QVariant value;
};

// Catches a second answer to the same request: the check fails the running test and returns,
// leaving the first answer as it was. The Answer is held by reference, so it has to outlive the
// calls that may still come.
Done into(Answer& answer) {
    return [&answer](Outcome<std::monostate> outcome) {
        QVERIFY(!answer.done);
        answer.done = true;
        answer.failure = outcome.failure;
    };
}

// Works as into() does and keeps the value as well. After a release the value is an invalid
// QVariant, which tells it from a real result such as 42.
ScriptDone scriptInto(Answer& answer) {
    return [&answer](Outcome<QVariant> outcome) {
        QVERIFY(!answer.done);
        answer.done = true;
        answer.failure = outcome.failure;
        answer.value = outcome.value;
    };
}

// Complete enough to be passed on to the browser; the test of an unfit cookie takes a copy and
// empties its domain.
CookieRecord cookie() {
    CookieRecord record;
    record.name = "SID";
    record.value = "v";
    record.domain = "centre.example";
    record.path = "/";
    return record;
}

// When a spare instance is discarded, if at all.
enum class Discard { Never, BeforeInitialise, WhileInitialiseWaits };

}  // namespace

// Qt Test runs the private slots as tests, except those ending in _data, which fill the table of
// rows for the slot they are named after.
class ControllerTest : public QObject {
    Q_OBJECT
    QQmlEngine engine_;
    StandInBackend backend_;

    // Flags such as failCreation are cleared here, so a test sets them after this call, not
    // before. Tests of the service call it just for the reset and let the returned controller go.
    // `cookieLimit` lets the cookie tests replace the usual limit with 200 ms.
    std::shared_ptr<BrowserController> make(
        std::chrono::milliseconds cookieLimit = BrowserController::kCookieConfirmationLimit) {
        backend_.created = 0;
        backend_.destroyed = 0;
        backend_.failCreation = false;
        backend_.holdCreation = false;
        backend_.held = {};
        backend_.last = nullptr;
        backend_.lastRule = {};
        return std::make_shared<BrowserController>(
            [this] {
                return BackendLookup{&backend_, false, {}};
            },
            &engine_, nullptr, cookieLimit);
    }
    // Runs the event loop for 10 ms, which delivers queued calls, including those posted while
    // others are being handled.
    static void settle() { QTest::qWait(10); }

private slots:
    void beforeInitialisationRequestsFailAndNothingAnswersInsideTheCall() {
        auto controller = make();
        Answer cookieAnswer, loadAnswer, scriptAnswer;
        controller->setCookie(cookie(), into(cookieAnswer));
        controller->loadUrl("https://centre.example/", into(loadAnswer));
        controller->runScript("1", scriptInto(scriptAnswer));
        // The event loop has not run since the requests, so an answer seen here would have come
        // from inside one of the calls.
        QVERIFY(!cookieAnswer.done && !loadAnswer.done && !scriptAnswer.done);
        settle();
        for (const Answer* answer : {&cookieAnswer, &loadAnswer, &scriptAnswer}) {
            QVERIFY(answer->done);
            QVERIFY(answer->failure.has_value());
            QCOMPARE(answer->failure->description, QStringLiteral("The browser is not initialised."));
        }
        // A request that comes too early does not start a browser by itself.
        QCOMPARE(backend_.created, 0);
    }

    void afterReleaseRequestsCompleteWithoutEffectAndInitialiseFails() {
        auto controller = make();
        Answer init;
        controller->initialize(into(init));
        settle();
        StandInInstance* instance = backend_.last;
        Answer released;
        controller->release(into(released));
        // There is no settle() before this: release destroys the instance inside the call and
        // empties the display binding too. The page item is a member of the instance, so a display
        // still holding it would point at freed memory.
        QCOMPARE(backend_.destroyed, 1);
        QCOMPARE(static_cast<DisplayBinding*>(controller->displayBinding())->pageItem(), nullptr);
        Answer cookieAnswer, loadAnswer, scriptAnswer, again, secondRelease;
        controller->setCookie(cookie(), into(cookieAnswer));
        controller->loadUrl("https://centre.example/", into(loadAnswer));
        controller->runScript("1", scriptInto(scriptAnswer));
        controller->initialize(into(again));
        controller->release(into(secondRelease));
        settle();
        Q_UNUSED(instance);
        // After a release, requests succeed and do nothing, so a caller that is closing down sees
        // no errors. Initialising is the exception, since a success would promise a browser that
        // is not there.
        QVERIFY(released.done && !released.failure);
        QVERIFY(cookieAnswer.done && !cookieAnswer.failure);
        QVERIFY(loadAnswer.done && !loadAnswer.failure);
        QVERIFY(scriptAnswer.done && !scriptAnswer.failure && !scriptAnswer.value.isValid());
        QVERIFY(again.done && again.failure);
        QVERIFY(secondRelease.done && !secondRelease.failure);
        // Still one of each: the late initialize made no browser and the second release destroyed
        // none.
        QCOMPARE(backend_.created, 1);
        QCOMPARE(backend_.destroyed, 1);
    }

    void releaseWhileTheBrowserIsBeingMadeDestroysItOnceMade() {
        auto controller = make();
        Answer init, released;
        controller->initialize(into(init));
        // Let the creation start but not finish.
        QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
        // Creation has been asked for but its result is not delivered, so the release below finds
        // no instance to destroy yet.
        QCOMPARE(backend_.created, 1);
        QVERIFY(!init.done);
        controller->release(into(released));
        // With the test's reference gone too, destroying the arriving instance and answering both
        // requests cannot depend on the owner keeping the controller.
        controller.reset();
        settle();
        // A browser was made, yet initialize fails because the release came first. The instance is
        // destroyed on arrival: 1 made, 1 destroyed.
        QVERIFY(init.done && init.failure);
        QVERIFY(released.done && !released.failure);
        QCOMPARE(backend_.destroyed, 1);
    }

    void releaseDuringInitialisationWaitsForItAndCreatesNothing() {
        auto controller = make();
        Answer init, released;
        controller->initialize(into(init));
        // Called before any event has run, so the initialisation has not reached the backend; that
        // is why `created` stays 0 here but is 1 in the test above.
        controller->release(into(released));
        std::weak_ptr<BrowserController> weak = controller;
        controller.reset();  // the owner lets go at once; the release goes on
        settle();
        QVERIFY(init.done && init.failure);
        QVERIFY(released.done && !released.failure);
        QCOMPARE(backend_.created, 0);
        // Pending work may keep the controller alive until the release is answered, but not
        // beyond; a stored callback that still owned it would show here.
        QVERIFY(weak.expired());
    }

    void releaseAnswersWhatWasStillWaiting() {
        auto controller = make();
        Answer init, cookieAnswer, scriptAnswer;
        controller->initialize(into(init));
        settle();
        controller->setCookie(cookie(), into(cookieAnswer));
        controller->runScript("1", scriptInto(scriptAnswer));
        settle();
        QVERIFY(!cookieAnswer.done && !scriptAnswer.done);
        controller->release({});
        settle();
        QVERIFY(cookieAnswer.done && !cookieAnswer.failure);
        QVERIFY(scriptAnswer.done && !scriptAnswer.failure && !scriptAnswer.value.isValid());
    }

    void initialisedRequestsReachTheBrowserAndCompleteOnItsAnswer() {
        auto controller = make();
        Answer init, cookieAnswer, loadAnswer, scriptAnswer, badCookie;
        controller->initialize(into(init));
        settle();
        QVERIFY(init.done && !init.failure);
        QCOMPARE(static_cast<DisplayBinding*>(controller->displayBinding())->pageItem(),
                 backend_.last->item());
        CookieRecord unfit = cookie();
        unfit.domain.clear();
        controller->setCookie(unfit, into(badCookie));
        controller->setCookie(cookie(), into(cookieAnswer));
        settle();
        QVERIFY(badCookie.done && badCookie.failure);
        QVERIFY(!cookieAnswer.done);
        backend_.last->heldCookie(std::nullopt);
        settle();
        QVERIFY(cookieAnswer.done && !cookieAnswer.failure);
        controller->loadUrl("https://centre.example/d", into(loadAnswer));
        controller->runScript("6 * 7", scriptInto(scriptAnswer));
        // Called with no settle() since runScript, so the script must have reached the instance
        // inside that call; it is the answer that may arrive later.
        backend_.last->heldScript(QVariant(42));
        settle();
        QCOMPARE(backend_.last->loaded, QStringList{"https://centre.example/d"});
        QVERIFY(loadAnswer.done && !loadAnswer.failure);
        QCOMPARE(scriptAnswer.value, QVariant(42));
        controller->release({});
    }

    // A store that refuses a cookie without a word must not leave the
    // caller waiting for ever; a confirmation after the limit changes
    // nothing.
    void aCookieTheBrowserNeverConfirmsFailsAtTheLimit() {
        auto controller = make(std::chrono::milliseconds(200));
        Answer init, cookieAnswer;
        controller->initialize(into(init));
        settle();
        CookieRecord record = cookie();
        record.value = QStringLiteral("s3cr3t-id");
        controller->setCookie(record, into(cookieAnswer));
        // Half of the 200 ms limit: the cookie must not be failed early. The next wait allows up
        // to 2 seconds but ends as soon as the answer is there, which leaves a slow machine room.
        QTest::qWait(100);
        QVERIFY(!cookieAnswer.done);
        QTRY_VERIFY_WITH_TIMEOUT(cookieAnswer.done, 2000);
        QVERIFY(cookieAnswer.failure);
        // The limit of 200 ms is worded as 0.2 seconds. Comparing the whole text also shows that
        // the cookie's value is not repeated in it.
        QCOMPARE(cookieAnswer.failure->description,
                 QStringLiteral("The browser did not store the session cookie: it gave no confirmation "
                                "within 0.2 seconds."));
        // The failure has already been given, so a second answer now would trip the check in
        // into().
        backend_.last->heldCookie(std::nullopt);
        settle();
        controller->release({});
    }

    void aCookieConfirmedInTimeIsNotFailedLater() {
        auto controller = make(std::chrono::milliseconds(200));
        Answer init, cookieAnswer;
        controller->initialize(into(init));
        settle();
        controller->setCookie(cookie(), into(cookieAnswer));
        settle();
        backend_.last->heldCookie(std::nullopt);
        // Twice the limit, so a timer left running after the confirmation would have fired by now
        // and answered a second time.
        QTest::qWait(400);
        QVERIFY(cookieAnswer.done && !cookieAnswer.failure);
        controller->release({});
    }

    void aFailedCreationIsReportedWithItsReason() {
        auto controller = make();
        // Set after make(), which clears it. The backend's text must reach the caller unchanged.
        backend_.failCreation = true;
        Answer init;
        controller->initialize(into(init));
        settle();
        QVERIFY(init.done && init.failure);
        QCOMPARE(init.failure->description, QStringLiteral("cannot create"));
    }

    // An instance made ahead of need goes to exactly one controller, or is
    // destroyed; whoever does not get it makes its own.
    void aSpareInstanceIsHandedToOneControllerOrDiscarded_data() {
        // Without a discard the first controller gets the spare unless making it failed; with a
        // discard, at whichever stage, it makes its own.
        QTest::addColumn<bool>("spareFails");
        QTest::addColumn<bool>("spareHeld");
        QTest::addColumn<int>("discard");
        QTest::addColumn<bool>("firstGetsSpare");
        const auto never = static_cast<int>(Discard::Never);
        const auto before = static_cast<int>(Discard::BeforeInitialise);
        const auto waiting = static_cast<int>(Discard::WhileInitialiseWaits);
        QTest::newRow("made before initialise") << false << false << never << true;
        QTest::newRow("still being made: waited for") << false << true << never << true;
        QTest::newRow("failed: made afresh") << true << false << never << false;
        QTest::newRow("discarded once made") << false << false << before << false;
        QTest::newRow("discarded while being made") << false << true << before << false;
        QTest::newRow("discarded while a controller waits") << false << true << waiting << false;
    }
    void aSpareInstanceIsHandedToOneControllerOrDiscarded() {
        QFETCH(bool, spareFails);
        QFETCH(bool, spareHeld);
        QFETCH(int, discard);
        QFETCH(bool, firstGetsSpare);
        auto first = make();
        auto second = make();
        auto spare = std::make_shared<SpareInstance>(
            [this] {
                return BackendLookup{&backend_, false, {}};
            },
            &engine_, nullptr);
        first->takeSpareFrom(spare);
        second->takeSpareFrom(spare);

        // The backend reads both flags when createInstance runs, so prepare() must get there
        // inside the call. They are put back right after it, and the controllers' own creations
        // then neither fail nor wait.
        backend_.failCreation = spareFails;
        backend_.holdCreation = spareHeld;
        spare->prepare();
        // The spare's serial, 1 when it was made or is held back. A failed creation leaves `last`
        // null and gives 0, which matches no instance because serials start from 1.
        const int made = backend_.last ? backend_.last->serial : 0;
        backend_.failCreation = false;
        backend_.holdCreation = false;
        settle();
        if (!spareFails) {
            // One is made or being made: preparing again makes no second.
            spare->prepare();
            QCOMPARE(backend_.created, 1);
        }
        if (discard == static_cast<int>(Discard::BeforeInitialise)) {
            spare->discard();
        }

        Answer firstInit;
        first->initialize(into(firstInit));
        settle();
        if (discard == static_cast<int>(Discard::WhileInitialiseWaits)) {
            // The controller is waiting for the held spare; the discard has to end that wait so
            // that it makes its own.
            QVERIFY(!firstInit.done);
            spare->discard();
            settle();
        }
        // In two of the rows the held creation finishes after the discard; the instance then
        // arrives with nobody to take it.
        if (spareHeld) {
            backend_.releaseHeld();
            settle();
        }
        QVERIFY(firstInit.done);
        QVERIFY(!firstInit.failure);
        // A failed spare counts as well: 1 failed and 1 made afresh give 2.
        QCOMPARE(backend_.created, firstGetsSpare ? 1 : 2);
        // `last` is set at creation and not on delivery, so releasing the held spare does not
        // change it. When the spare is discarded while being made, `made` is 1 and `last` is the
        // controller's own instance, serial 2.
        QCOMPARE(backend_.last->serial == made, firstGetsSpare);
        // A spare nobody took is destroyed, made before or after its discard.
        QCOMPARE(backend_.destroyed, discard == static_cast<int>(Discard::Never) ? 0 : 1);

        // The second controller was offered the same spare, but by now it is taken or gone, so it
        // adds a creation of its own: 1 becomes 2, or 2 becomes 3.
        Answer secondInit;
        second->initialize(into(secondInit));
        settle();
        QVERIFY(secondInit.done && !secondInit.failure);
        QCOMPARE(backend_.created, firstGetsSpare ? 2 : 3);
        QVERIFY(backend_.last->serial != made);
    }

    // The service's one certificate rule holds in whatever instance a
    // controller ends up with: the spare made before or after the rule was
    // given, or one of its own.
    void everyInstanceOfTheServiceAppliesItsCertificateRule_data() {
        QTest::addColumn<bool>("spare");
        QTest::addColumn<bool>("ruleBeforeSpare");
        QTest::newRow("the spare, made after the rule was given") << true << true;
        QTest::newRow("the spare, made before the rule was given") << true << false;
        QTest::newRow("an instance of its own") << false << true;
    }
    void everyInstanceOfTheServiceAppliesItsCertificateRule() {
        QFETCH(bool, spare);
        QFETCH(bool, ruleBeforeSpare);
        make();
        BrowserService service(
            [this] {
                return BackendLookup{&backend_, false, {}};
            },
            &engine_, [] { return std::optional<QString>(); });
        // Accepts one host, so the checks below can tell this rule from one that accepts
        // everything or refuses everything.
        const CertificateRule rule = [](const PageCertificate& certificate) {
            return CertificateDecision{
                certificate.host == "centre.example" && certificate.derChain.size() == 1,
                "the centre's rule"};
        };
        if (ruleBeforeSpare) {
            service.setCertificateRule(rule);
        }
        if (spare) {
            service.prepareInstance();
            settle();
        }
        if (!ruleBeforeSpare) {
            service.setCertificateRule(rule);
        }
        auto controller = service.createController();
        Answer init;
        controller->initialize(into(init));
        settle();
        QVERIFY(init.done && !init.failure);
        QCOMPARE(backend_.created, 1);
        QVERIFY(backend_.lastRule);
        // In the row where the spare came first, this callable reached the backend before the rule
        // was given, and no second instance was made. It must therefore consult the service's
        // present rule when called, not a copy taken at creation.
        const CertificateDecision accepted = backend_.lastRule(pageCertificate("centre.example"));
        QVERIFY(accepted.accept);
        QCOMPARE(accepted.reason, QStringLiteral("the centre's rule"));
        QVERIFY(!backend_.lastRule(pageCertificate("elsewhere.example")).accept);
        controller->release({});
        settle();
    }

    // Until the application gives a rule, certificates the browser refused
    // stay refused.
    void withoutARuleTheServiceRefuses() {
        make();
        BrowserService service(
            [this] {
                return BackendLookup{&backend_, false, {}};
            },
            &engine_, [] { return std::optional<QString>(); });
        auto controller = service.createController();
        Answer init;
        controller->initialize(into(init));
        settle();
        QVERIFY(init.done && !init.failure);
        // The instance is given a callable even when no rule is set, and that callable answers
        // with a refusal.
        QVERIFY(backend_.lastRule);
        QVERIFY(!backend_.lastRule(pageCertificate("centre.example")).accept);
        controller->release({});
        settle();
    }

    // The pages' proxy reaches the engine part before its first instance,
    // whether it was given before the part was first looked for or after.
    void thePagesProxyReachesTheEnginePartBeforeItsFirstInstance_data() {
        QTest::addColumn<bool>("givenFirst");
        QTest::newRow("given before the engine part is looked for") << true;
        QTest::newRow("given once the engine part is found") << false;
    }
    void thePagesProxyReachesTheEnginePartBeforeItsFirstInstance() {
        QFETCH(bool, givenFirst);
        make();
        BrowserService service(
            [this] {
                return BackendLookup{&backend_, false, {}};
            },
            &engine_, [] { return std::optional<QString>(); });
        PageProxy proxy;
        proxy.type = PageProxy::Type::Http;
        proxy.host = QStringLiteral("proxy.centre.example");
        proxy.port = 3128;
        if (givenFirst) {
            service.setPageProxy(proxy);
        }
        bool versionAnswered = false;
        // Asking for the version makes the service look for the engine part without making an
        // instance, so the second row can still give the proxy in time.
        service.queryRuntimeVersion(
            [&versionAnswered](const Outcome<std::optional<QString>>&) { versionAnswered = true; });
        settle();
        QVERIFY(versionAnswered);
        if (!givenFirst) {
            service.setPageProxy(proxy);
        }
        auto controller = service.createController();
        Answer init;
        controller->initialize(into(init));
        settle();
        QVERIFY(init.done && !init.failure);
        QVERIFY(backend_.proxy.has_value());
        QCOMPARE(backend_.proxy->host, proxy.host);
        QCOMPARE(backend_.proxy->port, proxy.port);
        controller->release({});
        settle();
    }
};

// Queued calls go to qApp and the page items are Qt Quick items, so the application object is made
// before the test object and outlives it. The exit code is 0 when no test failed.
int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    ControllerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "controller_test.moc"
