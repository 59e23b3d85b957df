// bench_dashboard_first_request: how long until a local HTTPS dashboard
// receives its first request that carries the session cookie, on two paths:
//   cold: from process start, the dashboard opened at once with nothing warm;
//   warm: from the session's hand-off, the client's login screen having
//     warmed the web engine while the moderator typed (a key typed into it,
//     then --typing-ms before the hand-off), as it does before every login.
// Ours is the client's host, engine, web-view plug-in and dashboard screen
// (bench_app.cpp in place of app.so); the reference is a bare Qt WebEngine
// view that sets the same cookie and loads the same URL, warmed alike on the
// warm path (bare_dashboard.cpp). All run on one private virtual display, in
// turn, several times; medians compared, and the resident memory of each
// once the page is in.
//
//   bench_dashboard_first_request [--runs N] [--settle-ms MS] [--typing-ms MS]
//
// The closing lines give the phases of each (when each milestone was passed:
// load, first frame, dashboard opened, browser initialised, cookie stored,
// navigation asked, the page's self-signed certificate judged, first
// request), then "cold path: ratio ... target 1.1",
// "warm path: ratio ... target 1.1" and, last, "ratio <the worse of the two>
// target 1.1".
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/bench_support.h"
#include "common/milestones.h"

#include "process_tree.h"
#include "web_test_server.h"

using orvanta::bench::median;
using orvanta::bench::VirtualDisplay;

