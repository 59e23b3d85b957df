// A program started in a process group of its own, so that it can be
// measured and stopped together with the helper processes it starts (the web
// engine's zygotes, renderers and utilities).
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <vector>

namespace orvanta::bench {

struct Memory {
    double residentMiB = 0;          // the program itself
    double treeResidentMiB = 0;      // the program and every process below it
    double treeProportionalMiB = 0;  // the same, shared pages split among sharers
};

class ProcessTree {
public:
    // Makes this process the reaper of the orphans that the groups leave.
    static void adoptOrphans();

    ProcessTree() = default;
    ~ProcessTree();
    ProcessTree(const ProcessTree&) = delete;
    ProcessTree& operator=(const ProcessTree&) = delete;

    void start(const QString& program, const QString& workingFolder, const QProcessEnvironment& environment,
               const QString& outputFile);
    bool running() const { return process_.state() != QProcess::NotRunning; }
    Memory memory() const;
    // Ends the whole group: politely first, then by force.
    void stop();

private:
    std::vector<qint64> members() const;

    QProcess process_;
};

}  // namespace orvanta::bench
