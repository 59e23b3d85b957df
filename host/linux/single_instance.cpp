#include "single_instance.h"

#include <algorithm>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

namespace orvanta::host {

namespace {

Q_LOGGING_CATEGORY(lcInstance, "orvanta.host")

const QByteArray kRaiseCommand = "raise";
// A launcher's token is a few dozen characters; a line longer than this is
// not one of ours.
constexpr int kLongestLine = 1024;
// How long a second start waits for the first to take its call. The first
// listens right after taking the lock, before it loads anything; this is
// only the time a loaded machine may take between the two.
constexpr int kHandOverMilliseconds = 5000;
// A second start says its one line at once. Anyone else on the socket (a
// program of the user's, gone wrong or hostile) gets this long, and no more
// than this many connections at a time, so that it cannot use up the
// client's file descriptors.
constexpr int kIdleMilliseconds = 3000;
constexpr int kMostConnections = 4;
// Requests the client ignores are said at most once in this long, so that
// a flood of them cannot push the support log's history out.
constexpr qint64 kIgnoredReportMilliseconds = 60 * 1000;

QString FileNamePart(QString text) {
    for (QChar& c : text) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('.')) {
            c = QLatin1Char('_');
        }
    }
    return text;
}

bool IsPrintableToken(const QByteArray& token) {
    return std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 127; });
}

}  // namespace

QString DisplaySessionKey(const QString& platformName, const QByteArray& x11Display,
                          const QByteArray& waylandDisplay) {
    if (platformName.startsWith(QLatin1String("wayland"))) {
        // Qt connects to "wayland-0" when the variable is unset.
        const QByteArray display = waylandDisplay.isEmpty() ? QByteArray("wayland-0") : waylandDisplay;
        return QStringLiteral("wayland-") +
               FileNamePart(QFileInfo(QString::fromLocal8Bit(display)).fileName());
    }
    if (platformName == QLatin1String("xcb") && !x11Display.isEmpty()) {
        return QStringLiteral("x11-") + FileNamePart(CanonicalX11Display(QString::fromLocal8Bit(x11Display)));
    }
    return {};
}

QString CanonicalX11Display(const QString& display) {
    // [protocol/][host]:number[.screen], as the X libraries read it.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("(?:([a-z0-9]+)/)?(.*):0*([0-9]+)(?:\\.[0-9]+)?")));
    const QRegularExpressionMatch parts = form.match(display);
    if (!parts.hasMatch()) {
        return display;
    }
    const QString protocol = parts.captured(1);
    const QString host = parts.captured(2);
    const QString number = parts.captured(3);
    // The local socket: the protocol "unix", or no protocol and no host (or
    // the host "unix"). Any other host is reached over the network, and may
    // be another server under the same number (an SSH forwarding's
    // "localhost:10" is not the local ":10").
    if (protocol == QLatin1String("unix") ||
        (protocol.isEmpty() && (host.isEmpty() || host == QLatin1String("unix")))) {
        return QLatin1Char(':') + number;
    }
    // A host is reached by TCP unless a protocol says otherwise.
    const bool tcp =
        protocol.isEmpty() || protocol == QLatin1String("tcp") || protocol == QLatin1String("inet");
    return (tcp ? QString() : protocol + QLatin1Char('/')) + host + QLatin1Char(':') + number;
}

QByteArray RaiseRequestLine(const QByteArray& activationToken) {
    if (activationToken.isEmpty() || !IsPrintableToken(activationToken) ||
        activationToken.size() > kLongestLine / 2) {
        return kRaiseCommand + '\n';
    }
    return kRaiseCommand + ' ' + activationToken + '\n';
}

bool ReadRaiseRequestLine(const QByteArray& line, QByteArray* activationToken) {
    QByteArray text = line;
    if (!text.endsWith('\n')) {
        return false;
    }
    text.chop(1);
    const QList<QByteArray> words = text.split(' ');
    if (words.first() != kRaiseCommand || words.size() > 2) {
        return false;
    }
    const QByteArray token = words.size() == 2 ? words.at(1) : QByteArray();
    if (words.size() == 2 && (token.isEmpty() || !IsPrintableToken(token))) {
        return false;
    }
    *activationToken = token;
    return true;
}

SingleInstance::SingleInstance(QString runtimeFolder, QString sessionKey) {
    if (runtimeFolder.isEmpty() || sessionKey.isEmpty()) {
        return;
    }
    const QString base = QDir(runtimeFolder).filePath(QStringLiteral("org.orvanta.Client.") + sessionKey);
    lockPath = base + QStringLiteral(".lock");
    socketPath = base + QStringLiteral(".socket");
}

