/*
 * Starts a program as the leader of its own process group, measures it together with its
 * descendants, and ends them. Descendants are found by following parent links through a fresh
 * reading of /proc, and both measuring and stopping rely on that walk. Call adoptOrphans() before
 * the first start, since stop() can only collect helpers that have become children of this
 * process.
 */
#include "process_tree.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <map>

namespace orvanta::bench {

namespace {

// A "Name: value kB" field of a /proc file, in MiB.
double fieldMiB(const QString& path, const QByteArray& name) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(name)) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // "VmRSS: 204800 kB" splits into three fields and gives 204800 / 1024 = 200 MiB.
            return fields.size() >= 2 ? fields[1].toDouble() / 1024.0 : 0;
        }
    }
    return 0;
}

// Parent of every live process, from /proc/<pid>/stat.
std::multimap<qint64, qint64> childrenByParent() {
    std::multimap<qint64, qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric) {
            continue;
        }
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const QByteArray line = stat.readAll();
        // Searching for the last bracket keeps odd names harmless: "42 (a) b) S 7" leaves "S 7",
        // so the state is rest[0] and the parent rest[1].
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() >= 2 && rest[0] != "Z") {
            children.emplace(rest[1].toLongLong(), pid);
        }
    }
    return children;
}

}  // namespace

void ProcessTree::adoptOrphans() {
    // Without this, orphaned helpers would pass to init or another reaper, and waitpid() could not
    // collect them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
}

ProcessTree::~ProcessTree() {
    stop();
}

void ProcessTree::start(const QString& program, const QString& workingFolder,
                        const QProcessEnvironment& environment, const QString& outputFile) {
    process_.setProgram(program);
    process_.setWorkingDirectory(workingFolder);
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardOutputFile(outputFile);
    // Runs in the child before the program is loaded, making the group's id equal to its pid,
    // which stop() signals as -group.
    process_.setChildProcessModifier([] { setpgid(0, 0); });
    process_.start();
}

std::vector<qint64> ProcessTree::members() const {
    std::vector<qint64> found;
    if (!running()) {
        return found;
    }
    const std::multimap<qint64, qint64> children = childrenByParent();
    found.push_back(process_.processId());
    // The list grows while it is walked, so it is indexed: push_back may invalidate iterators. The
    // program itself stays first.
    for (size_t next = 0; next < found.size(); ++next) {
        const auto [first, last] = children.equal_range(found[next]);
        for (auto child = first; child != last; ++child) {
            found.push_back(child->second);
        }
    }
    return found;
}

Memory ProcessTree::memory() const {
    Memory memory;
    const std::vector<qint64> pids = members();
    for (const qint64 pid : pids) {
        const double resident = fieldMiB(QStringLiteral("/proc/%1/status").arg(pid), "VmRSS:");
        if (pid == process_.processId()) {
            memory.residentMiB = resident;
        }
        // A page shared by four processes counts four times here, but as a quarter for each in the
        // proportional sum.
        memory.treeResidentMiB += resident;
        memory.treeProportionalMiB += fieldMiB(QStringLiteral("/proc/%1/smaps_rollup").arg(pid), "Pss:");
    }
    return memory;
}

void ProcessTree::stop() {
    if (!running()) {
        return;
    }
    const pid_t group = static_cast<pid_t>(process_.processId());
    // Taken before any signal, because members() is empty once the program has ended.
    std::vector<qint64> helpers = members();
    helpers.erase(helpers.begin());
    ::kill(-group, SIGTERM);
    if (!process_.waitForFinished(5000)) {
        ::kill(-group, SIGKILL);
        process_.waitForFinished(2000);
    }
    // The helpers end when their browser has gone; they come to us as
    // orphans, and we collect them so that none is left behind.
    QElapsedTimer clock;
    clock.start();
    while (!helpers.empty()) {
        // A dead but uncollected child still answers signal 0, so waitpid() is tried first; kill()
        // then detects helpers already gone.
        std::erase_if(helpers, [](qint64 helper) {
            const auto pid = static_cast<pid_t>(helper);
            return waitpid(pid, nullptr, WNOHANG) == pid || ::kill(pid, 0) != 0;
        });
        if (clock.elapsed() > 3000) {
            ::kill(-group, SIGKILL);
        }
        if (clock.elapsed() > 6000) {
            break;
        }
        QThread::msleep(20);
    }
}

}  // namespace orvanta::bench
