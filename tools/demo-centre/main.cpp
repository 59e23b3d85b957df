// orvanta-demo-centre: a local HTTPS stand-in for an exam centre's login
// service and dashboard.
//
//   orvanta-demo-centre --state DIR [--bind ADDRESS] [--port PORT] [--host NAME] [--page FILE]
//                       [--hold-dashboard]
//
// Prints the centre's address and its certificate's fingerprint
// ("sha256 <hex>"), one per line, then serves until SIGINT or SIGTERM.

#include <httplib.h>
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "centre_service.h"
#include "roster.h"
#include "self_signed_certificate.h"

namespace {

struct Options {
    std::filesystem::path stateFolder;
    std::string bindAddress = "127.0.0.1";
    int port = 8443;
    std::string hostName = "localhost";
    std::optional<std::filesystem::path> signedInPage;
    bool holdDashboard = false;
};

constexpr char kUsage[] =
    "usage: orvanta-demo-centre --state DIR [--bind ADDRESS] [--port PORT] [--host NAME] [--page FILE]\n"
    "                           [--hold-dashboard]\n"
    "  --state DIR      folder for the certificate and the PC bindings (made if missing)\n"
    "  --bind ADDRESS   address to listen on (default 127.0.0.1)\n"
    "  --port PORT      port to listen on (default 8443; 0 picks a free one)\n"
    "  --host NAME      host name in the certificate and the dashboard URL (default localhost)\n"
    "  --page FILE      the signed-in dashboard: this HTML file, read at each request\n"
    "  --hold-dashboard start the dashboard page's answers and never finish them (two minutes\n"
    "                   at most): a centre whose page never ends loading\n";

// Takes a whole decimal number from 0 to 65535: "8443" gives 8443, while "80x" stops at the x and
// "70000" is out of range, so both give nullopt.
std::optional<int> parsePort(const std::string& text) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // otherwise reject a good number.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Empty text needs its own test, because strtol then leaves end on the terminating zero, just
    // as it does after a good number.
    if (text.empty() || *end != '\0' || errno != 0 || value < 0 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        if (flag == "--help" || flag == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (flag == "--hold-dashboard") {
            options.holdDashboard = true;
            continue;
        }
        if (i + 1 >= argc) {
            return std::nullopt;
        }
        const std::string value = argv[++i];
        if (flag == "--state") {
            options.stateFolder = value;
        } else if (flag == "--bind") {
            options.bindAddress = value;
        } else if (flag == "--port") {
            const std::optional<int> port = parsePort(value);
            if (!port) {
                return std::nullopt;
            }
            options.port = *port;
        } else if (flag == "--host") {
            options.hostName = value;
        } else if (flag == "--page") {
            options.signedInPage = value;
        } else {
            return std::nullopt;
        }
    }
    if (options.stateFolder.empty() || options.hostName.empty()) {
        return std::nullopt;
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    // Stop signals are taken by one thread that stops the server; the request
    // threads started later inherit the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    if (options->signedInPage && (!std::filesystem::is_regular_file(*options->signedInPage) ||
                                  !std::ifstream(*options->signedInPage).good())) {
        std::fprintf(stderr, "orvanta-demo-centre: cannot read the page %s\n",
                     options->signedInPage->c_str());
        return 2;
    }

    try {
        std::filesystem::create_directories(options->stateFolder);
        const orvanta::demo::CertificateFiles certificate =
            orvanta::demo::ensureSelfSignedCertificate(options->stateFolder, options->hostName);

        httplib::SSLServer server(certificate.certificate.c_str(), certificate.privateKey.c_str());
        if (!server.is_valid()) {
            std::fprintf(stderr, "orvanta-demo-centre: cannot use the certificate in %s\n",
                         options->stateFolder.c_str());
            return 1;
        }
        int port = options->port;
        if (port == 0) {
            port = server.bind_to_any_port(options->bindAddress);
        } else if (!server.bind_to_port(options->bindAddress, port)) {
            port = -1;
        }
        if (port <= 0) {
            std::fprintf(stderr, "orvanta-demo-centre: cannot listen on %s:%d\n",
                         options->bindAddress.c_str(), options->port);
            return 1;
        }

        const std::string origin = "https://" + options->hostName + ":" + std::to_string(port);
        orvanta::demo::Roster roster(options->stateFolder);
        orvanta::demo::CentreService service(roster, origin, options->signedInPage);
        if (options->holdDashboard) {
            service.holdDashboardOpen();
        }
        service.mount(server);

        std::thread stopper([&server, &service, &stopSignals] {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            service.stop();
            server.stop();
        });

        std::printf("%s\nsha256 %s\n", origin.c_str(), certificate.sha256Hex.c_str());
        std::fflush(stdout);
        const bool served = server.listen_after_bind();

        // A failed listen leaves the stopper waiting: wake it.
        pthread_kill(stopper.native_handle(), SIGTERM);
        stopper.join();
        std::printf("stopped\n");
        std::fflush(stdout);
        return served ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "orvanta-demo-centre: %s\n", error.what());
        return 1;
    }
}
