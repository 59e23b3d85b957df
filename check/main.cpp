// orvanta-check: tells an exam centre's IT staff, before an exam, whether
// this PC is ready for the moderator client, without credentials and
// without sending a login. Each check runs the client's own code: its
// adapter discovery, its settings, its proxy choice, its trust policy and
// transport, and its web engine.
#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QQuickWindow>
#include <QUrl>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include "check_rules.h"
#include "discovery/system_process_runner.h"
#include "exchange/exchange_limits.h"
#include "exchange/login_client.h"
#include "exchange/trust_policy.h"
#include "probes.h"
#include "readiness_report.h"
#include "web_engine_probe.h"

namespace {

using namespace std::chrono_literals;
using namespace orvanta;

constexpr char kUsage[] =
    "Usage: orvanta-check [--json]\n"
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
    "\n"
    "It reads the environment as the client does: ORVANTA_SERVICE_HOST,\n"
    "ORVANTA_FALLBACK_HOSTS and ORVANTA_PINNED_SHA256 (unless the build is locked),\n"
    "https_proxy and no_proxy, QTWEBENGINE_DISABLE_SANDBOX and the like. Run it as the\n"
    "user and with the environment the client will have.\n"
    "\n"
    "Options:\n"
    "  --json      write one JSON document with the same facts instead of text\n"
    "  -h, --help  show this text\n"
    "\n"
    "Exit status: 0 when every check passed, 1 when any failed or was skipped,\n"
    "2 for a wrong option.\n";

// The network checks wait as long as a login does; the rest have limits of
// their own.
constexpr auto kListingLimit = 20s;
constexpr auto kPageLoadLimit = 60s;

struct Options {
    bool json = false;
};

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--json") {
            options.json = true;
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
    return [environment = QProcessEnvironment::systemEnvironment()](const char* name) {
        return environment.value(QString::fromLatin1(name));
    };
}

// The client's process set-up, before the application object exists; with
// no display to show on, the web engine runs offscreen.
void prepareProcess() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
}

class ReportWriter {
public:
    explicit ReportWriter(bool json) : json_(json) {}

    void add(check::CheckResult result) {
        if (!json_) {
            std::printf("%s\n", qUtf8Printable(check::renderLine(result)));
            std::fflush(stdout);
        }
        report_.checks.push_back(std::move(result));
    }

    int finish() const {
        if (json_) {
            std::printf("%s\n", check::renderJson(report_, QStringLiteral(ORVANTA_VERSION)).dump(2).c_str());
        } else {
            std::printf("%s\n", qUtf8Printable(check::summaryLine(report_)));
        }
        std::fflush(stdout);
        return check::exitCodeFor(report_);
    }

private:
    bool json_;
    check::ReadinessReport report_;
};

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options) {
        return 2;
    }
    prepareProcess();
    QGuiApplication application(argc, argv);

    const app::EnvironmentLookup environment = startupEnvironment();
    const check::SettingsFacts settings = check::probeSettings(environment);
    const app::LoginSettings& inForce = settings.loaded.settings;
    const QUrl endpoint(inForce.loginEndpoint());
    const bool haveHost = !inForce.serviceHost.isEmpty();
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

    check::ExchangeFacts exchange{QStringLiteral("HEAD"), endpoint, {}};
    if (haveHost) {
        auto trust = std::make_shared<const app::TrustPolicy>(inForce);
        auto login = std::make_shared<const app::LoginClient>(trust, limits, environment);
        // Two attempts at most, each ended by the transport's own limits.
        exchange = check::probeEndpoint(login, trust, endpoint, 2 * limits.responseHead + 5s);
    }
    writer.add(check::judgeTls(exchange));
    writer.add(check::judgeEndpoint(exchange));
    writer.add(check::judgeProxy(proxy));
    writer.add(check::judgeWebEngine(check::probeWebEngine(kPageLoadLimit)));
    return writer.finish();
}
