// orvanta-check: tells an exam centre's IT staff, before an exam, whether
// this PC is ready for the moderator client, without credentials and
// without sending a login. Each check runs the client's own code: its
// adapter discovery, its settings, its proxy choice, its trust policy and
// transport, and its web engine.
#include <unistd.h>
#include <QDateTime>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QProcessEnvironment>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include "check_rules.h"
#include "discovery/system_process_runner.h"
#include "exchange/transport/exchange_limits.h"
#include "exchange/trust/authority_store.h"
#include "exchange/trust/trust_policy.h"
#include "login/answer/masked_messages.h"
#include "probes.h"
#include "readiness_report.h"
#include "support_report.h"
#include "web_engine_probe.h"

namespace {

using namespace std::chrono_literals;
using namespace orvanta;

Q_LOGGING_CATEGORY(lcCheck, "orvanta.check")

constexpr char kUsage[] =
    "Usage: orvanta-check [--json] [--report FILE]\n"
    "\n"
    "Tells whether this PC is ready for the orvanta moderator client, without any\n"
    "credentials and without sending a login. It checks, with the client's own code:\n"
    "  adapter     the adapter address (MAC) the login screen would show, and its connection\n"
    "  settings    the service host, fallback hosts and pinned certificates in force, and\n"
    "              where each came from (built in or the environment)\n"
    "  resolution  the service host's name resolution\n"
    "  tls         the service host's certificate: validated by the system's roots, accepted\n"
    "              by a pin, or refused and why (validating first, then the pinned fallback)\n"
    "  endpoint    whether the login endpoint answers a HEAD request (nothing is posted)\n"
    "  proxy       the proxy the login goes through, if any (credentials never shown)\n"
    "  web-engine  whether the dashboard's browser can start here and load a page\n"
    "  clients     the clients of this user that run now, and whether each runs the build\n"
    "              installed now (one started before an update keeps the old settings and\n"
    "              pins until it restarts into it)\n"
    "\n"
    "It reads the environment as the client does: ORVANTA_SERVICE_HOST,\n"
    "ORVANTA_FALLBACK_HOSTS and ORVANTA_PINNED_SHA256 (unless the build is locked),\n"
    "https_proxy and no_proxy, QTWEBENGINE_DISABLE_SANDBOX and the like. Run it as the\n"
    "user and with the environment the client will have.\n"
    "\n"
    "Options:\n"
    "  --json         write one JSON document with the same facts instead of text\n"
    "  --report FILE  also write a support report to FILE, for the support desk: the\n"
    "                 checks, the PC's name, the versions, the running clients, the\n"
    "                 settings, the environment the client reads and the end of the\n"
    "                 support log, with nothing secret in it\n"
    "  --version      show the version and end\n"
    "  -h, --help     show this text\n"
    "\n"
    "Exit status: 0 when every check passed, 1 when any failed or was skipped,\n"
    "2 for a wrong option, 3 when the report could not be written.\n";

// The network checks wait as long as a login does; the rest have limits of
// their own.
constexpr auto kListingLimit = 20s;
constexpr auto kPageLoadLimit = 60s;

// How many lines of each file of the support log the report keeps.
constexpr int kLogLinesInReport = 400;

// Filled once by parseOptions and only read after that. A reportFile without a value means no
// support report was asked for.
struct Options {
    bool json = false;
    std::optional<QString> reportFile;
};

// Reads the arguments from left to right and stops at the first that ends the run. So "--help
// --bogus" shows the help and exits with 0, while "--bogus --help" is refused. When it returns
// nothing, the reason and the usage are already on standard error and main only has to return 2.
std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--json") {
            options.json = true;
        } else if (argument == "--report") {
            // A missing name and an empty one ("--report ''") are both refused here. Whatever else
            // follows is taken as the file name, even if it begins with a dash.
            if (i + 1 >= argc || std::string_view(argv[i + 1]).empty()) {
                std::fprintf(stderr, "orvanta-check: --report needs the name of the file to write\n\n%s",
                             kUsage);
                return std::nullopt;
            }
            // The increment steps over the name, so the loop does not read it as an option of its
            // own. Given twice, the last --report wins.
            options.reportFile = QString::fromLocal8Bit(argv[++i]);
        } else if (argument == "--version") {
            std::printf("orvanta-check %s\n", ORVANTA_VERSION);
            std::exit(0);
        } else if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else {
            std::fprintf(stderr, "orvanta-check: unknown option \"%s\"\n\n%s", argv[i], kUsage);
            return std::nullopt;
        }
    }
    return options;
}

