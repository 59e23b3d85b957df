// bench_first_frame: how long orvanta takes from process start to its first
// frame at the login screen, and how much memory it holds there when idle,
// against one plain Qt Quick program that shows the same screen. Both run on
// one private virtual display, alternately, several times; medians compared.
//
//   bench_first_frame [--runs N] [--idle-ms MS]
//
// The last line is "ratio <orvanta/reference first frame> target 1.1".
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "common/bench_support.h"

using orvanta::bench::median;
using orvanta::bench::VirtualDisplay;

namespace {

constexpr int kStartDeadlineMs = 30000;
const QByteArray kFirstFrameLine = "orvanta: first frame";

struct Sample {
    double firstFrameMs = 0;
    double residentMiB = 0;
    bool webEngineMapped = false;
};

double residentMiBOf(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            return fields.size() >= 2 ? fields[1].toDouble() / 1024.0 : 0;
        }
    }
    return 0;
}

bool webEngineMappedIn(qint64 pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

std::optional<Sample> runOnce(const QString& program, const QString& display, int idleMs) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("ORVANTA_REPORT_FIRST_FRAME"), QStringLiteral("1"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QFileInfo(program).absolutePath());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setReadChannel(QProcess::StandardError);

    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    QByteArray errors;
    std::optional<qint64> firstFrameNs;
    while (!firstFrameNs && clock.elapsed() < kStartDeadlineMs && process.state() != QProcess::NotRunning) {
        if (process.waitForReadyRead(100)) {
            errors += process.readAllStandardError();
            if (errors.contains(kFirstFrameLine)) {
                firstFrameNs = clock.nsecsElapsed();
            }
        }
    }
    if (!firstFrameNs) {
        errors += process.readAllStandardError();
        std::fprintf(stderr, "%s: no first frame within %d ms\n%s\n", qPrintable(program), kStartDeadlineMs,
                     errors.constData());
        stop(process);
        return std::nullopt;
    }
    // Idle at the login screen: discovery has ended, nothing animates.
    QThread::msleep(static_cast<unsigned long>(idleMs));
    process.readAllStandardError();
    Sample sample;
    sample.firstFrameMs = static_cast<double>(*firstFrameNs) / 1e6;
    sample.residentMiB = residentMiBOf(process.processId());
    sample.webEngineMapped = webEngineMappedIn(process.processId());
    stop(process);
    return sample;
}

struct Contender {
    const char* label;
    QString program;
    std::vector<double> firstFrameMs;
    std::vector<double> residentMiB;
    bool webEngineEverMapped = false;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    int runs = 7;
    int idleMs = 2000;
    const QStringList arguments = QCoreApplication::arguments();
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--runs")) {
            runs = std::max(1, arguments[++i].toInt());
        } else if (arguments[i] == QLatin1String("--idle-ms")) {
            idleMs = std::max(0, arguments[++i].toInt());
        }
    }

    VirtualDisplay display;
    if (!display.start()) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        return 1;
    }
    Contender ours{"orvanta", QStringLiteral(ORVANTA_PROGRAM), {}, {}};
    Contender reference{"reference", QStringLiteral(REFERENCE_PROGRAM), {}, {}};
    std::printf("display %s, %d runs each, alternating; idle after %d ms\n", qPrintable(display.name()), runs,
                idleMs);

    // One unmeasured run each fills the file cache for both alike.
    for (Contender* contender : {&ours, &reference}) {
        if (!runOnce(contender->program, display.name(), 200)) {
            return 1;
        }
    }
    for (int run = 0; run < runs; ++run) {
        // Alternate who goes first, so neither always follows the other.
        Contender* order[2] = {&ours, &reference};
        if (run % 2) {
            std::swap(order[0], order[1]);
        }
        for (Contender* contender : order) {
            const auto sample = runOnce(contender->program, display.name(), idleMs);
            if (!sample) {
                return 1;
            }
            contender->firstFrameMs.push_back(sample->firstFrameMs);
            contender->residentMiB.push_back(sample->residentMiB);
            contender->webEngineEverMapped |= sample->webEngineMapped;
            std::printf("run %d %-9s first frame %7.1f ms  idle resident %6.1f MiB\n", run + 1,
                        contender->label, sample->firstFrameMs, sample->residentMiB);
            std::fflush(stdout);
        }
    }

    for (const Contender* contender : {&ours, &reference}) {
        std::printf(
            "%-9s median first frame %7.1f ms  median idle resident %6.1f MiB  web engine mapped: %s\n",
            contender->label, median(contender->firstFrameMs), median(contender->residentMiB),
            contender->webEngineEverMapped ? "yes" : "no");
    }
    const double memoryRatio = median(ours.residentMiB) / median(reference.residentMiB);
    const double timeRatio = median(ours.firstFrameMs) / median(reference.firstFrameMs);
    std::printf("memory ratio %.3f target 1.15\n", memoryRatio);
    std::printf("ratio %.3f target 1.1\n", timeRatio);
    return 0;
}
