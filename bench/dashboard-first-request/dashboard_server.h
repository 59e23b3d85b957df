// The benchmark's dashboard: an HTTPS server on 127.0.0.1 with a certificate
// made when the benchmark starts. It notes when each session's cookie first
// arrives with a request for the dashboard page.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace httplib {
class SSLServer;
}

namespace orvanta::bench {

inline constexpr char kDashboardPath[] = "/center/dashboard.php";

class DashboardServer {
public:
    using Clock = std::chrono::steady_clock;

    DashboardServer();
    ~DashboardServer();
    DashboardServer(const DashboardServer&) = delete;
    DashboardServer& operator=(const DashboardServer&) = delete;

    // Starts on a free port with the certificate and key in these PEM files.
    bool start(const std::string& certificateFile, const std::string& keyFile);
    int port() const { return port_; }

    // Waits until the dashboard page is asked for with exactly the cookie
    // `cookie` ("name=value"); the moment the request arrived, or nothing at
    // the deadline.
    std::optional<Clock::time_point> waitForCookie(const std::string& cookie, Clock::time_point deadline);
    // How many requests for the dashboard page came without a cookie.
    int requestsWithoutSessionCookie() const;

private:
    void noteDashboardRequest(const std::string& cookieHeader);

    std::unique_ptr<httplib::SSLServer> server_;
    std::thread listener_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::map<std::string, Clock::time_point> firstSeen_;
    int withoutSessionCookie_ = 0;
};

}  // namespace orvanta::bench