// The environment as the process started with it, as the client reads it.
app::EnvironmentLookup startupEnvironment() {
    // The lambda owns a copy of the environment taken when this function is called, so later
    // changes to the process environment do not reach the lookups. An unset variable gives a null
    // string, which isEmpty() treats like one set to nothing.
    return [environment = QProcessEnvironment::systemEnvironment()](const char* name) {
        return environment.value(QString::fromLatin1(name));
    };
}

// The client's process set-up, before the application object exists; with
// no display to show on, the web engine runs offscreen.
void prepareProcess() {
    // A variable that is set but empty counts as unset here. A platform the user chose in
    // QT_QPA_PLATFORM is kept. This has to happen before QGuiApplication is constructed, because
    // the constructor loads the platform plugin and ends the process when none can start, as in a
    // remote shell without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Qt reads this attribute while the application object is constructed, so setting it later has
    // no effect. The web engine needs the shared contexts to hand its rendered pages to the Qt
    // Quick scene, which must then draw with OpenGL too.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
}

// Collects the results in the order they are added, which is the order of the report. As text,
// each line is printed as soon as its check is judged; as JSON, nothing is printed until finish(),
// so standard output holds exactly one document.
class ReportWriter {
public:
    explicit ReportWriter(bool json) : json_(json) {}

    void add(check::CheckResult result) {
        if (!json_) {
            std::printf("%s\n", qUtf8Printable(check::renderLine(result)));
            // Standard output is buffered in blocks when it goes to a pipe or file; without the
            // flush, finished lines would stay hidden while a slow check runs.
            std::fflush(stdout);
        }
        // The result is moved away here, so it must be rendered before this line.
        report_.checks.push_back(std::move(result));
    }

    int finish() const {
        if (json_) {
            std::printf("%s\n", json().c_str());
        } else {
            std::printf("%s\n", qUtf8Printable(check::summaryLine(report_)));
        }
        std::fflush(stdout);
        return check::exitCodeFor(report_);
    }

    // Works in both modes: the support report includes this JSON even when the user sees text.
    std::string json() const { return check::renderJson(report_, QStringLiteral(ORVANTA_VERSION)).dump(2); }
    const check::ReadinessReport& report() const { return report_; }

private:
    bool json_;
    check::ReadinessReport report_;
};

// The facts of the support report that the checks did not gather.
check::SupportFacts supportFacts(const app::EnvironmentLookup& environment,
                                 const check::SettingsFacts& settings, const check::WebEngineFacts& webEngine,
                                 const check::ClientsFacts& clients) {
    check::SupportFacts facts;
    facts.hostName = QSysInfo::machineHostName();
    facts.clients = clients;
    facts.generatedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    facts.clientVersion = QStringLiteral(ORVANTA_VERSION);
    facts.qtRuntimeVersion = QString::fromLatin1(qVersion());
    facts.qtBuildVersion = QStringLiteral(QT_VERSION_STR);
    facts.webEngineVersion = webEngine.version;
    facts.packages = check::probePackageVersions(
        {QStringLiteral("orvanta"), QStringLiteral("libqt6webenginecore6"), QStringLiteral("libqt6core6")},
        5s);
    facts.system = QSysInfo::prettyProductName() + QStringLiteral(", kernel ") + QSysInfo::kernelVersion();
    // The effective user counts, so a run through sudo is reported as root.
    facts.runAsRoot = geteuid() == 0;
    facts.settings = settings;
    // Only the variables on this list are looked up, so nothing else from the environment enters
    // the report through here; unset and empty ones are left out.
    for (const QString& name : check::reportedVariables()) {
        const QString value = environment(name.toLatin1().constData());
        if (!value.isEmpty()) {
            facts.environment.emplace_back(name, value);
        }
    }
    facts.logFolder = check::supportLogFolder(environment);
    // The rotated file holds the older lines.
    for (const char* file : {"/orvanta.log.1", "/orvanta.log"}) {
        facts.logFiles.push_back(
            check::probeLogFile(facts.logFolder + QLatin1StringView(file), kLogLinesInReport));
    }
    return facts;
}

