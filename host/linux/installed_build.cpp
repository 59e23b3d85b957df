/*
 * Takes stock of the build on disk and judges whether a changed one could run. SnapshotBuild lists
 * the paths that count, the program first, then the fixed names, then the data files, and stats
 * each into a file entry or a name in the missing list. WhyIncomplete sets two such snapshots
 * against each other by path and has ElfFileProblem read the files of the newer one. No state is
 * kept between calls, so the caller holds on to the snapshot it wants to compare with later.
 */
#include "installed_build.h"

#include <elf.h>
#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <algorithm>
#include <array>

namespace orvanta::host {

namespace {

// What the package installs beside the program (tests/package/contents.txt).
constexpr std::array kBesideTheProgram = {"getmac", "liborvanta_engine.so", "liborvanta_webview.so",
                                          "liborvanta_webview_engine.so"};
const QString kDataFolder = QStringLiteral("data");

// stat follows a symbolic link, so the entry describes its target. A folder or device under the
// expected name counts as not there, like a failed stat.
std::optional<BuildFile> statFile(const QString& folder, const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(QDir(folder).filePath(path)).constData(), &info) != 0 ||
        !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    BuildFile file;
    file.path = path;
    file.size = info.st_size;
    // Seconds and nanoseconds in one number: 2 s and 5 ns become 2000000005, so two writes within
    // one second can still differ.
    file.modifiedNs = static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    file.inode = info.st_ino;
    file.device = info.st_dev;
    return file;
}

// False on a short read as well; the header may then be partly filled and must not be used.
template <typename Header>
bool readAt(QFile& file, qint64 offset, Header* header) {
    return file.seek(offset) &&
           file.read(reinterpret_cast<char*>(header), sizeof(Header)) == static_cast<qint64>(sizeof(Header));
}

}  // namespace

// The pointer leads into files: it holds only while the snapshot lives and its vector is
// unchanged.
const BuildFile* BuildSnapshot::find(const QString& path) const {
    const auto found = std::find_if(files.begin(), files.end(),
                                    [&path](const BuildFile& file) { return file.path == path; });
    return found == files.end() ? nullptr : &*found;
}

BuildSnapshot SnapshotBuild(const QString& folder, const QString& programName) {
    BuildSnapshot snapshot;
    QStringList paths{programName};
    for (const char* name : kBesideTheProgram) {
        paths << QString::fromLatin1(name);
    }
    QStringList data;
    QDirIterator it(QDir(folder).filePath(kDataFolder), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        data << QDir(folder).relativeFilePath(it.next());
    }
    // The folder walk promises no order, and snapshots compare entry by entry: unsorted, the same
    // files could look like a change.
    data.sort();
    // The walk finds only what exists, so the absence of this one has to be noted by name.
    if (!data.contains(kDataFolder + QStringLiteral("/app.so"))) {
        snapshot.missing << kDataFolder + QStringLiteral("/app.so");
    }
    paths << data;
    for (const QString& path : paths) {
        if (std::optional<BuildFile> file = statFile(folder, path)) {
            snapshot.files.push_back(*file);
        } else if (!snapshot.missing.contains(path)) {
            snapshot.missing << path;
        }
    }
    return snapshot;
}

// Measured by what the running build had: a file already absent at its start is no reason here.
// The first problem found is the answer.
std::optional<QString> WhyIncomplete(const QString& folder, const BuildSnapshot& running,
                                     const BuildSnapshot& now) {
    for (const BuildFile& file : running.files) {
        if (now.find(file.path) == nullptr) {
            return QStringLiteral("%1 is missing").arg(file.path);
        }
    }
    for (const BuildFile& file : now.files) {
        if (const std::optional<QString> problem = ElfFileProblem(QDir(folder).filePath(file.path))) {
            return QStringLiteral("%1 is not complete: %2").arg(file.path, *problem);
        }
    }
    return std::nullopt;
}

std::optional<QString> ElfFileProblem(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("it cannot be read (%1)").arg(file.errorString());
    }
    const qint64 size = file.size();
    // A file shorter than the four magic bytes, an empty one included, does not match and so has
    // no problem to report.
    if (file.read(SELFMAG) != QByteArray(ELFMAG, SELFMAG)) {
        // Not a program or a library: an image, say.
        return std::nullopt;
    }
    Elf64_Ehdr header{};
    if (!readAt(file, 0, &header)) {
        return QStringLiteral("it ends inside its ELF header (%1 bytes)").arg(size);
    }
    if (header.e_ident[EI_CLASS] != ELFCLASS64) {
        return std::nullopt;
    }
    // A table may end exactly at the file's end: 13 entries of 56 bytes from offset 64 end at 792,
    // which fits a file of 792 bytes but not one of 791.
    const auto reaches = [size](quint64 offset, quint64 count, quint64 entrySize) {
        return offset + count * entrySize > static_cast<quint64>(size);
    };
    if (reaches(header.e_phoff, header.e_phnum, header.e_phentsize)) {
        return QStringLiteral("its program headers reach past its end (%1 bytes)").arg(size);
    }
    if (header.e_shnum > 0 && reaches(header.e_shoff, header.e_shnum, header.e_shentsize)) {
        return QStringLiteral("its section headers reach past its end (%1 bytes)").arg(size);
    }
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        if (!readAt(file, static_cast<qint64>(header.e_phoff + static_cast<quint64>(i) * header.e_phentsize),
                    &segment)) {
            return QStringLiteral("its program header %1 cannot be read").arg(i);
        }
        // Measured by p_filesz, not p_memsz: zero-initialised data takes memory but no bytes in
        // the file.
        if (segment.p_type == PT_LOAD && segment.p_offset + segment.p_filesz > static_cast<quint64>(size)) {
            return QStringLiteral("a loaded segment reaches past its end (%1 bytes)").arg(size);
        }
    }
    return std::nullopt;
}

}  // namespace orvanta::host
