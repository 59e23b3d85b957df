// What a running client tells about itself, for orvanta-check and its
// support report: a small JSON file beside its lock in the runtime folder,
// org.orvanta.Client.<session>.state, written whole each time it changes and
// removed when the client ends. Its members:
//   "pid"        the client's process
//   "display"    the display it shows on (DISPLAY or WAYLAND_DISPLAY)
//   "version"    the client's version
//   "program"    the program's path as it started
//   "program_inode", "program_modified"  the program file it started from
//   "started"    when it started, UTC, ISO 8601
//   "update"     null, or {"version": the waiting update's --version,
//                "found": when it was found}
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace orvanta::host {

class ClientStatusFile {
public:
    // Nothing is written without a runtime folder or a session.
    ClientStatusFile(const QString& runtimeFolder, const QString& sessionKey, QString display,
                     QString programPath);
    ~ClientStatusFile();
    ClientStatusFile(const ClientStatusFile&) = delete;
    ClientStatusFile& operator=(const ClientStatusFile&) = delete;

    struct Update {
        QString version;
        QDateTime foundAt;
    };
    // Writes the file as things are now.
    void write(const std::optional<Update>& update);
    // Removes it (also done when the object goes).
    void remove();

    const QString& path() const { return path_; }

private:
    QString path_;
    QString display_;
    QString programPath_;
    qint64 programInode_ = 0;
    QDateTime programModified_;
    QDateTime started_;
};

}  // namespace orvanta::host
