/*
 * Runs real programs, chiefly short shell scripts, through SystemProcessRunner and checks the exit
 * code, the decoded output or the start error that comes back. The helper runToEnd starts the
 * coroutine runInto, which records in a shared RunResult how the run ended, and turns the event
 * loop until the finished flag is set or a minute has passed. Some tests change environment
 * variables or the working directory for the length of a run and put them back. That state belongs
 * to the whole process, so these tests must not run side by side in it.
 */
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>

#include "discovery/adapter_listing.h"
#include "discovery/system_process_runner.h"

namespace orvanta::app {
namespace {

// At most one of outcome, startError and otherError is set; finished separates a run that ended
// from one that timed out.
struct RunResult {
    bool finished = false;
    std::optional<ProcessOutcome> outcome;
    std::optional<QString> startError;
    bool otherError = false;
};

// The shared pointer is taken by value, so the coroutine keeps the result alive even if the caller
// has stopped waiting. The runner is only a reference and is not touched again after the call to
// run, so it may go before the run ends.
QCoro::Task<> runInto(ProcessRunner& runner, ProcessCommand command, std::shared_ptr<RunResult> result) {
    try {
        result->outcome = co_await runner.run(std::move(command));
    } catch (const ProcessStartError& error) {
        result->startError = QString::fromStdString(error.what());
    } catch (...) {
        // Takes every other exception so that finished is still set below; without this such a
        // failure would look like a run that never ended.
        result->otherError = true;
    }
    result->finished = true;
}

// Runs a command to its end with the event loop turning, as on the UI thread.
std::shared_ptr<RunResult> runToEnd(ProcessCommand command) {
    SystemProcessRunner runner;
    auto result = std::make_shared<RunResult>();
    // The returned task is dropped: a QCoro task starts at once and goes on without its handle,
    // and the result comes back through the shared pointer.
    runInto(runner, std::move(command), result);
    // A run that never ends shows up as an unfinished result.
    static_cast<void>(QTest::qWaitFor([&] { return result->finished; }, 60'000));
    return result;
}

// The script is a single argument after -c, so quotes and redirections in it are parsed by the
// shell alone.
ProcessCommand shell(const QString& script) {
    return {QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}};
}

// Sets one environment variable for a scope and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value) : name_(name) {
        // Presence is tested apart from the value, because a variable set to nothing must not end
        // up unset.
        if (qEnvironmentVariableIsSet(name)) {
            previous_ = qgetenv(name);
        }
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (previous_) {
            qputenv(name_, *previous_);
        } else {
            qunsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the callers here pass string
    // literals.
    const char* name_;
    std::optional<QByteArray> previous_;
};

}  // namespace

class SystemProcessRunnerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Locales made for the test, so that a non-UTF-8 one exists whatever
        // the machine has installed.
        QVERIFY(localeDir_.isValid());
        const QString localedef = QStandardPaths::findExecutable(QStringLiteral("localedef"));
        // Without the tool latin9Available_ stays false and the Latin-9 row is skipped.
        if (localedef.isEmpty()) {
            return;
        }
        QProcess make;
        make.start(localedef,
                   {QStringLiteral("-i"), QStringLiteral("en_US"), QStringLiteral("-f"),
                    QStringLiteral("ISO-8859-15"), localeDir_.filePath(QStringLiteral("en_US.ISO-8859-15"))});
        // Looks for the written LC_CTYPE file, not at the exit code, so a localedef that ends with
        // a complaint but still writes the locale counts as success.
        latin9Available_ =
            make.waitForFinished(15'000) &&
            QFileInfo::exists(localeDir_.filePath(QStringLiteral("en_US.ISO-8859-15/LC_CTYPE")));
    }

    void passesExitCodeAndOutputThrough_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("standardOutput");

