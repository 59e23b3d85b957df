// bench_first_frame: how long orvanta takes from process start to its first
// frame at the login screen, and how much memory it holds there when idle,
// against two references: one plain Qt Quick program that shows the same
// screen (what our layering costs) and a minimal one that shows only an
// empty window of the same size and colour (what the screen itself costs).
// All run on one private virtual display, in turn, several times; medians
// compared. The first frame is taken from the display, from outside the
// programs: the moment the window's corners and centre all turn from black.
// The programs' own announcement of their first frame is shown beside it
// (the client's comes from first_frame_reporter.cpp, preloaded into it),
// and the phases of each start: load (to the window shown, its QML loaded,
// still empty) and first frame (from there to the display showing it).
//
//   bench_first_frame [--runs N] [--idle-ms MS] [--pictures FOLDER]
//
// --pictures saves what the display showed at each program's first frame
// of its last run (FOLDER/<name>.png), to see that the frame is whole.
// The closing lines give the medians and phases of each; the last two are
// "memory ratio <orvanta/empty window idle resident memory> target 1.15" and
// "ratio <orvanta/empty window first frame> target 1.2".
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "common/bench_support.h"
#include "common/first_pixel_watch.h"

using orvanta::bench::FirstPixelWatch;
using orvanta::bench::median;
using orvanta::bench::VirtualDisplay;

namespace {

constexpr int kStartDeadlineMs = 30000;
const QByteArray kFirstFrameLine = "orvanta: first frame";
const QByteArray kExposedLine = "orvanta: exposed";

// Where every contender puts its window, as the client's host does.
const QRect kWindow(10, 10, 1280, 720);
// Inside the window, 4 pixels in from its corners, and its centre: each is
// black until the window's first frame covers it.
std::vector<FirstPixelWatch::Point> watchedPoints() {
    const int inset = 4;
    return {{kWindow.left() + inset, kWindow.top() + inset},
            {kWindow.right() - inset, kWindow.top() + inset},
            {kWindow.left() + inset, kWindow.bottom() - inset},
            {kWindow.right() - inset, kWindow.bottom() - inset},
            {kWindow.center().x(), kWindow.center().y()}};
}

struct Sample {
    double firstFrameMs = 0;
    double announcedMs = 0;
    double exposedMs = 0;
    QImage picture;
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

// PRELOAD, when not empty, is a library the program starts with.
std::optional<Sample> runOnce(const QString& program, const QString& preload, const QString& display,
                              int idleMs) {
    FirstPixelWatch watch(display, watchedPoints());
    if (!watch.connected()) {
        std::fprintf(stderr, "cannot watch display %s\n", qPrintable(display));
        return std::nullopt;
    }
    // The last program's window must be gone before the next one's is timed.
    QElapsedTimer waited;
    waited.start();
    while (!watch.allBlack()) {
        if (waited.elapsed() > 5000) {
            std::fprintf(stderr, "the display did not turn black between runs\n");
            return std::nullopt;
        }
        QThread::msleep(10);
    }

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("ORVANTA_REPORT_FIRST_FRAME"), QStringLiteral("1"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (!preload.isEmpty()) {
        environment.insert(QStringLiteral("LD_PRELOAD"), preload);
    }
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QFileInfo(program).absolutePath());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setReadChannel(QProcess::StandardError);

    QElapsedTimer clock;
    clock.start();
    watch.start(clock, kWindow);
    process.start(program, {});
    QByteArray errors;
    std::optional<qint64> announcedNs;
    std::optional<qint64> exposedNs;
    while ((!announcedNs || !watch.seen()) && clock.elapsed() < kStartDeadlineMs &&
           process.state() != QProcess::NotRunning) {
        if (process.waitForReadyRead(5)) {
            errors += process.readAllStandardError();
            if (!exposedNs && errors.contains(kExposedLine)) {
                exposedNs = clock.nsecsElapsed();
            }
            if (!announcedNs && errors.contains(kFirstFrameLine)) {
                announcedNs = clock.nsecsElapsed();
            }
        }
    }
    const auto sight = watch.stop();
    if (!sight || !announcedNs || !exposedNs) {
        errors += process.readAllStandardError();
        std::fprintf(stderr, "%s: no first frame %s within %d ms\n%s\n", qPrintable(program),
                     sight ? "announced" : "on the display", kStartDeadlineMs, errors.constData());
        stop(process);
        return std::nullopt;
    }
    // Idle at the login screen: discovery has ended, nothing animates.
    QThread::msleep(static_cast<unsigned long>(idleMs));
    process.readAllStandardError();
    Sample sample;
    sample.firstFrameMs = static_cast<double>(sight->elapsedNs) / 1e6;
    sample.announcedMs = static_cast<double>(*announcedNs) / 1e6;
    sample.exposedMs = static_cast<double>(*exposedNs) / 1e6;
    sample.picture = sight->picture;
    sample.residentMiB = residentMiBOf(process.processId());
    sample.webEngineMapped = webEngineMappedIn(process.processId());
    stop(process);
    return sample;
}

struct Contender {
    const char* label;
    QString program;
    QString preload;
    std::vector<double> firstFrameMs;
    std::vector<double> announcedMs;
    std::vector<double> exposedMs;
    std::vector<double> residentMiB;
    bool webEngineEverMapped = false;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    int runs = 7;
    int idleMs = 2000;
    QString picturesFolder;
    const QStringList arguments = QCoreApplication::arguments();
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--runs")) {
            runs = std::max(1, arguments[++i].toInt());
        } else if (arguments[i] == QLatin1String("--idle-ms")) {
            idleMs = std::max(0, arguments[++i].toInt());
        } else if (arguments[i] == QLatin1String("--pictures")) {
            picturesFolder = arguments[++i];
        }
    }

