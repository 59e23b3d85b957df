#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLockFile>
#include <QString>
#include <functional>
#include <memory>

namespace orvanta::host {

// The name under which one user's client on one display is known, fit for a
// file name: a start on another display (another session of the same user,
// a test's own virtual display) runs a client of its own there. Empty when
// the window system shows on no display a user could see.
QString DisplaySessionKey(const QString& platformName, const QByteArray& x11Display,
                          const QByteArray& waylandDisplay);

// One X11 display, however DISPLAY spells it: ":46", "unix:46", "unix/:46",
// ":046" and ":46.0" are all the local server 46, as ":46". A display
// reached over the network keeps its host ("localhost:10"). A text that is
// no display name is given back as it is.
QString CanonicalX11Display(const QString& display);

// What a second start asks of the first, one line over the local socket, and
// its reading. The activation token is the launcher's (Wayland's
// XDG_ACTIVATION_TOKEN or X11's DESKTOP_STARTUP_ID); anything but printable
// ASCII in it is dropped, and with it the token.
QByteArray RaiseRequestLine(const QByteArray& activationToken);
bool ReadRaiseRequestLine(const QByteArray& line, QByteArray* activationToken);

// One client per user and display. The first start holds a lock file and
// listens on a local socket, both in the user's runtime folder; a later
// start hands the request to raise the window over that socket and ends.
// A lock or socket left by a client that crashed blocks nothing: the lock
// names a process that no longer runs, and the socket is replaced. The
// socket cannot be used to harm the client: a connection that says nothing
// for a few seconds is closed, more than a handful at once are refused, and
// what it ignores is logged at most once a minute.
class SingleInstance {
public:
    enum class Outcome {
        Run,         // this start runs the client
        HandedOver,  // another client runs and was asked to come forward
    };
    using RaiseHandler = std::function<void(const QByteArray& activationToken)>;

    // runtimeFolder: where the lock and socket live (private to the user).
    SingleInstance(QString runtimeFolder, QString sessionKey);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Decides whether this start runs the client. When it does, later starts
    // reach onRaise on the event loop. Anything that keeps the decision from
    // being made (no runtime folder, a client that holds the lock but never
    // answers) is logged and the client runs: a moderator always gets a
    // window.
    Outcome Claim(const QByteArray& activationToken, RaiseHandler onRaise);

private:
    bool HandOver(const QByteArray& activationToken);
    void Serve(RaiseHandler onRaise);
    // One warning about what the socket ignored, at most once a minute.
    void ReportIgnored(const QString& what);

    QString lockPath;
    QString socketPath;
    std::unique_ptr<QLockFile> lock;
    std::unique_ptr<QLocalServer> server;
    int openConnections = 0;
    QElapsedTimer lastIgnoredReport;
    int unreportedIgnored = 0;
};

}  // namespace orvanta::host