namespace {

using orvanta::bench::Memory;
using orvanta::bench::ProcessTree;
using orvanta::testing::WebTestServer;

constexpr auto kRequestDeadline = std::chrono::seconds(30);
constexpr char kSessionName[] = "PHPSESSID";
constexpr char kDashboardPath[] = "/center/dashboard.php";

// A page about the size of a real dashboard's first document; the benchmark
// stops its clock at the request, so what follows only shapes the memory.
constexpr char kDashboardPage[] = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Dashboard</title>
<style>body{font-family:sans-serif;margin:0;background:#f4f5f7}header{background:#1e3a5f;color:#fff;padding:16px 32px}
table{border-collapse:collapse;margin:24px 32px}td,th{padding:8px 16px;border-bottom:1px solid #ddd}</style>
</head><body><header><h1>Benchmark Centre</h1></header>
<table><tr><th>Time</th><th>Paper</th><th>Room</th></tr>
<tr><td>09:00</td><td>Mathematics Paper 1</td><td>Hall A</td></tr>
<tr><td>11:30</td><td>English Language</td><td>Hall B</td></tr></table>
</body></html>)";

std::optional<QByteArray> dashboardOnly(const QString& path) {
    if (path != QLatin1String(kDashboardPath)) {
        return std::nullopt;
    }
    return QByteArray(kDashboardPage);
}

// The client's runnable tree with the benchmark's app library in place of
// app.so: the host finds data/ beside its own file, so it is copied, and
// everything else it runs is linked.
bool makeOurTree(const QString& folder) {
    const QDir bin(QStringLiteral(ORVANTA_BIN_DIR));
    QDir tree(folder);
    if (!tree.mkpath(QStringLiteral("data")) ||
        !QFile::copy(bin.filePath(QStringLiteral("orvanta")), tree.filePath(QStringLiteral("orvanta")))) {
        return false;
    }
    // getmac: the warm path's login screen runs discovery, as the client's.
    for (const QFileInfo& library :
         bin.entryInfoList({QStringLiteral("*.so*"), QStringLiteral("getmac")}, QDir::Files)) {
        if (!QFile::link(library.absoluteFilePath(), tree.filePath(library.fileName()))) {
            return false;
        }
    }
    return QFile::copy(QStringLiteral(BENCH_APP_LIBRARY), tree.filePath(QStringLiteral("data/app.so"))) &&
           QFile::link(bin.filePath(QStringLiteral("data/app_assets")),
                       tree.filePath(QStringLiteral("data/app_assets")));
}

// The milestones each contender says it passes, in the order they come.
constexpr std::array kMilestones{"load",   "first-frame", "opened",     "initialised",
                                 "cookie", "navigation",  "certificate"};

struct Sample {
    double firstRequestMs = 0;
    // Each milestone passed, in ms from the start of the wait.
    std::map<std::string, double> milestoneMs;
    Memory memory;
};

struct Contender {
    Contender(const char* label, QString program, QString folder, QString path)
        : label(label), program(std::move(program)), folder(std::move(folder)), path(std::move(path)) {}

    const char* label;
    QString program;
    QString folder;
    // "cold" or "warm": what ORVANTA_BENCH_PATH tells the program.
    QString path;
    std::vector<double> firstRequestMs;
    std::map<std::string, std::vector<double>> milestoneMs;
    std::vector<double> residentMiB;
    std::vector<double> treeResidentMiB;
    std::vector<double> treeProportionalMiB;

    bool warm() const { return path == QLatin1String("warm"); }
};

struct Setting {
    const WebTestServer* server;
    QProcessEnvironment environment;
    QString logFolder;
    int settleMs;
};

std::optional<Sample> runOnce(const Contender& contender, const Setting& setting) {
    // A new session for every run: its cookie is seen by no other run.
    const QByteArray sessionId = QByteArray::number(QRandomGenerator::global()->generate64(), 16) +
                                 QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    QProcessEnvironment environment = setting.environment;
    environment.insert(QStringLiteral("ORVANTA_BENCH_SESSION_ID"), QString::fromLatin1(sessionId));
    environment.insert(QStringLiteral("ORVANTA_BENCH_PATH"), contender.path);
    const QString log = QStringLiteral("%1/%2-%3.log")
                            .arg(setting.logFolder, QString::fromLatin1(contender.label), contender.path);

    ProcessTree program;
    const auto started = WebTestServer::Clock::now();
    program.start(contender.program, contender.folder, environment, log);
    const auto seen = setting.server->waitForRequest(
        QLatin1String(kDashboardPath),
        QStringLiteral("%1=%2").arg(kSessionName, QString::fromLatin1(sessionId)),
        started + kRequestDeadline);
    if (!seen) {
        program.stop();
        QFile output(log);
        output.open(QIODevice::ReadOnly);
        std::fprintf(stderr, "%s: no request with the cookie within %lld s\n%s\n", contender.label,
                     static_cast<long long>(kRequestDeadline.count()), output.readAll().constData());
        return std::nullopt;
    }
    // Let the page come in and the browser settle before memory is read.
    QThread::msleep(static_cast<unsigned long>(setting.settleMs));
    Sample sample;
    sample.memory = program.memory();
    program.stop();
    QFile output(log);
    output.open(QIODevice::ReadOnly);
    const auto passed = orvanta::bench::milestonesIn(output.readAll());
    // The warm wait starts at the hand-off: what came before it, the
    // moderator spent typing.
    const auto opened = passed.find("opened");
    if (contender.warm() && opened == passed.end()) {
        std::fprintf(stderr, "%s (warm): the dashboard was never opened\n", contender.label);
        return std::nullopt;
    }
    const auto from = contender.warm() ? opened->second : started;
    const auto sinceStart = [from](WebTestServer::Clock::time_point at) {
        return std::chrono::duration<double, std::milli>(at - from).count();
    };
    sample.firstRequestMs = sinceStart(seen->arrived);
    for (const auto& [name, at] : passed) {
        sample.milestoneMs[name] = sinceStart(at);
    }
    return sample;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    int runs = 5;
    int settleMs = 2000;
    int typingMs = 3000;
    const QStringList arguments = QCoreApplication::arguments();
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--runs")) {
            runs = std::max(1, arguments[++i].toInt());
        } else if (arguments[i] == QLatin1String("--settle-ms")) {
            settleMs = std::max(0, arguments[++i].toInt());
        } else if (arguments[i] == QLatin1String("--typing-ms")) {
            typingMs = std::max(0, arguments[++i].toInt());
        }
    }
    ProcessTree::adoptOrphans();

    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot make a working folder\n");
        return 1;
    }
    // A self-signed certificate for 127.0.0.1.
    orvanta::testing::CertificateRequest request;
    request.commonName = "127.0.0.1";
    request.ipAddresses = {"127.0.0.1"};
    const orvanta::testing::Credential identity = orvanta::testing::makeCredential(request);
    WebTestServer server(dashboardOnly);
    if (!server.start(identity)) {
        std::fprintf(stderr, "cannot start the dashboard server\n");
        return 1;
    }
    const QString oursFolder = work.path() + QStringLiteral("/ours");
    if (!makeOurTree(oursFolder)) {
        std::fprintf(stderr, "cannot lay out orvanta's tree from %s\n", ORVANTA_BIN_DIR);
        return 1;
    }
    VirtualDisplay display;
    if (!display.start()) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        return 1;
    }

    const QString dashboardUrl =
        QStringLiteral("https://127.0.0.1:%1%2").arg(server.httpsPort()).arg(QLatin1String(kDashboardPath));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display.name());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
    // Chromium's sandbox refuses to start for root: run by root, both go without it.
    if (geteuid() == 0) {
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    }
    environment.insert(QStringLiteral("ORVANTA_BENCH_DASHBOARD_URL"), dashboardUrl);
    environment.insert(QStringLiteral("ORVANTA_BENCH_SESSION_NAME"), QString::fromLatin1(kSessionName));
    environment.insert(QStringLiteral("ORVANTA_BENCH_CENTER_NAME"), QStringLiteral("Benchmark Centre"));
    environment.insert(QStringLiteral("ORVANTA_BENCH_TYPING_MS"), QString::number(typingMs));
    // Each run's support log in the working folder, not the user's.
    environment.insert(QStringLiteral("XDG_STATE_HOME"), work.path() + QStringLiteral("/state"));
    // The server's certificate is self-signed: both accept it by its pin,
    // orvanta through the login's fallback rule for 127.0.0.1.
    environment.insert(QStringLiteral("ORVANTA_SERVICE_HOST"),
                       QStringLiteral("127.0.0.1:%1").arg(server.httpsPort()));
    environment.insert(QStringLiteral("ORVANTA_FALLBACK_HOSTS"),
                       QStringLiteral("orvanta.example,www.orvanta.example,127.0.0.1"));
    environment.insert(QStringLiteral("ORVANTA_PINNED_SHA256"), identity.sha256Hex());
    const Setting setting{&server, environment, work.path(), settleMs};

    const QString bareFolder = QFileInfo(QStringLiteral(BARE_PROGRAM)).absolutePath();
    Contender oursCold{"orvanta", oursFolder + QStringLiteral("/orvanta"), oursFolder,
                       QStringLiteral("cold")};
    Contender bareCold{"bare", QStringLiteral(BARE_PROGRAM), bareFolder, QStringLiteral("cold")};
    Contender oursWarm{"orvanta", oursFolder + QStringLiteral("/orvanta"), oursFolder,
                       QStringLiteral("warm")};
    Contender bareWarm{"bare", QStringLiteral(BARE_PROGRAM), bareFolder, QStringLiteral("warm")};
    std::vector<Contender*> contenders{&oursCold, &bareCold, &oursWarm, &bareWarm};
    std::printf(
        "display %s, dashboard %s, %d runs each, in turn; warm: the hand-off %d ms after a key is typed; "
        "memory read %d ms after the request\n",
        qPrintable(display.name()), qPrintable(dashboardUrl), runs, typingMs, settleMs);
    std::fflush(stdout);

    // One unmeasured cold run each fills the file cache for both alike.
    for (const Contender* contender : {&oursCold, &bareCold}) {
        if (!runOnce(*contender, {&server, environment, work.path(), 0})) {
            return 1;
        }
    }
    for (int run = 0; run < runs; ++run) {
        // Rotate who goes first, so that none always follows the same one.
        std::vector<Contender*> order = contenders;
        std::rotate(order.begin(), order.begin() + run % static_cast<int>(order.size()), order.end());
        for (Contender* contender : order) {
            const auto sample = runOnce(*contender, setting);
            if (!sample) {
                return 1;
            }
            contender->firstRequestMs.push_back(sample->firstRequestMs);
            for (const auto& [name, ms] : sample->milestoneMs) {
                contender->milestoneMs[name].push_back(ms);
            }
            contender->residentMiB.push_back(sample->memory.residentMiB);
            contender->treeResidentMiB.push_back(sample->memory.treeResidentMiB);
            contender->treeProportionalMiB.push_back(sample->memory.treeProportionalMiB);
            std::printf(
                "run %d %-8s %s first request with the cookie %7.1f ms  resident %6.1f MiB, with helper "
                "processes %6.1f MiB (proportional %6.1f MiB)\n",
                run + 1, contender->label, qPrintable(contender->path), sample->firstRequestMs,
                sample->memory.residentMiB, sample->memory.treeResidentMiB,
                sample->memory.treeProportionalMiB);
            std::fflush(stdout);
        }
    }

    for (const Contender* contender : contenders) {
        std::printf(
            "%-8s %s median first request with the cookie %7.1f ms  median resident %6.1f MiB, with helper "
            "processes %6.1f MiB (proportional %6.1f MiB)\n",
            contender->label, qPrintable(contender->path), median(contender->firstRequestMs),
            median(contender->residentMiB), median(contender->treeResidentMiB),
            median(contender->treeProportionalMiB));
    }
    const std::vector<orvanta::testing::SeenRequest> dashboardRequests = server.requestsFor(kDashboardPath);
    std::printf("dashboard requests without the cookie: %d\n",
                static_cast<int>(std::count_if(dashboardRequests.begin(), dashboardRequests.end(),
                                               [](const auto& seen) { return seen.cookie.isEmpty(); })));
    // Where the time goes: when each milestone was passed (medians, in ms
    // from process start, on the warm path from the hand-off).
    for (const Contender* contender : contenders) {
        QString phases;
        for (const char* name : kMilestones) {
            const auto found = contender->milestoneMs.find(name);
            // On the warm path what came before the hand-off is no wait.
            const bool beforeTheWait =
                contender->warm() && found != contender->milestoneMs.end() && median(found->second) < 0;
            if (found != contender->milestoneMs.end() && !beforeTheWait) {
                phases +=
                    QStringLiteral(" %1 %2,").arg(QLatin1String(name)).arg(median(found->second), 0, 'f', 1);
            }
        }
        std::printf("%-8s %s phases (ms from %s):%s request %.1f\n", contender->label,
                    qPrintable(contender->path), contender->warm() ? "the hand-off" : "process start",
                    qPrintable(phases), median(contender->firstRequestMs));
    }
    const double cold = median(oursCold.firstRequestMs) / median(bareCold.firstRequestMs);
    const double warm = median(oursWarm.firstRequestMs) / median(bareWarm.firstRequestMs);
    std::printf("cold path: ratio %.3f target 1.1\n", cold);
    std::printf("warm path: ratio %.3f target 1.1\n", warm);
    std::printf("ratio %.3f target 1.1\n", std::max(cold, warm));
    return 0;
}