    VirtualDisplay display;
    if (!display.start()) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        return 1;
    }
    Contender ours{
        "orvanta", QStringLiteral(ORVANTA_PROGRAM), QStringLiteral(FIRST_FRAME_REPORTER), {}, {}, {}, {}};
    Contender sameScreen{"same-qml", QStringLiteral(REFERENCE_PROGRAM), {}, {}, {}, {}, {}};
    Contender emptyWindow{"empty", QStringLiteral(EMPTY_WINDOW_PROGRAM), {}, {}, {}, {}, {}};
    std::vector<Contender*> contenders{&ours, &sameScreen, &emptyWindow};
    std::printf("display %s, %d runs each, in turn; idle after %d ms\n", qPrintable(display.name()), runs,
                idleMs);

    // One unmeasured run each fills the file cache for all alike.
    for (Contender* contender : contenders) {
        if (!runOnce(contender->program, contender->preload, display.name(), 200)) {
            return 1;
        }
    }
    for (int run = 0; run < runs; ++run) {
        // Rotate who goes first, so that none always follows the same one.
        std::vector<Contender*> order = contenders;
        std::rotate(order.begin(), order.begin() + run % static_cast<int>(order.size()), order.end());
        for (Contender* contender : order) {
            const auto sample = runOnce(contender->program, contender->preload, display.name(), idleMs);
            if (!sample) {
                return 1;
            }
            contender->firstFrameMs.push_back(sample->firstFrameMs);
            contender->announcedMs.push_back(sample->announcedMs);
            contender->exposedMs.push_back(sample->exposedMs);
            contender->residentMiB.push_back(sample->residentMiB);
            contender->webEngineEverMapped |= sample->webEngineMapped;
            std::printf(
                "run %d %-8s first frame %7.1f ms (exposed %7.1f ms, announced %7.1f ms)  idle resident "
                "%6.1f "
                "MiB\n",
                run + 1, contender->label, sample->firstFrameMs, sample->exposedMs, sample->announcedMs,
                sample->residentMiB);
            std::fflush(stdout);
            if (!picturesFolder.isEmpty() && run == runs - 1) {
                QDir().mkpath(picturesFolder);
                sample->picture.save(
                    QDir(picturesFolder)
                        .filePath(QString::fromLatin1(contender->label) + QStringLiteral(".png")));
            }
        }
    }

    for (const Contender* contender : contenders) {
        std::printf(
            "%-8s median first frame %7.1f ms (announced %7.1f ms)  median idle resident %6.1f MiB  "
            "web engine mapped: %s\n",
            contender->label, median(contender->firstFrameMs), median(contender->announcedMs),
            median(contender->residentMiB), contender->webEngineEverMapped ? "yes" : "no");
    }
    // Where the time goes: each phase from the end of the one before, medians.
    for (const Contender* contender : contenders) {
        const double exposed = median(contender->exposedMs);
        std::printf("%-8s phases: load %6.1f ms, first frame %6.1f ms\n", contender->label, exposed,
                    median(contender->firstFrameMs) - exposed);
    }
    std::printf("against the same screen in one program: ratio %.3f (first frame), %.3f (memory)\n",
                median(ours.firstFrameMs) / median(sameScreen.firstFrameMs),
                median(ours.residentMiB) / median(sameScreen.residentMiB));
    std::printf("memory ratio %.3f target 1.15\n",
                median(ours.residentMiB) / median(emptyWindow.residentMiB));
    std::printf("ratio %.3f target 1.2\n", median(ours.firstFrameMs) / median(emptyWindow.firstFrameMs));
    return 0;
}
