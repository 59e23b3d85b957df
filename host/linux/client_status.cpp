/*
 * Keeps a small JSON file in the runtime folder that describes the running client and the update
 * it has waiting, if there is one. The constructor settles the path and the facts that stay fixed;
 * each write() builds the whole object afresh and replaces the file, and the destructor removes
 * it.
 */
#include "client_status.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>

namespace orvanta::host {

namespace {

Q_LOGGING_CATEGORY(lcStatus, "orvanta.host")

QString isoUtc(const QDateTime& time) {
    // Whole seconds with a trailing Z: 14:30:05.250 at UTC+2 becomes 12:30:05Z.
    return time.toUTC().toString(Qt::ISODate);
}

}  // namespace

ClientStatusFile::ClientStatusFile(const QString& runtimeFolder, const QString& sessionKey, QString display,
                                   QString programPath)
    : display_(std::move(display)),
      programPath_(std::move(programPath)),
      started_(QDateTime::currentDateTimeUtc()) {
    // The path stays empty here, which turns write() and remove() into no-ops.
    if (runtimeFolder.isEmpty() || sessionKey.isEmpty()) {
        return;
    }
    path_ = QDir(runtimeFolder).filePath(QStringLiteral("org.orvanta.Client.%1.state").arg(sessionKey));
    struct stat info {};
    // Read once, so later writes still describe the program file found at construction, even if
    // another has since taken its path.
    if (::stat(QFile::encodeName(programPath_).constData(), &info) == 0) {
        programInode_ = static_cast<qint64>(info.st_ino);
        programModified_ = QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec, Qt::UTC);
    }
}

ClientStatusFile::~ClientStatusFile() {
    remove();
}

void ClientStatusFile::write(const std::optional<Update>& update) {
    if (path_.isEmpty()) {
        return;
    }
    QJsonObject status{{QStringLiteral("pid"), QCoreApplication::applicationPid()},
                       {QStringLiteral("display"), display_},
                       {QStringLiteral("version"), QStringLiteral(ORVANTA_VERSION)},
                       {QStringLiteral("program"), programPath_},
                       {QStringLiteral("program_inode"), programInode_},
                       {QStringLiteral("program_modified"), isoUtc(programModified_)},
                       {QStringLiteral("started"), isoUtc(started_)},
                       {QStringLiteral("update"), QJsonValue::Null}};
    // Without an update the key remains, as null.
    if (update) {
        status[QStringLiteral("update")] = QJsonObject{{QStringLiteral("version"), update->version},
                                                       {QStringLiteral("found"), isoUtc(update->foundAt)}};
    }
    // QSaveFile renames a temporary file into place on commit, so readers never see half a status,
    // and a failed write leaves the previous one.
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(status).toJson(QJsonDocument::Compact)) < 0 || !file.commit()) {
        qCWarning(lcStatus).noquote() << QStringLiteral("cannot write %1: %2").arg(path_, file.errorString());
    }
}

void ClientStatusFile::remove() {
    if (!path_.isEmpty()) {
        QFile::remove(path_);
    }
}

}  // namespace orvanta::host
