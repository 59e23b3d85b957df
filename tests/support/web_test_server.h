// A web server on 127.0.0.1 for tests and benchmarks (cpp-httplib): HTTPS
// with a made certificate and, where a case needs it, plain HTTP on a second
// port. It answers GET requests with the pages it is given and records every
// request once answered, with the moment it arrived. For wire-level cases,
// see tls_test_server.h.
#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "test_certificates.h"

namespace httplib {
class Server;
}

namespace orvanta::testing {

struct SeenRequest {
    using Clock = std::chrono::steady_clock;

    QString scheme;  // "https" or "http"
    QString host;    // the Host header
    QString path;
    QString cookie;  // the Cookie header, empty when none
    std::map<QString, QString> parameters;
    Clock::time_point arrived;

    // The query parameter's value, empty when it is absent.
    QString parameter(const QString& name) const;
};

class WebTestServer {
public:
    using Clock = SeenRequest::Clock;
    // The HTML page for a GET of `path`, answered with status 200; nothing
    // for a 404. Called on the server's threads.
    using Pages = std::function<std::optional<QByteArray>(const QString& path)>;
    enum class Listeners { HttpsOnly, HttpsAndHttp };

    explicit WebTestServer(Pages pages);
    ~WebTestServer();
    WebTestServer(const WebTestServer&) = delete;
    WebTestServer& operator=(const WebTestServer&) = delete;

    // Listens on free ports with `identity` for HTTPS. False when a server
    // could not start.
    bool start(const Credential& identity, Listeners listeners = Listeners::HttpsOnly);
    int httpsPort() const { return httpsPort_; }
    // 0 unless started with plain HTTP.
    int httpPort() const { return httpPort_; }

    std::vector<SeenRequest> requests() const;
    std::vector<SeenRequest> requestsFor(const QString& path) const;
    void clear();
    // Blocks (without an event loop) until a request for `path` has come
    // with exactly this Cookie header; the first such request, or nothing at
    // the deadline.
    std::optional<SeenRequest> waitForRequest(const QString& path, const QString& cookie,
                                              Clock::time_point deadline) const;

private:
    bool listen(httplib::Server& server, const QString& scheme, int& port, std::thread& listener);
    void record(SeenRequest seen);

    Pages pages_;
    std::unique_ptr<httplib::Server> https_;
    std::unique_ptr<httplib::Server> http_;
    std::thread httpsListener_;
    std::thread httpListener_;
    int httpsPort_ = 0;
    int httpPort_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<SeenRequest> requests_;
};

}  // namespace orvanta::testing
