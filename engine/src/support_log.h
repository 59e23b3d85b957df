// The support log: every Qt message of the client's process, kept in the
// user's state folder for the support desk, besides going where Qt sends it.
// Bounded: one current file and one older one.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace orvanta::engine {

// $XDG_STATE_HOME/orvanta, or ~/.local/state/orvanta when the variable is
// unset, empty or relative (the base directory rules say to ignore a
// relative one).
QString supportLogFolder(const QString& stateHome, const QString& home);

// The support log's folder for the user this process runs as: on Linux
// supportLogFolder() of the environment (linux/), on Windows
// %LOCALAPPDATA%\orvanta (win32/).
QString supportLogFolderOfThisUser();

// A message's text as the log and standard error show it: on one line, with
// a backslash written "\\", line breaks "\n" (and "\r", "\t"), other control
// characters "\xHH" and the Unicode separators and marks that reorder text
// "\uHHHH", so that no text (a centre's, quoted) can forge a line or work a
// terminal; and a very long text is cut, so that one line cannot undo the
// bound on the file.
QString supportLogText(const QString& message);

// One message as one line of the log: UTC time to the millisecond, level,
// category and supportLogText().
QByteArray supportLogLine(const QDateTime& time, QtMsgType type, const char* category,
                          const QString& message);

// Whether a message also goes to standard error: warnings and worse, and
// everything of Qt's own categories, as ever; the client's own detail (info
// and debug of the orvanta.* categories) only when `detailsWanted`, since a
// moderator's terminal, unlike the log, is no place for every login's steps.
bool shownOnStandardError(QtMsgType type, const char* category, bool detailsWanted);

// A log file that never grows much past its limit: a line that would take it
// past the limit first moves it to "<path>.1", replacing the older file.
// The files are the user's alone: the folder is made (and kept) 0700, the
// files 0600, created so; a link, a FIFO or a device in the place of the
// folder or a file is refused, never followed or waited on. Several clients
// of one user may write the same log: each line is written under a lock on
// the folder, after following a rotation another client made.
class RotatingLogFile {
public:
    static constexpr qint64 kDefaultLimit = 1024 * 1024;

    explicit RotatingLogFile(QString path, qint64 limit = kDefaultLimit);
    ~RotatingLogFile();
    RotatingLogFile(const RotatingLogFile&) = delete;
    RotatingLogFile& operator=(const RotatingLogFile&) = delete;

    // Makes the folder and opens the file for appending; the reason when
    // that cannot be done.
    std::optional<QString> open();
    // Appends one line; the reason when it could not be written.
    std::optional<QString> append(const QByteArray& line);

    const QString& path() const { return path_; }

private:
    static void closeDescriptor(int& descriptor);
    std::optional<QString> openFile(const QByteArray& name, int flags, int& descriptor) const;
    std::optional<QString> openCurrent();
    void narrowOlder() const;
    std::optional<QString> keepUpWithOthers();
    std::optional<QString> rotate();

    QString path_;
    QByteArray name_;
    QByteArray olderName_;
    qint64 limit_;
    int folder_ = -1;
    int file_ = -1;
};

// Installs the support log's message handler, once per process: from then on
// every message also lands in <supportLogFolder>/orvanta.log. Those that
// shownOnStandardError() lets through still go to standard error as Qt's own
// handler writes them; ORVANTA_LOG_STDERR set asks for the client's detail
// there too. QT_LOGGING_RULES chooses what is said at all. A folder that cannot be written costs the client
// nothing but the log, and one line on standard error that says so.
void installSupportLog();

}  // namespace orvanta::engine
