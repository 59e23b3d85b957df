// The support log's files on Windows. They live in the user's local
// application data, which the profile's permissions keep the user's alone.
// A link or anything but a plain file in the place of one is refused, never
// followed; every handle lets another client of the user rotate the file,
// and the clients take turns at each line under a mutex of the session.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <QDir>
#include <QFileInfo>
#include <optional>

#include "../support_log.h"

namespace orvanta::engine {

namespace {

QString systemError(DWORD error) {
    return QStringLiteral("Windows error %1").arg(error);
}

const wchar_t* wide(const QString& text) {
    return reinterpret_cast<const wchar_t*>(text.utf16());
}

QString folderOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

// The turns of the user's clients at the log of this session.
HANDLE turns() {
    static const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, L"Local\\org.orvanta.Client.support-log");
    return mutex;
}

struct FileIdentity {
    DWORD volume = 0;
    DWORD high = 0;
    DWORD low = 0;

    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileInformationByHandle(file, &information) == FALSE) {
        return std::nullopt;
    }
    return FileIdentity{information.dwVolumeSerialNumber, information.nFileIndexHigh,
                        information.nFileIndexLow};
}

std::optional<FileIdentity> identityAt(const QString& path) {
    const HANDLE file = ::CreateFileW(wide(QDir::toNativeSeparators(path)), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const std::optional<FileIdentity> identity = identityOf(file);
    ::CloseHandle(file);
    return identity;
}

}  // namespace

RotatingLogFile::RotatingLogFile(QString path, qint64 limit)
    : path_(std::move(path)),
      name_(QFileInfo(path_).fileName().toUtf8()),
      olderName_(name_ + ".1"),
      limit_(limit) {}

RotatingLogFile::~RotatingLogFile() {
    closeDescriptor(file_);
}

void RotatingLogFile::closeDescriptor(int& descriptor) {
    if (descriptor >= 0) {
        ::_close(descriptor);
        descriptor = -1;
    }
}

std::optional<QString> RotatingLogFile::open() {
    const QString folder = folderOf(path_);
    const DWORD attributes = ::GetFileAttributesW(wide(QDir::toNativeSeparators(folder)));
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return QStringLiteral("the folder %1 is a link, which the log does not follow")
            .arg(QDir::toNativeSeparators(folder));
    }
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("the folder %1 cannot be made").arg(QDir::toNativeSeparators(folder));
    }
    return openCurrent();
}

std::optional<QString> RotatingLogFile::openFile(const QByteArray& name, int /*flags*/,
                                                 int& descriptor) const {
    const QString path = QDir::toNativeSeparators(folderOf(path_) + u'/' + QString::fromUtf8(name));
    const HANDLE file =
        ::CreateFileW(wide(path), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return systemError(::GetLastError());
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileType(file) != FILE_TYPE_DISK || ::GetFileInformationByHandle(file, &information) == FALSE ||
        (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        ::CloseHandle(file);
        return QStringLiteral("it is a link or not a regular file, which the log does not use");
    }
    const int opened = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_APPEND | _O_BINARY);
    if (opened < 0) {
        ::CloseHandle(file);
        return QStringLiteral("it cannot be opened for appending");
    }
    descriptor = opened;
    return std::nullopt;
}

std::optional<QString> RotatingLogFile::openCurrent() {
    closeDescriptor(file_);
    return openFile(name_, 0, file_);
}

void RotatingLogFile::narrowOlder() const {
    // The profile's permissions already keep both files the user's.
}

std::optional<QString> RotatingLogFile::rotate() {
    const QString older = path_ + QStringLiteral(".1");
    if (::MoveFileExW(wide(QDir::toNativeSeparators(path_)), wide(QDir::toNativeSeparators(older)),
                      MOVEFILE_REPLACE_EXISTING) == FALSE) {
        return QStringLiteral("it cannot be moved to %1: %2")
            .arg(QDir::toNativeSeparators(older), systemError(::GetLastError()));
    }
    return openCurrent();
}

std::optional<QString> RotatingLogFile::keepUpWithOthers() {
    // Another client of this user may have moved the file aside since: write
    // to the file the path names now, never to the older one.
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(file_));
    const std::optional<FileIdentity> ours = identityOf(handle);
    if (!ours || identityAt(path_) != ours) {
        return openCurrent();
    }
    return std::nullopt;
}

std::optional<QString> RotatingLogFile::append(const QByteArray& line) {
    if (file_ < 0) {
        return QStringLiteral("it is not open");
    }
    const HANDLE mutex = turns();
    // A client that died at its turn leaves the mutex abandoned, and ours.
    const DWORD waited = mutex != nullptr ? ::WaitForSingleObject(mutex, 5000) : WAIT_FAILED;
    const bool locked = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    std::optional<QString> problem = keepUpWithOthers();
    if (!problem) {
        LARGE_INTEGER size{};
        const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(file_));
        if (::GetFileSizeEx(handle, &size) != FALSE && size.QuadPart > 0 &&
            size.QuadPart + line.size() > limit_) {
            problem = rotate();
        }
    }
    if (!problem) {
        qsizetype written = 0;
        while (written < line.size()) {
            const int result =
                ::_write(file_, line.constData() + written, static_cast<unsigned>(line.size() - written));
            if (result <= 0) {
                problem = QStringLiteral("it cannot be written");
                break;
            }
            written += result;
        }
    }
    if (locked) {
        ::ReleaseMutex(mutex);
    }
    return problem;
}

}  // namespace orvanta::engine