        // The doubled backslashes reach the shell as \r and \n, and its printf makes the control
        // characters. The expected text keeps both, so line ends must not be translated.
        QTest::newRow("success with CR LF output")
            << "printf 'title\\r\\nline\\r\\n'" << 0 << "title\r\nline\r\n";
        QTest::newRow("failure code with output") << "printf partial; exit 3" << 3 << "partial";
        QTest::newRow("highest exit code") << "exit 255" << 255 << "";
        QTest::newRow("no output") << "true" << 0 << "";
        QTest::newRow("standard error not in the output")
            << "printf out; printf '\"Ethernet\",\"x\",\"AA\"' >&2" << 0 << "out";
        // The child would wait for input for ever if its input were left open.
        QTest::newRow("input closed at once") << "cat; printf done" << 0 << "done";
        // Standard error reaches its end about 0.2 s before the output arrives, so that must not
        // be taken for the end of the run.
        QTest::newRow("output after standard error is closed")
            << "exec 2>&-; sleep 0.2; printf late" << 0 << "late";
    }

    void passesExitCodeAndOutputThrough() {
        QFETCH(QString, script);
        QFETCH(int, exitCode);
        QFETCH(QString, standardOutput);

        const auto result = runToEnd(shell(script));
        QVERIFY(result->finished);
        QVERIFY(result->outcome);
        QCOMPARE(result->outcome->exitCode, exitCode);
        QCOMPARE(result->outcome->standardOutput, standardOutput);
    }

    void reportsAKilledChildAsFailed() {
        // $$ is the shell's own process id, so it dies by a signal after writing its output. The
        // test asks only for some non-zero code, which is enough for interpretAdapterListing to
        // ignore that output.
        const auto result = runToEnd(shell(QStringLiteral("printf '\"x\"\\n'; kill -KILL $$")));
        QVERIFY(result->outcome);
        QVERIFY(result->outcome->exitCode != 0);
    }

    void reportsAProgramThatCannotStart_data() {
        QTest::addColumn<QString>("program");
        QTest::newRow("missing") << QStringLiteral("/nonexistent/orvanta/getmac");
        QTest::newRow("directory") << QStringLiteral("/");
        QTest::newRow("not executable") << QStringLiteral("not-executable");
    }

    void reportsAProgramThatCannotStart() {
        QFETCH(QString, program);
        QTemporaryDir dir;
        // A marker, not a path: the temporary directory exists only inside this function, so the
        // data row cannot name the file. It is replaced by a script that can be read and written
        // but not executed.
        if (program == QStringLiteral("not-executable")) {
            program = dir.filePath(program);
            QFile file(program);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\nprintf x\n");
            file.close();
            QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        }

        const auto result = runToEnd({program, {QStringLiteral("/v")}});
        QVERIFY(result->finished);
        QVERIFY(!result->outcome);
        QVERIFY(result->startError);
        QVERIFY2(!result->startError->isEmpty(), "the error carries a description");
    }

    void decodesTheLocaleEncoding_data() {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("standardOutput");

        // The shell's printf takes octal: 351 is 0xE9 and 244 is 0xA4, which are é and € in
        // Latin-9. The UTF-8 row writes the same text as two and three bytes.
        QTest::newRow("Latin-9 locale")
            << QByteArray("en_US.ISO-8859-15") << "printf 'R\\351seau \\244'" << QStringLiteral(u"Réseau €");
        QTest::newRow("UTF-8 locale") << QByteArray("C.UTF-8") << "printf 'R\\303\\251seau \\342\\202\\254'"
                                      << QStringLiteral(u"Réseau €");
        // 0xE9 lies outside ASCII, so it must become U+FFFD and not be read as Latin-1.
        QTest::newRow("C locale guesses nothing")
            << QByteArray("C") << "printf 'R\\351seau'" << QStringLiteral(u"R\uFFFDseau");
    }

