// The Linux host program `orvanta`, run as a user runs it: from a copy of the
// built runnable tree, started from another working directory, with the
// application library replaced by a probe that reports what it was given.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

namespace {

// The three paths come from macros set at compile time, so the test program works only with the
// build whose paths were compiled in.
const QString kRuntimeFolder = QStringLiteral(ORVANTA_TEST_RUNTIME_DIR);
const QString kProbeApp = QStringLiteral(ORVANTA_TEST_PROBE_APP);
const QString kNoEntryApp = QStringLiteral(ORVANTA_TEST_NO_ENTRY_APP);
// Compared with the whole of standard error, newline included, so even one extra warning on that
// stream fails the comparison.
const QByteArray kFailureLine = "Failed to create view controller.\n";

// Stops at the first file that can't be copied and leaves the partial copy behind. Paths are
// rebuilt relative to the source root: from "/a/bin", the file "/a/bin/data/app.so" lands in
// "<to>/data/app.so".
bool copyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        const QFileInfo info(source);
        // Folders must be made before their files, because QFile::copy creates no parent folders.
        // A failed mkpath isn't checked here; it shows when a file inside that folder can't be
        // copied.
        if (info.isDir()) {
            QDir().mkpath(target);
        } else if (!QFile::copy(source, target)) {
            return false;
        }
    }
    return true;
}

// The defaults describe a program that never started. A crash also gives exit code -1, but with
// finished set to true.
struct Run {
    int exitCode = -1;
    bool finished = false;
    QByteArray standardOutput;
    QByteArray standardError;

    // Collects the values of the lines "key value", in output order. The space after the key
    // matters: "HOST_WINDOW" must not match a "HOST_WINDOW_ID" line. A line that ends right after
    // that space counts as an empty value, which is how empty arguments are seen.
    QList<QByteArray> reported(const QByteArray& key) const {
        QList<QByteArray> values;
        for (const QByteArray& line : standardOutput.split('\n')) {
            if (line.startsWith(key + ' ')) {
                values.append(line.mid(key.size() + 1));
            }
        }
        return values;
    }
};

