// bench_dashboard_first_request: from process start to a local HTTPS
// dashboard receiving its first request that carries the session cookie.
// Ours is the client's host, engine, web-view plug-in and dashboard screen,
// opened straight with a session hand-off; the reference is a bare Qt
// WebEngine view that sets the same cookie and loads the same URL. Both run
// on one private virtual display, alternately, several times; medians
// compared, and the resident memory of both once the page is in.
//
//   bench_dashboard_first_request [--runs N] [--settle-ms MS]
//
// The last line is "ratio <ours/bare> target 1.1".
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
#include <cstdio>
#include <optional>
#include <vector>

#include "common/bench_support.h"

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
// everything else is linked.
bool makeOurTree(const QString& folder) {
    const QDir bin(QStringLiteral(ORVANTA_BIN_DIR));
    QDir tree(folder);
    if (!tree.mkpath(QStringLiteral("data")) ||
        !QFile::copy(bin.filePath(QStringLiteral("orvanta")), tree.filePath(QStringLiteral("orvanta")))) {
        return false;
    }
    for (const QFileInfo& library : bin.entryInfoList({QStringLiteral("*.so*")}, QDir::Files)) {
        if (!QFile::link(library.absoluteFilePath(), tree.filePath(library.fileName()))) {
            return false;
        }
    }
    return QFile::copy(QStringLiteral(BENCH_APP_LIBRARY), tree.filePath(QStringLiteral("data/app.so"))) &&
           QFile::link(bin.filePath(QStringLiteral("data/app_assets")),
                       tree.filePath(QStringLiteral("data/app_assets")));
}

struct Sample {
    double firstRequestMs = 0;
    Memory memory;
};

struct Contender {
    const char* label;
    QString program;
    QString folder;
    std::vector<double> firstRequestMs;
    std::vector<double> residentMiB;
    std::vector<double> treeResidentMiB;
    std::vector<double> treeProportionalMiB;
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
    const QString log =
        QStringLiteral("%1/%2.log").arg(setting.logFolder, QString::fromLatin1(contender.label));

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
    sample.firstRequestMs = std::chrono::duration<double, std::milli>(seen->arrived - started).count();
    sample.memory = program.memory();
    program.stop();
    return sample;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    int runs = 5;
    int settleMs = 2000;
    const QStringList arguments = QCoreApplication::arguments();
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--runs")) {
            runs = std::max(1, arguments[++i].toInt());
        } else if (arguments[i] == QLatin1String("--settle-ms")) {
            settleMs = std::max(0, arguments[++i].toInt());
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
    // The server's certificate is self-signed: both accept it by its pin,
    // orvanta through the login's fallback rule for 127.0.0.1.
    environment.insert(QStringLiteral("ORVANTA_SERVICE_HOST"),
                       QStringLiteral("127.0.0.1:%1").arg(server.httpsPort()));
    environment.insert(QStringLiteral("ORVANTA_FALLBACK_HOSTS"),
                       QStringLiteral("orvanta.example,www.orvanta.example,127.0.0.1"));
    environment.insert(QStringLiteral("ORVANTA_PINNED_SHA256"), identity.sha256Hex());
    const Setting setting{&server, environment, work.path(), settleMs};

    Contender ours{"orvanta", oursFolder + QStringLiteral("/orvanta"), oursFolder, {}, {}, {}, {}};
    Contender bare{"bare",
                   QStringLiteral(BARE_PROGRAM),
                   QFileInfo(QStringLiteral(BARE_PROGRAM)).absolutePath(),
                   {},
                   {},
                   {},
                   {}};
    std::printf("display %s, dashboard %s, %d runs each, alternating; memory read %d ms after the request\n",
                qPrintable(display.name()), qPrintable(dashboardUrl), runs, settleMs);
    std::fflush(stdout);

    // One unmeasured run each fills the file cache for both alike.
    for (const Contender* contender : {&ours, &bare}) {
        if (!runOnce(*contender, {&server, environment, work.path(), 0})) {
            return 1;
        }
    }
    for (int run = 0; run < runs; ++run) {
        // Alternate who goes first, so neither always follows the other.
        Contender* order[2] = {&ours, &bare};
        if (run % 2) {
            std::swap(order[0], order[1]);
        }
        for (Contender* contender : order) {
            const auto sample = runOnce(*contender, setting);
            if (!sample) {
                return 1;
            }
            contender->firstRequestMs.push_back(sample->firstRequestMs);
            contender->residentMiB.push_back(sample->memory.residentMiB);
            contender->treeResidentMiB.push_back(sample->memory.treeResidentMiB);
            contender->treeProportionalMiB.push_back(sample->memory.treeProportionalMiB);
            std::printf(
                "run %d %-8s first request with the cookie %7.1f ms  resident %6.1f MiB, with helper "
                "processes "
                "%6.1f MiB (proportional %6.1f MiB)\n",
                run + 1, contender->label, sample->firstRequestMs, sample->memory.residentMiB,
                sample->memory.treeResidentMiB, sample->memory.treeProportionalMiB);
            std::fflush(stdout);
        }
    }

    for (const Contender* contender : {&ours, &bare}) {
        std::printf(
            "%-8s median first request with the cookie %7.1f ms  median resident %6.1f MiB, with helper "
            "processes %6.1f MiB (proportional %6.1f MiB)\n",
            contender->label, median(contender->firstRequestMs), median(contender->residentMiB),
            median(contender->treeResidentMiB), median(contender->treeProportionalMiB));
    }
    const std::vector<orvanta::testing::SeenRequest> dashboardRequests = server.requestsFor(kDashboardPath);
    std::printf("dashboard requests without the cookie: %d\n",
                static_cast<int>(std::count_if(dashboardRequests.begin(), dashboardRequests.end(),
                                               [](const auto& seen) { return seen.cookie.isEmpty(); })));
    std::printf("ratio %.3f target 1.1\n", median(ours.firstRequestMs) / median(bare.firstRequestMs));
    return 0;
}
