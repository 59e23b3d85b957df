// One client per user and display: the rules that name a display and carry
// a request, and the hand-over between two starts in one user's runtime
// folder, including what a crashed client leaves there.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

#include "single_instance.h"

using orvanta::host::DisplaySessionKey;
using orvanta::host::RaiseRequestLine;
using orvanta::host::ReadRaiseRequestLine;
using orvanta::host::SingleInstance;

// Pairs tables with tests the Qt Test way: a slot ending in _data fills rows, and the slot of the
// same name without the suffix runs once per row and reads it with QFETCH. The first three pairs
// call plain functions on strings; the later tests claim real SingleInstance objects, nearly all
// in a temporary folder, so the user's own runtime folder stays out of it. Both sides of a
// hand-over live in this one thread, so a callback's effect is collected in a captured list and
// awaited with the QTRY macros, which run the event loop while they wait.
class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void sessionKeys_data();
    void sessionKeys();
    void requestLines_data();
    void requestLines();
    void malformedRequestsAreRefused_data();
    void malformedRequestsAreRefused();
    void secondStartHandsOverItsToken();
    void leftoversOfCrashedClientDoNotBlock_data();
    void leftoversOfCrashedClientDoNotBlock();
    void unusableRuntimeFolderStillRuns();
    void socketCannotBeUsedToHarmTheClient();
};

void SingleInstanceTest::sessionKeys_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QByteArray>("x11Display");
    QTest::addColumn<QByteArray>("waylandDisplay");
    QTest::addColumn<QString>("key");

    // The colon becomes an underscore and the screen number is dropped, so ":1" and ":1.0" both
    // give "x11-_1". The key ends up in file names, as the lock and socket paths further down
    // show.
    QTest::newRow("X11 display") << "xcb" << QByteArray(":1") << QByteArray() << "x11-_1";
    QTest::newRow("X11 screen number is the same display")
        << "xcb" << QByteArray(":1.0") << QByteArray() << "x11-_1";
    // Each spelling of the local server 46 is the one display ":46".
    for (const char* spelling : {"unix:46", "unix/:46", "unix/unix:46", ":046", ":46.1"}) {
        QTest::addRow("X11 local display as %s", spelling)
            << "xcb" << QByteArray(spelling) << QByteArray() << "x11-_46";
    }
    // Here the host stays in the key: display 10 of localhost must not be taken for the local
    // display ":10", whose key has nothing before the underscore.
    QTest::newRow("X11 over the network")
        << "xcb" << QByteArray("localhost:10.0") << QByteArray() << "x11-localhost_10";
    QTest::newRow("X11 over the network by TCP")
        << "xcb" << QByteArray("tcp/localhost:10") << QByteArray() << "x11-localhost_10";
    // A name without a colon is kept as it stands instead of being refused, so such a start still
    // gets a key.
    QTest::newRow("X11 display name that is none")
        << "xcb" << QByteArray("weird") << QByteArray() << "x11-weird";
    // The platform decides which variable counts. Under Wayland DISPLAY is often set as well, for
    // X11 programs, and must not change the key.
    QTest::newRow("Wayland ignores DISPLAY")
        << "wayland" << QByteArray(":0") << QByteArray("wayland-1") << "wayland-wayland-1";
    // The word appears twice because the key is the prefix "wayland-" followed by the socket's
    // name, which falls back to "wayland-0" when the variable is empty.
    QTest::newRow("Wayland default socket")
        << "wayland-egl" << QByteArray() << QByteArray() << "wayland-wayland-0";
    // Only the last part of the path is used; a slash in the key would turn the file name into a
    // path through other folders.
    QTest::newRow("Wayland socket by path")
        << "wayland" << QByteArray() << QByteArray("/run/user/1000/wayland-2") << "wayland-wayland-2";
    QTest::newRow("X11 without a display") << "xcb" << QByteArray() << QByteArray() << "";
    // An offscreen client gets the empty key even though both variables name a display, the same
    // answer as X11 without one.
    QTest::newRow("offscreen shows nowhere")
        << "offscreen" << QByteArray(":1") << QByteArray("wayland-0") << "";
}

void SingleInstanceTest::sessionKeys() {
    QFETCH(QString, platform);
    QFETCH(QByteArray, x11Display);
    QFETCH(QByteArray, waylandDisplay);
    QFETCH(QString, key);
    QCOMPARE(DisplaySessionKey(platform, x11Display, waylandDisplay), key);
}