    void decodesTheLocaleEncoding() {
        QFETCH(QByteArray, locale);
        QFETCH(QString, script);
        QFETCH(QString, standardOutput);
        if (locale.contains("ISO-8859-15") && !latin9Available_) {
            QSKIP("localedef could not build a Latin-9 locale here");
        }

        // Only the locale built here needs LOCPATH; the others are installed.
        std::optional<ScopedEnv> localePath;
        if (locale.contains("ISO-8859-15")) {
            localePath.emplace("LOCPATH", QFile::encodeName(localeDir_.path()));
        }
        ScopedEnv lcAll("LC_ALL", locale);
        const auto result = runToEnd(shell(script));
        QVERIFY(result->outcome);
        QCOMPARE(result->outcome->standardOutput, standardOutput);
    }

    void readsLargeOutputWhole() {
        // Ten megabytes of listing lines, with standard error written at the
        // same time: neither pipe may stall the other, and the last line must
        // come through.
        const QString script = QStringLiteral(
            "printf 'title\\r\\n'; "
            "(yes noise | head -n 200000 >&2) & "
            "yes '\"Local Area Connection\",\"x\",\"00-11-22-33-44-55\",\"t\"' | head -n 200000; "
            "wait; "
            "printf '\"Ethernet\",\"x\",\"AA-BB-CC-DD-EE-FF\",\"t\"\\r\\n'");
        const auto result = runToEnd(shell(script));
        QVERIFY(result->outcome);
        QCOMPARE(result->outcome->exitCode, 0);
        // One title line, 200,000 repeated lines and the final line make 200,002 line feeds.
        QCOMPARE(result->outcome->standardOutput.count(u'\n'), 200'002);
        // The repeated name does not match, so this address can only come from the last line.
        QCOMPARE(interpretAdapterListing(result->outcome->standardOutput, 0),
                 QStringLiteral("AA-BB-CC-DD-EE-FF"));
        QVERIFY(!result->outcome->standardOutput.contains(QStringLiteral("noise")));
    }

    void givesTheChildOurEnvironmentUnchanged() {
        ScopedEnv marker("ORVANTA_RUNNER_TEST_MARKER", "present");
        // With -0 each variable ends in a null, not a line feed, so values that contain line feeds
        // still split correctly.
        const auto result = runToEnd({QStringLiteral("/usr/bin/env"), {QStringLiteral("-0")}});
        QVERIFY(result->outcome);
        QStringList childEnvironment = result->outcome->standardOutput.split(QChar(0), Qt::SkipEmptyParts);
        QStringList ourEnvironment = QProcessEnvironment::systemEnvironment().toStringList();
        // Neither side promises an order, so both lists are sorted before they are compared.
        childEnvironment.sort();
        ourEnvironment.sort();
        QCOMPARE(childEnvironment, ourEnvironment);
    }

    void runsInOurWorkingDirectory() {
        QTemporaryDir dir;
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        const auto result = runToEnd(shell(QStringLiteral("pwd -P")));
        // Put back before the checks, because a failing QVERIFY returns at once and would leave
        // later tests in a directory that is being removed.
        QDir::setCurrent(previous);
        QVERIFY(result->outcome);
        // pwd -P resolves symbolic links, so the expected path must be canonical too, for instance
        // where the temporary folder is reached through a link.
        QCOMPARE(result->outcome->standardOutput.trimmed(), QDir(dir.path()).canonicalPath());
    }

    void finishesAfterTheRunnerHasGone() {
        auto runner = std::make_unique<SystemProcessRunner>();
        auto result = std::make_shared<RunResult>();
        runInto(*runner, shell(QStringLiteral("sleep 0.2; printf ok")), result);
        // The script sleeps for 0.2 s first, so the runner normally goes while the child is still
        // running; the run must not depend on the runner's own members.
        runner.reset();
        QVERIFY(QTest::qWaitFor([&] { return result->finished; }, 15'000));
        QVERIFY(result->outcome);
        QCOMPARE(result->outcome->standardOutput, QStringLiteral("ok"));
    }

private:
    QTemporaryDir localeDir_;
    bool latin9Available_ = false;
};

}  // namespace orvanta::app

QTEST_GUILESS_MAIN(orvanta::app::SystemProcessRunnerTest)
#include "system_process_runner_test.moc"