SingleInstance::~SingleInstance() {
    // The server removes its socket file when it closes; the lock file goes
    // with the lock.
    server.reset();
    lock.reset();
}

SingleInstance::Outcome SingleInstance::Claim(const QByteArray& activationToken, RaiseHandler onRaise) {
    if (lockPath.isEmpty()) {
        return Outcome::Run;
    }
    lock = std::make_unique<QLockFile>(lockPath);
    // Never stale by age: only a lock whose process has gone is taken over.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        Serve(std::move(onRaise));
        return Outcome::Run;
    }
    const QLockFile::LockError error = lock->error();
    lock.reset();
    if (error != QLockFile::LockFailedError) {
        qCWarning(lcInstance) << "cannot use the lock" << lockPath
                              << "- starting without the one-client rule";
        return Outcome::Run;
    }
    if (HandOver(activationToken)) {
        qCInfo(lcInstance) << "a client already runs on this display: it was asked to come forward";
        return Outcome::HandedOver;
    }
    qCWarning(lcInstance) << "a client holds" << lockPath << "but does not answer on" << socketPath
                          << "- starting a second one";
    return Outcome::Run;
}

bool SingleInstance::HandOver(const QByteArray& activationToken) {
    const QDeadlineTimer deadline(kHandOverMilliseconds);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())))) {
            socket.write(RaiseRequestLine(activationToken));
            const bool sent =
                socket.waitForBytesWritten(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
            socket.disconnectFromServer();
            if (sent) {
                return true;
            }
        }
        // The first start holds the lock but does not listen yet.
        QThread::msleep(50);
    }
    return false;
}

void SingleInstance::Serve(RaiseHandler onRaise) {
    // A socket file left by a client that crashed would refuse the listen.
    QLocalServer::removeServer(socketPath);
    server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketPath)) {
        qCWarning(lcInstance) << "cannot listen on" << socketPath << ":" << server->errorString()
                              << "- a second start will open a second window";
        server.reset();
        return;
    }
    server->setMaxPendingConnections(kMostConnections);
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [this, onRaise] {
        while (QLocalSocket* connection = server->nextPendingConnection()) {
            if (openConnections >= kMostConnections) {
                connection->abort();
                connection->deleteLater();
                ReportIgnored(
                    QStringLiteral("refused a connection to the client's socket: %1 are open already")
                        .arg(kMostConnections));
                continue;
            }
            ++openConnections;
            QObject::connect(connection, &QObject::destroyed, server.get(), [this] { --openConnections; });
            QObject::connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
            // A connection that says nothing (or not all of its line) in time
            // is closed.
            auto* idle = new QTimer(connection);
            idle->setSingleShot(true);
            QObject::connect(idle, &QTimer::timeout, connection, [connection] {
                connection->abort();
                connection->deleteLater();
            });
            idle->start(kIdleMilliseconds);
            const auto readRequest = [this, connection, onRaise] {
                if (!connection->canReadLine()) {
                    if (connection->bytesAvailable() > kLongestLine) {
                        connection->abort();
                        connection->deleteLater();
                        ReportIgnored(QStringLiteral("ignored a malformed request on the client's socket"));
                    }
                    return;
                }
                QByteArray token;
                if (ReadRaiseRequestLine(connection->readLine(kLongestLine + 1), &token)) {
                    onRaise(token);
                } else {
                    ReportIgnored(QStringLiteral("ignored a malformed request on the client's socket"));
                }
                connection->disconnectFromServer();
                connection->deleteLater();
            };
            QObject::connect(connection, &QLocalSocket::readyRead, connection, readRequest);
            // The request may have arrived with the connection.
            readRequest();
        }
    });
}

void SingleInstance::ReportIgnored(const QString& what) {
    if (lastIgnoredReport.isValid() && !lastIgnoredReport.hasExpired(kIgnoredReportMilliseconds)) {
        ++unreportedIgnored;
        return;
    }
    if (unreportedIgnored > 0) {
        qCWarning(lcInstance).noquote()
            << QStringLiteral("%1 (and %2 more ignored on the socket in the minute before)")
                   .arg(what)
                   .arg(unreportedIgnored);
    } else {
        qCWarning(lcInstance).noquote() << what;
    }
    unreportedIgnored = 0;
    lastIgnoredReport.start();
}

}  // namespace orvanta::host