// A copy of the runnable tree in which the test may break or replace things.
class RuntimeCopy {
public:
    RuntimeCopy() {
        // The checks run left to right, so nothing is copied unless all three temporary folders
        // exist. A constructor can't report failure to QVERIFY, so each test asks ok() first.
        ok_ = folder_.isValid() && elsewhere_.isValid() && runtimeState_.isValid() &&
              copyTree(kRuntimeFolder, root()) && QFileInfo::exists(program());
        // The XDG rules want the runtime directory open to its owner only. Qt can warn about other
        // permissions on standard error, where the failure tests accept nothing but kFailureLine.
        QFile::setPermissions(runtimeState_.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    bool ok() const { return ok_; }
    QString root() const { return folder_.path() + QStringLiteral("/bin"); }
    QString program() const { return root() + QStringLiteral("/orvanta"); }
    QString appLibrary() const { return root() + QStringLiteral("/data/app.so"); }

    // With an empty path the library is only removed, and that counts as success. The removal has
    // to come first, because QFile::copy refuses to overwrite an existing file.
    bool replaceAppLibrary(const QString& with) {
        QFile::remove(appLibrary());
        return with.isEmpty() || QFile::copy(with, appLibrary());
    }

    QString runtimeState() const { return runtimeState_.path(); }

    // Set up to start as a user starts it; the caller starts and ends it.
    std::unique_ptr<QProcess> prepare(const QStringList& arguments, const QString& platform,
                                      const QString& probeMode = {}) const {
        auto process = std::make_unique<QProcess>();
        process->setProgram(program());
        process->setArguments(arguments);
        // Relative paths must not be resolved against the working directory.
        process->setWorkingDirectory(elsewhere_.path());
        // Starting from the tester's own environment keeps DISPLAY and the like; the lines below
        // override or drop what could change the outcome.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        // Starts from the same copy share this directory and starts from different copies don't,
        // so an orvanta already running on the desktop doesn't share it with the tests.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeState_.path());
        environment.remove(QStringLiteral("QT_QUICK_CONTROLS_MATERIAL_THEME"));
        environment.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
        environment.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
        // Removed rather than left alone, so that a mode set in the tester's shell can't leak into
        // a run that asked for none.
        if (probeMode.isEmpty()) {
            environment.remove(QStringLiteral("ORVANTA_PROBE_MODE"));
        } else {
            environment.insert(QStringLiteral("ORVANTA_PROBE_MODE"), probeMode);
        }
        process->setProcessEnvironment(environment);
        return process;
    }

    // Starts the program and blocks until it ends, for at most about 27 seconds: 5 to start, 20 to
    // finish and 2 after a kill. Callers must check finished before they trust the other fields.
    Run run(const QStringList& arguments, const QString& platform, const QString& probeMode = {}) const {
        const std::unique_ptr<QProcess> started = prepare(arguments, platform, probeMode);
        QProcess& process = *started;
        process.start();
        Run run;
        if (!process.waitForStarted(5000)) {
            return run;
        }
        run.finished = process.waitForFinished(20000);
        if (!run.finished) {
            // The second wait lets the killed process be collected, so that the output it wrote
            // before hanging can still be read for describe().
            process.kill();
            process.waitForFinished(2000);
        }
        // exitCode() means nothing after a crash or a kill, so both become -1, which no test
        // expects.
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.standardOutput = process.readAllStandardOutput();
        run.standardError = process.readAllStandardError();
        return run;
    }

private:
    // The folders are deleted with this object. Tests therefore declare the RuntimeCopy before any
    // process started from it, so that the process is destroyed first.
    QTemporaryDir folder_;
    QTemporaryDir elsewhere_;
    QTemporaryDir runtimeState_;
    bool ok_ = false;
};

// Reads a running process's standard output until a line starting with key
// shows; returns the rest of that line, or nothing when the time is up.
std::optional<QByteArray> waitForReport(QProcess& process, QByteArray& seen, const QByteArray& key,
                                        int milliseconds = 30000) {
    QDeadlineTimer deadline(milliseconds);
    while (true) {
        // What was seen is searched before more is read, so a line that arrived during an earlier
        // call with the same buffer is still found. This order also gives the last chunk of an
        // ended process one more look.
        for (const QByteArray& line : seen.split('\n')) {
            if (line.startsWith(key + ' ')) {
                return line.mid(key.size() + 1);
            }
        }
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning) {
            return std::nullopt;
        }
        // Short waits, so that the deadline and the process's end are noticed within about 100 ms
        // even when nothing is printed.
        process.waitForReadyRead(100);
        seen += process.readAllStandardOutput();
    }
}

// A client left running by a test ends with the test.
struct Ending {
    // Borrowed. The owner must be declared before the Ending, so that the pointer is still valid
    // when the destructor runs.
    QProcess* process;
    ~Ending() {
        // A failing QVERIFY returns from the test function at once, so only a destructor is sure
        // to run on each way out.
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
};

// The two outputs go into one arg() call, which fills both places in a single pass. With chained
// calls, a "%3" printed by the program would itself be replaced.
QString describe(const Run& run) {
    return QStringLiteral("exit %1\n--- stdout\n%2--- stderr\n%3")
        .arg(run.exitCode)
        .arg(QString::fromUtf8(run.standardOutput), QString::fromUtf8(run.standardError));
}

}  // namespace

// Qt Test runs the slots in order of declaration, initTestCase first, and calls a slot once per
// row of its _data partner. Each test makes its own RuntimeCopy, so a tree broken by one can't
// affect the next. The three window tests need an X server; the others use the offscreen platform.
class HostTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void failsWithoutUsableApplication_data();
    void failsWithoutUsableApplication();
    void argumentsReachApplicationAsUtf8_data();
    void argumentsReachApplicationAsUtf8();
    void windowShowsFromItsFirstFrame();
    void windowCarriesApplicationIcon();
    void secondStartRaisesFirstWindow();
};

void HostTest::initTestCase() {
    QVERIFY2(QFileInfo::exists(kRuntimeFolder + QStringLiteral("/orvanta")), qPrintable(kRuntimeFolder));
    QVERIFY(QFileInfo::exists(kProbeApp));
    QVERIFY(QFileInfo::exists(kNoEntryApp));
}

