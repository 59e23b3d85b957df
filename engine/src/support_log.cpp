#include "support_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QSysInfo>
#include <cstdio>
#include <memory>
#include <utility>

namespace orvanta::engine {

namespace {

// Long enough for a login's BODY line with an HTML error page in it.
constexpr qsizetype kMaxMessageCharacters = 16 * 1024;

const char* levelName(QtMsgType type) {
    switch (type) {
        case QtDebugMsg:
            return "debug";
        case QtInfoMsg:
            return "info";
        case QtWarningMsg:
            return "warning";
        case QtCriticalMsg:
            return "critical";
        case QtFatalMsg:
            return "fatal";
    }
    return "unknown";
}

Q_LOGGING_CATEGORY(lcProcess, "orvanta.process")

}  // namespace

// A relative XDG_STATE_HOME counts as unset: with "state" and home /home/a the result is
// /home/a/.local/state/orvanta.
QString supportLogFolder(const QString& stateHome, const QString& home) {
    const QString base = !stateHome.isEmpty() && QDir::isAbsolutePath(stateHome)
                             ? stateHome
                             : home + QStringLiteral("/.local/state");
    return QDir::cleanPath(base + QStringLiteral("/orvanta"));
}

namespace {

// Characters that would break the line, or make it read otherwise than it is
// stored (in a terminal, say, that a centre's text moves the cursor or
// reorders what follows): C0 and C1 controls, DEL, the Unicode line and
// paragraph separators, and the marks that reorder text for display.
bool needsEscape(char16_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || c == 0x061c || c == 0x200e ||
           c == 0x200f || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

void appendHex(QString& out, char16_t value, int digits) {
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        out.append(QChar(kHex[(value >> shift) & 0xf]));
    }
}

QByteArray lineOf(const QDateTime& time, QtMsgType type, const char* category, const QString& text) {
    QByteArray line = time.toUTC().toString(Qt::ISODateWithMs).toUtf8();
    line += ' ';
    line += levelName(type);
    line += ' ';
    line += (category != nullptr && *category != '\0') ? category : "default";
    line += ": ";
    line += text.toUtf8();
    line += '\n';
    return line;
}

}  // namespace

QString supportLogText(const QString& message) {
    const QString cut = message.size() > kMaxMessageCharacters
                            ? message.left(kMaxMessageCharacters) + QStringLiteral(" […cut]")
                            : message;
    QString text;
    text.reserve(cut.size());
    for (qsizetype i = 0; i < cut.size(); ++i) {
        const char16_t c = cut[i].unicode();
        if (c == u'\\') {
            text.append(u"\\\\");
        } else if (!needsEscape(c)) {
            text.append(cut[i]);
        } else if (c == u'\r' && i + 1 < cut.size() && cut[i + 1] == u'\n') {
            text.append(u"\\n");
            ++i;
        } else if (c == u'\n') {
            text.append(u"\\n");
        } else if (c == u'\r') {
            text.append(u"\\r");
        } else if (c == u'\t') {
            text.append(u"\\t");
        } else if (c <= 0xff) {
            text.append(u"\\x");
            appendHex(text, c, 2);
        } else {
            text.append(u"\\u");
            appendHex(text, c, 4);
        }
    }
    return text;
}

QByteArray supportLogLine(const QDateTime& time, QtMsgType type, const char* category,
                          const QString& message) {
    return lineOf(time, type, category, supportLogText(message));
}

bool shownOnStandardError(QtMsgType type, const char* category, bool detailsWanted) {
    if (detailsWanted || (type != QtDebugMsg && type != QtInfoMsg)) {
        return true;
    }
    // Debug and info lines of other categories, or of none, still pass. The 8 takes in the dot, so
    // a category named just "orvanta" passes as well.
    return category == nullptr || qstrncmp(category, "orvanta.", 8) != 0;
}

namespace {

// The one log of the process. Messages come from any thread.
struct SupportLog {
    QMutex mutex;
    std::unique_ptr<RotatingLogFile> file;
    QtMessageHandler passOn = nullptr;
    bool detailsOnStandardError = false;
};

SupportLog& supportLog() {
    // Never destroyed: messages may still come while the process ends.
    static auto* log = new SupportLog;
    return *log;
}

// Said once, on standard error only: the log is what failed.
void reportLogUnusable(const QString& path, const QString& reason) {
    std::fprintf(stderr,
                 "orvanta: the support log %s cannot be written (%s); the client goes on without it\n",
                 qUtf8Printable(path), qUtf8Printable(reason));
    std::fflush(stderr);
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    SupportLog& log = supportLog();
    // One line, its controls escaped, in the file and on standard error
    // alike: a text from the centre cannot forge a line of either.
    const QString text = supportLogText(message);
    {
        // A message raised while writing one is not written again.
        static thread_local bool writing = false;
        if (!writing) {
            writing = true;
            QMutexLocker lock(&log.mutex);
            if (log.file) {
                if (const auto problem = log.file->append(
                        lineOf(QDateTime::currentDateTimeUtc(), type, context.category, text))) {
                    reportLogUnusable(log.file->path(), *problem);
                    log.file.reset();
                }
            }
            writing = false;
        }
    }
    if (log.passOn != nullptr && shownOnStandardError(type, context.category, log.detailsOnStandardError)) {
        log.passOn(type, context, text);
    }
}

}  // namespace

void installSupportLog() {
    static bool installed = false;
    if (std::exchange(installed, true)) {
        return;
    }
    SupportLog& log = supportLog();
    log.detailsOnStandardError = qEnvironmentVariableIsSet("ORVANTA_LOG_STDERR");
    const QString folder = supportLogFolderOfThisUser();
    auto file = std::make_unique<RotatingLogFile>(folder + QStringLiteral("/orvanta.log"));
    if (const auto problem = file->open()) {
        reportLogUnusable(file->path(), *problem);
    } else {
        QMutexLocker lock(&log.mutex);
        log.file = std::move(file);
    }
    // Qt hands back its own handler, which writes to standard error and
    // honours QT_MESSAGE_PATTERN.
    log.passOn = qInstallMessageHandler(handleMessage);
    qCInfo(lcProcess).noquote() << QStringLiteral("orvanta %1 starts (process %2, Qt %3, %4)")
                                       .arg(QStringLiteral(ORVANTA_VERSION))
                                       .arg(QCoreApplication::applicationPid())
                                       .arg(QString::fromLatin1(qVersion()), QSysInfo::prettyProductName());
}

}  // namespace orvanta::engine