// The token given and the token read back are separate columns because they differ when the token
// is left out of the line: "a b" goes in, "raise" is sent, and an empty token comes back.
void SingleInstanceTest::requestLines_data() {
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("tokenRead");

    QTest::newRow("no token") << QByteArray() << QByteArray("raise\n") << QByteArray();
    QTest::newRow("launcher's token")
        << QByteArray("abc_123-XYZ") << QByteArray("raise abc_123-XYZ\n") << QByteArray("abc_123-XYZ");
    // A token that would split or end the line is not sent at all.
    QTest::newRow("token with a space") << QByteArray("a b") << QByteArray("raise\n") << QByteArray();
    QTest::newRow("token with a line end") << QByteArray("a\nraise") << QByteArray("raise\n") << QByteArray();
    // Too long a token costs only the token: the plain request still goes out.
    QTest::newRow("overlong token") << QByteArray(600, 'x') << QByteArray("raise\n") << QByteArray();
}

void SingleInstanceTest::requestLines() {
    QFETCH(QByteArray, token);
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, tokenRead);
    QCOMPARE(RaiseRequestLine(token), line);
    // Filled beforehand so that a reader which leaves the token alone on a bare "raise" fails: the
    // rows without a token expect it emptied.
    QByteArray read = "unset";
    QVERIFY(ReadRaiseRequestLine(line, &read));
    QCOMPARE(read, tokenRead);
}

void SingleInstanceTest::malformedRequestsAreRefused_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("no line end") << QByteArray("raise");
    QTest::newRow("other command") << QByteArray("quit\n");
    QTest::newRow("two tokens") << QByteArray("raise a b\n");
    // A bare "raise" is valid, but a space after it promises a token, so nothing behind the space
    // is an error.
    QTest::newRow("empty token") << QByteArray("raise \n");
    QTest::newRow("control character in token") << QByteArray("raise a\tb\n");
    QTest::newRow("empty") << QByteArray();
}

void SingleInstanceTest::malformedRequestsAreRefused() {
    QFETCH(QByteArray, line);
    QByteArray token;
    QVERIFY(!ReadRaiseRequestLine(line, &token));
}

void SingleInstanceTest::secondStartHandsOverItsToken() {
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QList<QByteArray> raised;
    SingleInstance first(runtime.path(), QStringLiteral("x11-_5"));
    // The list is declared before the instance and so destroyed after it, which keeps the
    // callback's reference valid for as long as the instance can call it.
    QCOMPARE(first.Claim({}, [&raised](const QByteArray& token) { raised.append(token); }),
             SingleInstance::Outcome::Run);

    {
        // The block destroys the second instance before the wait below, as a second process would
        // have ended: the token has to arrive although its sender is gone.
        SingleInstance second(runtime.path(), QStringLiteral("x11-_5"));
        QCOMPARE(second.Claim("token-1", [](const QByteArray&) { QFAIL("a second start serves nobody"); }),
                 SingleInstance::Outcome::HandedOver);
    }
    QTRY_COMPARE(raised, QList<QByteArray>{"token-1"});

    // Another display of the same user is a client of its own.
    SingleInstance elsewhere(runtime.path(), QStringLiteral("x11-_6"));
    QCOMPARE(elsewhere.Claim({}, [](const QByteArray&) {}), SingleInstance::Outcome::Run);
}

void SingleInstanceTest::leftoversOfCrashedClientDoNotBlock_data() {
    QTest::addColumn<bool>("lockOfGoneProcess");
    QTest::addColumn<bool>("socketFileLeft");
    QTest::newRow("lock of a process that has gone") << true << false;
    QTest::newRow("socket file left behind") << false << true;
    QTest::newRow("both") << true << true;
}