void HostTest::failsWithoutUsableApplication_data() {
    QTest::addColumn<QString>("replacement");  // empty: app.so removed
    QTest::addColumn<QByteArray>("contents");  // written instead, when not empty
    QTest::addColumn<QString>("probeMode");

    QTest::newRow("app.so missing") << QString() << QByteArray() << QString();
    // The literal is split after \x7f because E is a hex digit and would otherwise be read as part
    // of the escape.
    QTest::newRow("app.so not a library") << QString()
                                          << QByteArray(
                                                 "\x7f"
                                                 "ELF garbage, cut short")
                                          << QString();
    // The file holds a single zero byte. The explicit length is needed: without it the array would
    // be empty, the write would be skipped, and this row would repeat "app.so missing".
    QTest::newRow("app.so empty") << QString() << QByteArray("\0", 1) << QString();
    QTest::newRow("no entry routine") << kNoEntryApp << QByteArray() << QString();
    QTest::newRow("entry makes no root") << kProbeApp << QByteArray() << QStringLiteral("no-root");
}

void HostTest::failsWithoutUsableApplication() {
    QFETCH(QString, replacement);
    QFETCH(QByteArray, contents);
    QFETCH(QString, probeMode);

    RuntimeCopy tree;
    QVERIFY(tree.ok());
    QVERIFY(tree.replaceAppLibrary(replacement));
    // The library is already gone here, so opening creates a new file. It is closed, and so
    // flushed, at the end of this block, before the program starts.
    if (!contents.isEmpty()) {
        QFile file(tree.appLibrary());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    const Run run = tree.run({QStringLiteral("extra")}, QStringLiteral("offscreen"), probeMode);
    QVERIFY2(run.finished, qPrintable(describe(run)));
    // Exactly 1 tells an orderly refusal from a crash, which run() reports as -1.
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.standardError, kFailureLine);
    QVERIFY2(run.reported("SHOWN_AT_FIRST_FRAME").isEmpty(), qPrintable(describe(run)));
}

void HostTest::argumentsReachApplicationAsUtf8_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("none") << QStringList();
    QTest::newRow("non-ascii") << QStringList{QStringLiteral("héllo wörld"), QStringLiteral("日本語"),
                                              QStringLiteral("rocket 🚀")};
    QTest::newRow("empty ones kept in place") << QStringList{QString(), QStringLiteral("x"), QString()};
    // If the host let Qt take "-platform nowhere", the start would fail for want of such a
    // platform, or the two arguments would be missing from the report.
    QTest::newRow("toolkit options are the application's too")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("nowhere"), QStringLiteral("--reverse")};
}

void HostTest::argumentsReachApplicationAsUtf8() {
    QFETCH(QStringList, arguments);
    RuntimeCopy tree;
    QVERIFY(tree.ok());
    QVERIFY(tree.replaceAppLibrary(kProbeApp));

    const Run run = tree.run(arguments, QStringLiteral("offscreen"));
    QVERIFY2(run.finished, qPrintable(describe(run)));
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.reported("PROBE_ERROR").isEmpty(), qPrintable(describe(run)));
    // The count is checked on its own because with no arguments the list below is empty, which
    // would also hold if the entry had never run.
    QCOMPARE(run.reported("ENTRY_ARGUMENTS"), QList<QByteArray>{QByteArray::number(arguments.size())});
    QList<QByteArray> expected;
    for (const QString& argument : arguments) {
        // Hex keeps each argument on one line of plain ASCII: "x" is expected as 78, "é" as c3a9,
        // and an empty argument as nothing.
        expected.append(argument.toUtf8().toHex());
    }
    QCOMPARE(run.reported("ENTRY_ARGUMENT"), expected);
}

void HostTest::windowShowsFromItsFirstFrame() {
    // A real display server: mapping a window is what "shown" means there.
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "run under an X server (xvfb-run)");
    RuntimeCopy tree;
    QVERIFY(tree.ok());
    QVERIFY(tree.replaceAppLibrary(kProbeApp));

    const Run run = tree.run({}, QStringLiteral("xcb"));
    QVERIFY2(run.finished, qPrintable(describe(run)));
    QCOMPARE(run.exitCode, 0);
    // The view is the window, titled, placed and sized as the host's would
    // be: the engine draws the whole client area.
    QCOMPARE(run.reported("HOST_WINDOW"), QList<QByteArray>{"orvanta 10 10 1280 720"});
    QCOMPARE(run.reported("VIEW"), QList<QByteArray>{"1280 720 top-level"});
    // Its first frame is drawn into the shown window, where it is seen, not
    // for a window that is not yet on screen.
    QCOMPARE(run.reported("SHOWN_AT_FIRST_FRAME"), QList<QByteArray>{"1"});
    QCOMPARE(run.reported("EXPOSED_AT_FIRST_FRAME"), QList<QByteArray>{"1"});
}

