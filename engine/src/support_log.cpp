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

QString supportLogFolder(const QString& stateHome, const QString& home) {
    const QString base = !stateHome.isEmpty() && QDir::isAbsolutePath(stateHome)
                             ? stateHome
                             : home + QStringLiteral("/.local/state");
    return QDir::cleanPath(base + QStringLiteral("/orvanta"));
}

QByteArray supportLogLine(const QDateTime& time, QtMsgType type, const char* category,
                          const QString& message) {
    QString text = message.size() > kMaxMessageCharacters
                       ? message.left(kMaxMessageCharacters) + QStringLiteral(" […cut]")
                       : message;
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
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

bool shownOnStandardError(QtMsgType type, const char* category, bool detailsWanted) {
    if (detailsWanted || (type != QtDebugMsg && type != QtInfoMsg)) {
        return true;
    }
    return category == nullptr || qstrncmp(category, "orvanta.", 8) != 0;
}

RotatingLogFile::RotatingLogFile(QString path, qint64 limit)
    : path_(std::move(path)), limit_(limit), file_(path_) {}

std::optional<QString> RotatingLogFile::open() {
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("the folder %1 cannot be made").arg(folder);
    }
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return file_.errorString();
    }
    return std::nullopt;
}

std::optional<QString> RotatingLogFile::rotate() {
    file_.close();
    const QString older = path_ + QStringLiteral(".1");
    QFile::remove(older);
    if (!QFile::rename(path_, older)) {
        return QStringLiteral("it cannot be moved to %1").arg(older);
    }
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return file_.errorString();
    }
    return std::nullopt;
}

std::optional<QString> RotatingLogFile::append(const QByteArray& line) {
    if (!file_.isOpen()) {
        return QStringLiteral("it is not open");
    }
    if (file_.size() > 0 && file_.size() + line.size() > limit_) {
        if (auto problem = rotate()) {
            return problem;
        }
    }
    if (file_.write(line) != line.size() || !file_.flush()) {
        return file_.errorString();
    }
    return std::nullopt;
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
    {
        // A message raised while writing one is not written again.
        static thread_local bool writing = false;
        if (!writing) {
            writing = true;
            QMutexLocker lock(&log.mutex);
            if (log.file) {
                if (const auto problem = log.file->append(
                        supportLogLine(QDateTime::currentDateTimeUtc(), type, context.category, message))) {
                    reportLogUnusable(log.file->path(), *problem);
                    log.file.reset();
                }
            }
            writing = false;
        }
    }
    if (log.passOn != nullptr && shownOnStandardError(type, context.category, log.detailsOnStandardError)) {
        log.passOn(type, context, message);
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
