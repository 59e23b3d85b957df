// What the client runs from on disk, as a package installs it: the program,
// its private libraries, getmac and the application's data/ folder. The
// client compares what is there now with what was there when it started, to
// learn that an update (a package's new files, its built-in settings in the
// application library among them) has been installed over it, and whether
// that update is complete.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace orvanta::host {

// One file of the build, as the file system has it now.
struct BuildFile {
    // Relative to the program's folder.
    QString path;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    quint64 inode = 0;
    quint64 device = 0;

    bool operator==(const BuildFile&) const = default;
};

// The files of the build that are there, in a fixed order, and those of
// the fixed list that are not.
struct BuildSnapshot {
    std::vector<BuildFile> files;
    QStringList missing;

    bool operator==(const BuildSnapshot&) const = default;
    // The program file's entry, when it is there.
    const BuildFile* find(const QString& path) const;
};

// The build beside the program `programName` in `folder`: the program, the
// libraries and helper the package puts beside it, and every file under
// data/. Nothing else in the folder counts (a build tree holds tests there).
BuildSnapshot SnapshotBuild(const QString& folder, const QString& programName);

// Why the build now in `folder` could not run yet, compared with the one the
// client started from: a file the running build has that is missing now, or
// a program or library that is not complete (written part of the way).
// Nothing when it is complete.
std::optional<QString> WhyIncomplete(const QString& folder, const BuildSnapshot& running,
                                     const BuildSnapshot& now);

// Why a file that starts as an ELF object is not complete: its program or
// section headers, or a loaded segment, reach past its end. Nothing for a
// complete one, and for a file that is no ELF object.
std::optional<QString> ElfFileProblem(const QString& path);

}  // namespace orvanta::host