void HostTest::windowCarriesApplicationIcon() {
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "run under an X server (xvfb-run)");
    RuntimeCopy tree;
    QVERIFY(tree.ok());
    QVERIFY(tree.replaceAppLibrary(kProbeApp));
    const std::unique_ptr<QProcess> client =
        tree.prepare({}, QStringLiteral("xcb"), QStringLiteral("stay-open"));
    // Declared after the client and the tree, so the process is ended before either is destroyed.
    Ending ending{client.get()};
    client->start();
    QByteArray seen;
    const std::optional<QByteArray> window = waitForReport(*client, seen, "HOST_WINDOW_ID");
    QVERIFY2(window.has_value(), seen.constData());

    // Task bars read the icon from the window, not from the desktop entry.
    // It is set once the first frame is drawn.
    QByteArray properties;
    // The icon may come later than the window id, so xprop is run afresh every 50 ms or so until
    // the largest expected size shows or ten seconds pass.
    const QDeadlineTimer deadline(10000);
    for (;;) {
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::fromLatin1(*window),
                                              QStringLiteral("_NET_WM_ICON"), QStringLiteral("WM_CLASS")});
        // Also fails when xprop isn't installed, since a process that couldn't start never
        // finishes.
        QVERIFY(xprop.waitForFinished(10000));
        properties = xprop.readAllStandardOutput();
        if (properties.contains("Icon (128 x 128)") || deadline.hasExpired()) {
            break;
        }
        QTest::qWait(50);
    }
    // Both sizes are checked after the loop, so running out of time fails here, with the start of
    // the output as the message.
    QVERIFY2(properties.contains("Icon (32 x 32)") && properties.contains("Icon (128 x 128)"),
             properties.left(200).constData());
    // The desktop entry's StartupWMClass names this class.
    QVERIFY2(properties.contains("WM_CLASS(STRING) = \"orvanta\", \"orvanta\""),
             properties.right(200).constData());
}

void HostTest::secondStartRaisesFirstWindow() {
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "run under an X server (xvfb-run)");
    RuntimeCopy tree;
    QVERIFY(tree.ok());
    QVERIFY(tree.replaceAppLibrary(kProbeApp));
    const std::unique_ptr<QProcess> first =
        tree.prepare({}, QStringLiteral("xcb"), QStringLiteral("stay-open"));
    // The host says it raised its window as a detail of the log, which
    // reaches standard error only when asked for.
    QProcessEnvironment environment = first->processEnvironment();
    // Must be set before start(), as a running process keeps the environment it was given.
    environment.insert(QStringLiteral("ORVANTA_LOG_STDERR"), QStringLiteral("1"));
    first->setProcessEnvironment(environment);
    Ending ending{first.get()};
    first->start();
    QByteArray seen;
    // The second start has to wait until the first one has its window up; otherwise there would be
    // nothing to raise.
    QVERIFY2(waitForReport(*first, seen, "SHOWN_AT_FIRST_FRAME").has_value(), seen.constData());

    QElapsedTimer clock;
    clock.start();
    // The second start gets "stay-open" too. If it loaded the probe instead of handing over, it
    // would remain open and run() would report it as unfinished.
    const Run second = tree.run({}, QStringLiteral("xcb"), QStringLiteral("stay-open"));
    QVERIFY2(second.finished, qPrintable(describe(second)));
    QCOMPARE(second.exitCode, 0);
    // It handed over before loading the application: no window of its own.
    QVERIFY2(second.reported("ENTRY_ARGUMENTS").isEmpty(), qPrintable(describe(second)));
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));

    QByteArray firstErrors;
    QDeadlineTimer deadline(10000);
    // The wait watches standard output, not standard error, so the log line is picked up at the
    // latest when a 100 ms wait runs out.
    while (!firstErrors.contains("raising the window") && !deadline.hasExpired()) {
        first->waitForReadyRead(100);
        firstErrors += first->readAllStandardError();
    }
    QVERIFY2(firstErrors.contains("raising the window"), firstErrors.constData());
    // Handing over must not end the first program.
    QCOMPARE(first->state(), QProcess::Running);
}

// A QCoreApplication is enough, since the windows belong to the child processes and the test
// itself needs no display.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    HostTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "host_test.moc"
