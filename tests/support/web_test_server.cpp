#include "web_test_server.h"

#include <httplib.h>

#include <algorithm>
#include <utility>

namespace orvanta::testing {

namespace {

// When the request being handled arrived: cpp-httplib takes a request from
// routing to logging on one thread.
thread_local SeenRequest::Clock::time_point requestArrived;

}  // namespace

QString SeenRequest::parameter(const QString& name) const {
    const auto found = parameters.find(name);
    return found == parameters.end() ? QString() : found->second;
}

WebTestServer::WebTestServer(Pages pages) : pages_(std::move(pages)) {}

WebTestServer::~WebTestServer() {
    for (httplib::Server* server : {https_.get(), http_.get()}) {
        if (server) {
            server->stop();
        }
    }
    for (std::thread* listener : {&httpsListener_, &httpListener_}) {
        if (listener->joinable()) {
            listener->join();
        }
    }
}

bool WebTestServer::start(const Credential& identity, Listeners listeners) {
    // The server's context holds its own references to both.
    https_ = std::make_unique<httplib::SSLServer>(identity.certificate.get(), identity.key.get());
    if (!https_->is_valid() || !listen(*https_, QStringLiteral("https"), httpsPort_, httpsListener_)) {
        return false;
    }
    if (listeners == Listeners::HttpsAndHttp) {
        http_ = std::make_unique<httplib::Server>();
        return listen(*http_, QStringLiteral("http"), httpPort_, httpListener_);
    }
    return true;
}

bool WebTestServer::listen(httplib::Server& server, const QString& scheme, int& port, std::thread& listener) {
    // A browser opens spare connections that may never carry a request; one
    // request per connection, short idle waits and a roomy pool keep those
    // from holding up the one that counts.
    server.set_keep_alive_max_count(1);
    server.set_read_timeout(2, 0);
    server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    server.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        requestArrived = Clock::now();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Recorded once answered: a test that sees a request knows the client
    // has its answer (the logger runs after the response is written).
    server.set_logger([this, scheme](const httplib::Request& request, const httplib::Response&) {
        SeenRequest seen;
        seen.arrived = std::exchange(requestArrived, Clock::time_point());
        if (seen.arrived == Clock::time_point()) {
            seen.arrived = Clock::now();
        }
        seen.scheme = scheme;
        seen.host = QString::fromStdString(request.get_header_value("Host"));
        seen.path = QString::fromStdString(request.path);
        seen.cookie = QString::fromStdString(request.get_header_value("Cookie"));
        for (const auto& [name, value] : request.params) {
            seen.parameters.try_emplace(QString::fromStdString(name), QString::fromStdString(value));
        }
        record(std::move(seen));
    });
    server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        if (const std::optional<QByteArray> page = pages_(QString::fromStdString(request.path))) {
            response.set_content(page->toStdString(), "text/html; charset=utf-8");
        } else {
            response.status = 404;
        }
    });
    port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        return false;
    }
    listener = std::thread([&server] { server.listen_after_bind(); });
    // A stop before the listener runs would be lost and leave it serving.
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (!server.is_running() && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return server.is_running();
}

void WebTestServer::record(SeenRequest seen) {
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(seen));
    }
    arrived_.notify_all();
}

std::vector<SeenRequest> WebTestServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<SeenRequest> WebTestServer::requestsFor(const QString& path) const {
    std::vector<SeenRequest> found;
    for (SeenRequest& seen : requests()) {
        if (seen.path == path) {
            found.push_back(std::move(seen));
        }
    }
    return found;
}

void WebTestServer::clear() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

std::optional<SeenRequest> WebTestServer::waitForRequest(const QString& path, const QString& cookie,
                                                         Clock::time_point deadline) const {
    std::unique_lock lock(mutex_);
    const auto matches = [&](const SeenRequest& seen) { return seen.path == path && seen.cookie == cookie; };
    std::optional<SeenRequest> first;
    arrived_.wait_until(lock, deadline, [&] {
        const auto found = std::find_if(requests_.begin(), requests_.end(), matches);
        if (found != requests_.end()) {
            first = *found;
        }
        return first.has_value();
    });
    return first;
}

}  // namespace orvanta::testing
