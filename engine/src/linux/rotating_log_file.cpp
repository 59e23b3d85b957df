// The support log's files on Linux: the user's alone, never reached through
// a link, shared by the user's clients under a lock on the folder.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "../support_log.h"

namespace orvanta::engine {

namespace {

// The log is the user's alone: its folder is theirs and private, the files
// in it too.
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// What is at a path instead of a regular file, in words.
QString notARegularFile(mode_t mode) {
    if (S_ISFIFO(mode)) {
        return QStringLiteral("it is a FIFO, not a regular file");
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return QStringLiteral("it is a device, not a regular file");
    }
    if (S_ISDIR(mode)) {
        return QStringLiteral("it is a folder, not a regular file");
    }
    if (S_ISSOCK(mode)) {
        return QStringLiteral("it is a socket, not a regular file");
    }
    return QStringLiteral("it is not a regular file");
}

// Makes the folders that are missing on the way to `folder`, each private
// to the user, as the base directory rules ask of the state folder.
std::optional<QString> makeFolders(const QByteArray& folder) {
    for (qsizetype from = 1;;) {
        const qsizetype slash = folder.indexOf('/', from);
        const QByteArray prefix = slash < 0 ? folder : folder.left(slash);
        if (::mkdir(prefix.constData(), kFolderMode) != 0 && errno != EEXIST) {
            return QStringLiteral("the folder %1 cannot be made: %2")
                .arg(QString::fromLocal8Bit(prefix), systemError(errno));
        }
        if (slash < 0) {
            return std::nullopt;
        }
        from = slash + 1;
    }
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

RotatingLogFile::RotatingLogFile(QString path, qint64 limit)
    : path_(std::move(path)),
      name_(QFile::encodeName(QFileInfo(path_).fileName())),
      olderName_(name_ + ".1"),
      limit_(limit) {}

RotatingLogFile::~RotatingLogFile() {
    closeDescriptor(file_);
    closeDescriptor(folder_);
}

void RotatingLogFile::closeDescriptor(int& descriptor) {
    if (descriptor >= 0) {
        ::close(descriptor);
        descriptor = -1;
    }
}

std::optional<QString> RotatingLogFile::open() {
    const QString folder = QFileInfo(path_).absolutePath();
    const QByteArray encoded = QFile::encodeName(folder);
    if (auto problem = makeFolders(encoded)) {
        return problem;
    }
    // The folder itself is never reached through a link: a link planted in
    // its place would take the log somewhere else.
    folder_ = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder_ < 0) {
        const int error = errno;
        struct stat seen {};
        if (::lstat(encoded.constData(), &seen) == 0 && S_ISLNK(seen.st_mode)) {
            return QStringLiteral("the folder %1 is a symbolic link, which the log does not follow")
                .arg(folder);
        }
        if (error == ENOTDIR) {
            return QStringLiteral("%1 is not a folder").arg(folder);
        }
        return QStringLiteral("the folder %1 cannot be opened: %2").arg(folder, systemError(error));
    }
    struct stat status {};
    if (::fstat(folder_, &status) != 0 || status.st_uid != ::geteuid()) {
        closeDescriptor(folder_);
        return QStringLiteral("the folder %1 belongs to another user").arg(folder);
    }
    if ((status.st_mode & 07777) != kFolderMode && ::fchmod(folder_, kFolderMode) != 0) {
        closeDescriptor(folder_);
        return QStringLiteral("the folder %1 cannot be made private: %2").arg(folder, systemError(errno));
    }
    if (auto problem = openCurrent()) {
        closeDescriptor(folder_);
        return problem;
    }
    // An older file left by a client that made it readable to others.
    narrowOlder();
    return std::nullopt;
}

std::optional<QString> RotatingLogFile::openFile(const QByteArray& name, int flags, int& descriptor) const {
    // O_NONBLOCK: opening a FIFO for writing would otherwise wait for a
    // reader for ever; the check that follows refuses it anyway.
    const int opened = ::openat(folder_, name.constData(),
                                flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, kFileMode);
    if (opened < 0) {
        const int error = errno;
        struct stat seen {};
        if (::fstatat(folder_, name.constData(), &seen, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(seen.st_mode)) {
                return QStringLiteral("it is a symbolic link, which the log does not follow");
            }
            if (!S_ISREG(seen.st_mode)) {
                return notARegularFile(seen.st_mode);
            }
        }
        return systemError(error);
    }
    struct stat status {};
    if (::fstat(opened, &status) != 0) {
        const int error = errno;
        ::close(opened);
        return systemError(error);
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(opened);
        return notARegularFile(status.st_mode);
    }
    if (status.st_uid != ::geteuid()) {
        ::close(opened);
        return QStringLiteral("it belongs to another user");
    }
    // Made private where an older client left it readable to others;
    // a new file is created so.
    if ((status.st_mode & 07777) != kFileMode && ::fchmod(opened, kFileMode) != 0) {
        const int error = errno;
        ::close(opened);
        return systemError(error);
    }
    ::fcntl(opened, F_SETFL, ::fcntl(opened, F_GETFL) & ~O_NONBLOCK);
    descriptor = opened;
    return std::nullopt;
}

std::optional<QString> RotatingLogFile::openCurrent() {
    closeDescriptor(file_);
    return openFile(name_, O_WRONLY | O_APPEND | O_CREAT, file_);
}

void RotatingLogFile::narrowOlder() const {
    int older = -1;
    if (!openFile(olderName_, O_RDONLY, older)) {
        ::close(older);
    }
}

std::optional<QString> RotatingLogFile::rotate() {
    // Replaces the older file in one step, a link there included, which is
    // replaced rather than followed.
    if (::renameat(folder_, name_.constData(), folder_, olderName_.constData()) != 0) {
        return QStringLiteral("it cannot be moved to %1: %2")
            .arg(path_ + QStringLiteral(".1"), systemError(errno));
    }
    return openCurrent();
}

std::optional<QString> RotatingLogFile::keepUpWithOthers() {
    // Another client of this user (on another display) may have moved the
    // file aside since: write to the file the path names now, never to the
    // older one.
    struct stat named {};
    struct stat open {};
    if (::fstatat(folder_, name_.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        ::fstat(file_, &open) != 0 || !sameFile(named, open)) {
        return openCurrent();
    }
    return std::nullopt;
}

std::optional<QString> RotatingLogFile::append(const QByteArray& line) {
    if (file_ < 0) {
        return QStringLiteral("it is not open");
    }
    // Every client of the user writes the same files: one at a time decides
    // on a rotation and writes its line.
    const bool locked = ::flock(folder_, LOCK_EX) == 0;
    std::optional<QString> problem = keepUpWithOthers();
    struct stat status {};
    if (!problem && ::fstat(file_, &status) == 0 && status.st_size > 0 &&
        status.st_size + line.size() > limit_) {
        problem = rotate();
    }
    if (!problem) {
        qsizetype written = 0;
        while (written < line.size()) {
            const ssize_t result = ::write(file_, line.constData() + written, line.size() - written);
            if (result < 0 && errno == EINTR) {
                continue;
            }
            if (result <= 0) {
                problem = systemError(result < 0 ? errno : EIO);
                break;
            }
            written += result;
        }
    }
    if (locked) {
        ::flock(folder_, LOCK_UN);
    }
    return problem;
}

}  // namespace orvanta::engine
