#pragma once

#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "roster.h"

namespace orvanta::demo {

// The login endpoint and the dashboard page, mounted on an HTTPS server.
// Each request is logged as one line on standard output; passwords and
// session ids never are.
class CentreService {
public:
    // `origin` is "https://<host>:<port>", the base of the dashboard URL.
    // With `signedInPage`, a signed-in moderator's dashboard is that HTML
    // file, read at each request, instead of the built-in page.
    CentreService(Roster& roster, std::string origin, std::optional<std::filesystem::path> signedInPage = {});

    void mount(httplib::Server& server);

    // The dashboard's answers start and are never finished (for two minutes
    // at most, or until stop()): a centre whose page never ends loading.
    void holdDashboardOpen() { holdDashboard_ = true; }
    // Ends every answer held open.
    void stop() { stopping_ = true; }

private:
    void login(const httplib::Request& request, httplib::Response& response);
    void dashboard(const httplib::Request& request, httplib::Response& response);

    std::string openSession(const Moderator& moderator);
    std::optional<Moderator> sessionOwner(const std::string& sessionId);

    Roster& roster_;
    std::string origin_;
    std::optional<std::filesystem::path> signedInPage_;
    std::mutex sessionsMutex_;
    std::map<std::string, Moderator> sessions_;
    bool holdDashboard_ = false;
    std::atomic<bool> stopping_ = false;
};

}  // namespace orvanta::demo