// Writes the report whole or not at all; says why when it cannot.
bool writeReport(const QString& path, const QString& text) {
    // A returned value is the description of a failure; an empty optional means the file was
    // written.
    if (const std::optional<QString> problem = check::writeReportFile(path, text.toUtf8())) {
        // Both values go into one arg() call, which replaces the markers in a single pass, so a
        // path that itself contains "%2" stays as it is.
        qCWarning(lcCheck).noquote()
            << QStringLiteral("the report could not be written to %1: %2").arg(path, *problem);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Parsed before Qt sees the arguments, so --help and a wrong option need no display. It also
    // means that Qt's own options, such as -platform, are refused as unknown.
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options) {
        return 2;
    }
    // What Qt, the web engine and the transport say on standard error passes
    // the client's mask and is written on one line.
    app::maskMessagesOfThisProcess(app::MessageLines::EscapedToOneLine);
    prepareProcess();
    QGuiApplication application(argc, argv);

    // The settings, the proxy, the endpoint probe and the support report all use this one lookup,
    // so they cannot disagree about a variable.
    const app::EnvironmentLookup environment = startupEnvironment();
    const check::SettingsFacts settings = check::probeSettings(environment);
    const app::LoginSettings& inForce = settings.loaded.settings;
    const QUrl endpoint(inForce.loginEndpoint());
    const bool haveHost = !inForce.serviceHost.isEmpty();
    // Probed well before its line in the report, because the resolution check needs to know
    // whether a proxy will resolve the name.
    const check::ProxyFacts proxy = check::probeProxy(endpoint, environment);
    const bool throughProxy =
        proxy.type == app::ProxyChoice::Type::Http || proxy.type == app::ProxyChoice::Type::Socks5;

    ReportWriter writer(options->json);
    app::SystemProcessRunner runner;
    writer.add(check::judgeAdapter(check::probeAdapter(runner, kListingLimit)));
    writer.add(check::judgeSettings(settings));

    const app::ExchangeLimits limits;
    writer.add(check::judgeResolution(
        check::probeResolution(haveHost ? endpoint.host() : QString(), throughProxy, limits.connection)));

    // These facts stand when no host is configured: no request is made, and the TLS and endpoint
    // checks are still judged and reported.
    check::ExchangeFacts exchange{QStringLiteral("HEAD"), endpoint, {}, inForce.pinnedSha256};
    // The overall limit leaves room for two full waits for a response head plus five seconds; a
    // responseHead of 20 s would give 45 s.
    if (haveHost) {
        // Two attempts at most, each ended by the transport's own limits.
        exchange = check::probeEndpoint(app::makeTrustPolicy(inForce), limits, environment, endpoint,
                                        2 * limits.responseHead + 5s);
    }
    // The probe's result replaced the whole struct, including the pins set above, so they are put
    // back for the TLS check to list.
    exchange.pins = inForce.pinnedSha256;
    writer.add(check::judgeTls(exchange));
    writer.add(check::judgeEndpoint(exchange));
    writer.add(check::judgeProxy(proxy));
    const check::WebEngineFacts webEngine = check::probeWebEngine(kPageLoadLimit);
    writer.add(check::judgeWebEngine(webEngine));
    const check::ClientsFacts clients =
        check::probeRunningClients(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    writer.add(check::judgeClients(clients));
    // The results are printed before the support report is attempted, so a failed write does not
    // cost the user the checks.
    const int exitCode = writer.finish();

    if (options->reportFile) {
        const QString text =
            check::renderSupportReport(supportFacts(environment, settings, webEngine, clients),
                                       writer.report(), QString::fromStdString(writer.json()));
        if (!writeReport(*options->reportFile, text)) {
            // This takes the place of the checks' own status: a failed check together with an
            // unwritable report gives 3, not 1.
            return 3;
        }
        // Goes to standard error so that a script reading --json gets nothing but the document on
        // standard output.
        std::fprintf(stderr, "The support report is in %s\n", qUtf8Printable(*options->reportFile));
    }
    return exitCode;
}
