#include "dashboard_server.h"

#include <httplib.h>

namespace orvanta::bench {

namespace {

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

}  // namespace

DashboardServer::DashboardServer() = default;

DashboardServer::~DashboardServer() {
    if (server_) {
        server_->stop();
    }
    if (listener_.joinable()) {
        listener_.join();
    }
}

bool DashboardServer::start(const std::string& certificateFile, const std::string& keyFile) {
    server_ = std::make_unique<httplib::SSLServer>(certificateFile.c_str(), keyFile.c_str());
    if (!server_->is_valid()) {
        return false;
    }
    // A browser opens spare connections that may never carry a request; one
    // request per connection, short idle waits and a roomy pool keep those
    // from holding up the one that counts.
    server_->set_keep_alive_max_count(1);
    server_->set_read_timeout(2, 0);
    server_->new_task_queue = [] { return new httplib::ThreadPool(16); };
    server_->Get(kDashboardPath, [this](const httplib::Request& request, httplib::Response& response) {
        noteDashboardRequest(request.get_header_value("Cookie"));
        response.set_content(kDashboardPage, "text/html; charset=utf-8");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        return false;
    }
    listener_ = std::thread([this] { server_->listen_after_bind(); });
    return true;
}

void DashboardServer::noteDashboardRequest(const std::string& cookieHeader) {
    const Clock::time_point now = Clock::now();
    {
        std::lock_guard lock(mutex_);
        if (cookieHeader.empty()) {
            ++withoutSessionCookie_;
        } else {
            firstSeen_.try_emplace(cookieHeader, now);
        }
    }
    arrived_.notify_all();
}

std::optional<DashboardServer::Clock::time_point> DashboardServer::waitForCookie(const std::string& cookie,
                                                                                 Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    const bool seen =
        arrived_.wait_until(lock, deadline, [&] { return firstSeen_.find(cookie) != firstSeen_.end(); });
    if (!seen) {
        return std::nullopt;
    }
    return firstSeen_.at(cookie);
}

int DashboardServer::requestsWithoutSessionCookie() const {
    std::lock_guard lock(mutex_);
    return withoutSessionCookie_;
}

}  // namespace orvanta::bench
