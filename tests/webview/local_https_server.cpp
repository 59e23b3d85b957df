/*
 * Runs an HTTPS and a plain HTTP server on free local ports and keeps a list of what browsers send
 * to them. start() makes a certificate, sets both servers up alike, binds them and gives each a
 * listening thread. Every handled request passes through the logger into record(), which runs on
 * the servers' threads, so a mutex guards the list that tests read and clear. The dashboard page
 * reports the cookies its script can see through a further request, which lands in the same list.
 */
#include "local_https_server.h"

#include <httplib.h>

#include <QFile>
#include <QProcess>
#include <QSslCertificate>

namespace orvanta::testing {

namespace {

// The dashboard page: it reports what its own scripts can see of cookies.
constexpr char kDashboardPage[] = R"(<!doctype html>
<html><head><title>dashboard</title></head>
<body><p id="marker">dashboard</p>
<script>fetch('/report?seen=' + encodeURIComponent(document.cookie));</script>
</body></html>)";

// Blocks for up to 20 seconds. The key is written without a passphrase so the server can load it
// unattended. A missing openssl program, a timeout and a non-zero exit code all give false.
bool makeCertificate(const QString& folder) {
    QProcess openssl;
    openssl.start(
        QStringLiteral("openssl"),
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
         "-subj", "/CN=centre.test", "-addext", "subjectAltName=DNS:centre.test,DNS:sub.centre.test",
         "-keyout", folder + "/key.pem", "-out", folder + "/cert.pem"});
    return openssl.waitForFinished(20000) && openssl.exitCode() == 0;
}

}  // namespace

// Defined here, where httplib::Server is a complete type; the header only declares it, and the
// unique_ptr members need the full type to delete it.
LocalServers::LocalServers() = default;

bool LocalServers::start(const QString& folder) {
    if (!makeCertificate(folder)) {
        return false;
    }
    QFile pem(folder + "/cert.pem");
    if (!pem.open(QIODevice::ReadOnly)) {
        return false;
    }
    certificateDer_ = QSslCertificate(pem.readAll(), QSsl::Pem).toDer();
    const std::string cert = (folder + "/cert.pem").toStdString();
    const std::string key = (folder + "/key.pem").toStdString();
    https_ = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    http_ = std::make_unique<httplib::Server>();
    for (auto* server : {https_.get(), http_.get()}) {
        const QString scheme = server == https_.get() ? "https" : "http";
        server->set_logger([this, scheme](const httplib::Request& request, const httplib::Response&) {
            record(scheme, &request);
        });
        // One request per connection: idle browser connections would
        // otherwise hold the server's few worker threads.
        server->set_keep_alive_max_count(1);
        // Answers every GET path, including the page's own /report request, so nothing a test
        // opens gives a 404.
        server->Get(".*", [](const httplib::Request& request, httplib::Response& response) {
            if (request.path.find("dashboard") != std::string::npos) {
                response.set_content(kDashboardPage, "text/html");
            } else {
                response.set_content("<!doctype html><p>elsewhere</p>", "text/html");
            }
        });
    }
    // Binding comes before the threads start, so both port numbers are known when start() returns.
    httpsPort_ = https_->bind_to_any_port("127.0.0.1");
    httpPort_ = http_->bind_to_any_port("127.0.0.1");
    if (httpsPort_ <= 0 || httpPort_ <= 0) {
        return false;
    }
    httpsThread_ = std::thread([this] { https_->listen_after_bind(); });
    httpThread_ = std::thread([this] { http_->listen_after_bind(); });
    return true;
}

LocalServers::~LocalServers() {
    // stop() must come before the joins, because the threads stay in listen_after_bind() until
    // then. After a failed start() the pointers may be null and the threads not joinable, hence
    // the checks.
    for (auto* server : {https_.get(), http_.get()}) {
        if (server) {
            server->stop();
        }
    }
    if (httpsThread_.joinable()) {
        httpsThread_.join();
    }
    if (httpThread_.joinable()) {
        httpThread_.join();
    }
}

// The pointer is untyped to keep httplib's request type out of the header; it must point to an
// httplib::Request.
void LocalServers::record(const QString& scheme, const void* raw) {
    const auto& request = *static_cast<const httplib::Request*>(raw);
    SeenRequest seen;
    seen.scheme = scheme;
    seen.host = QString::fromStdString(request.get_header_value("Host"));
    seen.path = QString::fromStdString(request.path);
    seen.cookie = QString::fromStdString(request.get_header_value("Cookie"));
    seen.query = QString::fromStdString(request.get_param_value("seen"));
    std::lock_guard lock(mutex_);
    requests_.push_back(seen);
}

std::vector<SeenRequest> LocalServers::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<SeenRequest> LocalServers::requestsFor(const QString& path) const {
    std::vector<SeenRequest> found;
    // Works on the copy that requests() returns. Taking the mutex here as well would deadlock,
    // since it is not recursive.
    for (const auto& seen : requests()) {
        if (seen.path == path) {
            found.push_back(seen);
        }
    }
    return found;
}

void LocalServers::clear() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

}  // namespace orvanta::testing