void SingleInstanceTest::leftoversOfCrashedClientDoNotBlock() {
    QFETCH(bool, lockOfGoneProcess);
    QFETCH(bool, socketFileLeft);
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    // Must match the name SingleInstance builds from the folder and the key. If the two drift
    // apart, the planted files are never met and the test passes without testing anything.
    const QString base = runtime.path() + QStringLiteral("/org.orvanta.Client.wayland-wayland-1");
    if (lockOfGoneProcess) {
        QProcess gone;
        gone.start(QStringLiteral("true"));
        QVERIFY(gone.waitForStarted(5000));
        // Read while the process is still known to QProcess, which reports 0 once it has finished.
        // Waiting for the end then makes this the number of a process that did exist and is gone.
        const qint64 pid = gone.processId();
        QVERIFY(gone.waitForFinished(5000));
        QFile lock(base + QStringLiteral(".lock"));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // Process number, program name and host name, one to a line. The host has to be this one,
        // since a process number can be judged gone only on its own machine.
        lock.write(QByteArray::number(pid) + "\norvanta\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }
    if (socketFileLeft) {
        // An empty regular file is enough: binding a Unix socket fails on any path that already
        // exists.
        QFile socket(base + QStringLiteral(".socket"));
        QVERIFY(socket.open(QIODevice::WriteOnly));
    }
    QList<QByteArray> raised;
    SingleInstance first(runtime.path(), QStringLiteral("wayland-wayland-1"));
    QCOMPARE(first.Claim({}, [&raised](const QByteArray& token) { raised.append(token); }),
             SingleInstance::Outcome::Run);
    // And it serves the next start.
    SingleInstance second(runtime.path(), QStringLiteral("wayland-wayland-1"));
    QCOMPARE(second.Claim({}, [](const QByteArray&) {}), SingleInstance::Outcome::HandedOver);
    QTRY_COMPARE(raised.size(), 1);
}

void SingleInstanceTest::unusableRuntimeFolderStillRuns() {
    // With no folder to hold a lock or a socket the answer is still Run: losing the
    // single-instance rule is better than not starting.
    SingleInstance instance(QStringLiteral("/nonexistent/runtime"), QStringLiteral("x11-_1"));
    QCOMPARE(instance.Claim({}, [](const QByteArray&) {}), SingleInstance::Outcome::Run);
}

namespace {

// A Qt message handler is a plain function and can capture nothing, so the lines it collects need
// storage that outlives a call.
QStringList& warnings() {
    static QStringList lines;
    return lines;
}

void recordWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtWarningMsg) {
        warnings() << message;
    }
}

}  // namespace

// Anyone of the user's may connect to the socket: idle connections go
// within seconds, more than a handful at once are refused, a flood of junk
// costs one log line, and a real second start still gets through.
void SingleInstanceTest::socketCannotBeUsedToHarmTheClient() {
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QList<QByteArray> raised;
    SingleInstance first(runtime.path(), QStringLiteral("x11-_7"));
    QCOMPARE(first.Claim({}, [&raised](const QByteArray& token) { raised.append(token); }),
             SingleInstance::Outcome::Run);
    const QString socketPath = runtime.path() + QStringLiteral("/org.orvanta.Client.x11-_7.socket");
    const QtMessageHandler before = qInstallMessageHandler(recordWarnings);

    // Far more idle connections than a client has file descriptors to spare.
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    // The vector keeps this end of each connection alive, so a socket that leaves the connected
    // state was closed or refused by the other side.
    for (int i = 0; i < 200; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(socketPath);
    }
    const auto stillOpen = [&idle] {
        return std::count_if(idle.begin(), idle.end(), [](const auto& socket) {
            return socket->state() == QLocalSocket::ConnectedState;
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(stillOpen() <= 4, 2000);
    QElapsedTimer clock;
    clock.start();
    // The wait is longer than the four seconds allowed below, so closing that is merely slow fails
    // with the message there.
    QTRY_COMPARE_WITH_TIMEOUT(stillOpen(), 0, 5000);
    QVERIFY2(clock.elapsed() < 4000, "idle connections are closed within seconds");

    // A flood of junk requests.
    for (int i = 0; i < 300; ++i) {
        QLocalSocket junk;
        junk.connectToServer(socketPath);
        if (junk.waitForConnected(1000)) {
            // Two kinds of junk by turns: a whole line with an unknown command, and 2000 bytes
            // that never end a line. Events are processed each time because the serving instance
            // shares this thread and could not read otherwise.
            junk.write(i % 2 == 0 ? QByteArray("junk\n") : QByteArray(2000, 'x'));
            junk.waitForBytesWritten(1000);
            QCoreApplication::processEvents();
        }
    }
    // Lets the serving side deal with what is still queued, so that late warnings are counted too.
    QTest::qWait(200);
    const QStringList said = warnings();
    qInstallMessageHandler(before);
    QVERIFY2(said.size() <= 1, qPrintable(said.join(QStringLiteral(" | "))));

    // And the next start is still heard.
    SingleInstance second(runtime.path(), QStringLiteral("x11-_7"));
    QCOMPARE(second.Claim("token-2", [](const QByteArray&) {}), SingleInstance::Outcome::HandedOver);
    // The whole list is compared, so this also shows that none of the 300 junk requests raised the
    // window.
    QTRY_COMPARE(raised, QList<QByteArray>{"token-2"});
}

// Runs with a QCoreApplication, so the test needs no display. The generated moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
