/*
 * Drives the state behind a login screen through address discovery, without a window, and checks
 * what it shows while the listing command runs and after it ends. ControlledRunner takes the place
 * of the process runner: it records the command, waits at a gate, then returns or throws as the
 * test has chosen. Such a test sets the ending first, creates the state, which starts the command,
 * and then opens the gate. One test destroys the state before opening the gate, and another uses
 * the real runner with no program to start.
 */
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorosignal.h>

#include "discovery/adapter_listing.h"
#include "discovery/adapter_listing_command.h"
#include "discovery/system_process_runner.h"
#include "login/login_screen_state.h"

namespace orvanta::app {

// Opened by the test when the stand-in command should end.
class Gate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

namespace {

// A listing command that ends only when the test says so, with an outcome or
// an error chosen by the test.
class ControlledRunner final : public ProcessRunner {
public:
    enum class Ending { Outcome, StartFailure, OtherFailure };

    // Runs at once as far as the co_await; the rest follows when the gate emits opened. The ending
    // and outcome are read only then, from members, so the runner must outlive the wait.
    QCoro::Task<ProcessOutcome> run(ProcessCommand command) override {
        commands.push_back(command);
        co_await qCoro(&gate, &Gate::opened);
        // Counted before the switch, so that runs ending in an exception count as well.
        ++ended;
        switch (ending) {
            case Ending::StartFailure:
                throw ProcessStartError("no such program");
            case Ending::OtherFailure:
                throw std::runtime_error("unknown character encoding");
            case Ending::Outcome:
                break;
        }
        co_return outcome;
    }

    Gate gate;
    Ending ending = Ending::Outcome;
    ProcessOutcome outcome;
    QList<ProcessCommand> commands;
    int ended = 0;
};

// Makes a login screen's state the way QML does: by an engine that holds the
// given services, begun and then completed, which starts discovery.
std::unique_ptr<LoginScreenState> createState(QQmlEngine& engine, ProcessRunner* runner) {
    LoginScreenServices services;
    services.processRunner = runner;
    LoginServicesProvider::provide(engine, new LoginServicesProvider(services, &engine));
    auto state = std::make_unique<LoginScreenState>();
    // The object is not made from QML, so its link to the engine that holds the services is set by
    // hand. This has to come before componentComplete, which starts discovery.
    QQmlEngine::setContextForObject(state.get(), engine.rootContext());
    state->classBegin();
    state->componentComplete();
    return state;
}

const QString kListing = QStringLiteral(
    "\"Connection Name\",\"Network Adapter\",\"Physical Address\",\"Transport Name\"\r\n"
    "\"Ethernet\",\"virtio_net\",\"02-FC-00-00-00-01\",\"eth0\"\r\n");

}  // namespace

class LoginScreenDiscoveryTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, so the recorded commands and the ended
    // count start afresh.
    void init() { runner_ = std::make_unique<ControlledRunner>(); }

    void writesTheOutcomeOnceWhenTheCommandEnds_data() {
        QTest::addColumn<int>("ending");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expected");
        using Ending = ControlledRunner::Ending;
        QTest::newRow("address") << int(Ending::Outcome) << 0 << QStringLiteral("02-FC-00-00-00-01");
        QTest::newRow("non-zero exit") << int(Ending::Outcome) << 1 << kMacNotFound.toString();
        QTest::newRow("command cannot start") << int(Ending::StartFailure) << 0 << kMacError.toString();
        QTest::newRow("output cannot be decoded") << int(Ending::OtherFailure) << 0 << kMacError.toString();
    }

    void writesTheOutcomeOnceWhenTheCommandEnds() {
        QFETCH(int, ending);
        QFETCH(int, exitCode);
        QFETCH(QString, expected);
        runner_->ending = static_cast<ControlledRunner::Ending>(ending);
        // All rows get the same listing with a usable address, so in the non-zero exit row only
        // the exit code can lead to the not-found text.
        runner_->outcome = {exitCode, kListing};

        QQmlEngine engine;
        const auto state = createState(engine, runner_.get());
        // Attached after discovery has begun, so the counts below cover only what follows: one
        // address change and one loading change.
        QSignalSpy addressChanges(state.get(), &LoginScreenState::macAddressChanged);
        QSignalSpy loadingChanges(state.get(), &LoginScreenState::macLoadingChanged);
        QCOMPARE(state->macAddress(), QStringLiteral("Fetching MAC Address..."));
        QVERIFY(state->macLoading());
        // Already recorded although the event loop has not turned since the state was created, so
        // the request is made during completion.
        QCOMPARE(runner_->commands.size(), 1);
        QCOMPARE(runner_->commands.first().program, adapterListingCommand().program);
        QCOMPARE(runner_->commands.first().arguments, adapterListingCommand().arguments);

        emit runner_->gate.opened();
        // Polls with the event loop turning, since the waiting coroutines may resume after the
        // emit has returned. The address is read only once loading has ended.
        QTRY_COMPARE(state->macLoading(), false);
        QCOMPARE(state->macAddress(), expected);
        QCOMPARE(addressChanges.count(), 1);
        QCOMPARE(loadingChanges.count(), 1);
    }

    // The screen is replaced while the command still runs: the routine must
    // end without touching the state that has gone (ASan would see it).
    void screenClosedBeforeTheCommandEnds_data() {
        QTest::addColumn<int>("ending");
        using Ending = ControlledRunner::Ending;
        QTest::newRow("address") << int(Ending::Outcome);
        QTest::newRow("command cannot start") << int(Ending::StartFailure);
    }

    void screenClosedBeforeTheCommandEnds() {
        QFETCH(int, ending);
        runner_->ending = static_cast<ControlledRunner::Ending>(ending);
        runner_->outcome = {0, kListing};

        QQmlEngine engine;
        auto state = createState(engine, runner_.get());
        // Confirms that the reset destroyed the state while the command was still waiting at the
        // gate.
        QPointer<LoginScreenState> watch(state.get());
        state.reset();
        QVERIFY(watch.isNull());

        emit runner_->gate.opened();
        QTRY_COMPARE(runner_->ended, 1);
        // The ended count shows only that the runner resumed. These 50 ms let the routine awaiting
        // it run on, where a use of the destroyed state would show.
        QTest::qWait(50);
    }

    // With the real runner, a listing program missing from the application's
    // folder ends as "MAC Error" in the panel.
    void missingListingProgramShowsMacError() {
        // A program at that path could give some other result, so the case is skipped, not failed.
        if (QFileInfo::exists(adapterListingCommand().program)) {
            QSKIP("a getmac program sits beside the test");
        }
        // Declared before the state, so it is destroyed after it.
        SystemProcessRunner systemRunner;
        QQmlEngine engine;
        const auto state = createState(engine, &systemRunner);
        // Allows more than the five-second default, as a real attempt to start a process is
        // involved.
        QTRY_COMPARE_WITH_TIMEOUT(state->macLoading(), false, 15'000);
        QCOMPARE(state->macAddress(), kMacError.toString());
    }

private:
    std::unique_ptr<ControlledRunner> runner_;
};

}  // namespace orvanta::app

// Sets up a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT classes are declared in this source file itself.
QTEST_GUILESS_MAIN(orvanta::app::LoginScreenDiscoveryTest)
#include "login_screen_discovery_test.moc"
