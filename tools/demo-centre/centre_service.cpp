#include "centre_service.h"

#include <openssl/rand.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace orvanta::demo {
namespace {

const char kLoginPath[] = "/center/api/center_login_api.php";
const char kDashboardPath[] = "/center/dashboard.php";
const char kCookieName[] = "PHPSESSID";

// What the handler learnt about the request, for the log line the logger
// writes once the response is sent (both run on the request's thread).
thread_local std::string requestNote;

std::string jsonString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                quoted += "\\\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            default:
                // Without the cast, bytes from 0x80 up would be negative where char is signed, and
                // parts of UTF-8 characters would be escaped as control characters.
                if (static_cast<unsigned char>(c) < 0x20) {
                    // An escape takes six characters and a terminating null, which fits in eight.
                    std::array<char, 8> escaped{};
                    std::snprintf(escaped.data(), escaped.size(), "\\u%04x", c);
                    quoted += escaped.data();
                } else {
                    quoted += c;
                }
        }
    }
    return quoted + "\"";
}

// Works one input character at a time, so the '&' of an entity just written is not escaped again.
// Both quote characters are covered, which makes the result usable inside attribute values too.
std::string htmlText(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::string freshSessionId() {
    std::array<unsigned char, 24> random{};
    // RAND_bytes returns 1 on success. Anything else throws, so no id is ever built from the
    // zero-filled array.
    if (RAND_bytes(random.data(), random.size()) != 1) {
        throw std::runtime_error("no randomness for a session id");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (const unsigned char byte : random) {
        // High half first: 0xa7 becomes "a7". The 24 bytes give an id of 48 characters.
        id += kHex[byte >> 4];
        id += kHex[byte & 0xf];
    }
    return id;
}

// The value of one cookie in a Cookie header ("a=1; PHPSESSID=x; b=2").
std::optional<std::string> cookieValue(const std::string& header, const std::string& name) {
    // Traced with the header above and the name PHPSESSID: "a=1" does not match, the search goes
    // on at index 4, " PHPSESSID=x" loses its leading space, and "x" is returned.
    std::size_t at = 0;
    while (at < header.size()) {
        std::size_t end = header.find(';', at);
        // The last cookie has no semicolon after it. Taking the end of the header puts the next
        // start past its size, which ends the loop.
        if (end == std::string::npos) {
            end = header.size();
        }
        std::string pair = header.substr(at, end - at);
        const std::size_t first = pair.find_first_not_of(' ');
        pair = first == std::string::npos ? std::string() : pair.substr(first);
        // The '=' must follow the name directly, so PHPSESSID2=x does not match. The size test
        // comes first and keeps that index in range. "PHPSESSID=" gives an empty string, not an
        // empty optional, and the first match wins.
        if (pair.size() > name.size() && pair.compare(0, name.size(), name) == 0 &&
            pair[name.size()] == '=') {
            return pair.substr(name.size() + 1);
        }
        at = end + 1;
    }
    return std::nullopt;
}

void answerJson(httplib::Response& response, int status, const std::string& body) {
    response.status = status;
    // A granted login's body carries the session id, so the answer must not be kept in a cache.
    response.set_header("Cache-Control", "no-store");
    response.set_content(body, "application/json; charset=utf-8");
}

void refuse(httplib::Response& response, int status, const std::string& message) {
    answerJson(response, status, "{\"success\":false,\"message\":" + jsonString(message) + "}");
}

// Escapes the title itself but inserts the body as it is, so callers must escape any text they put
// into the body.
std::string page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>" +
           htmlText(title) +
           "</title><style>"
           "body{margin:0;font-family:sans-serif;background:#f4f6f8;color:#1d2733}"
           "header{background:#1f3a5f;color:#fff;padding:16px 32px}"
           "header h1{margin:0;font-size:22px}header p{margin:4px 0 0;opacity:.8}"
           "main{padding:24px 32px}section{background:#fff;border-radius:8px;padding:16px 24px;"
           "margin-bottom:16px;box-shadow:0 1px 3px rgba(0,0,0,.12)}"
           "table{border-collapse:collapse;width:100%}th,td{text-align:left;padding:8px;"
           "border-bottom:1px solid #e3e7ec}th{color:#5a6878;font-weight:600}"
           "</style></head><body>" +
           body + "</body></html>\n";
}

std::string signedInPage(const Moderator& moderator) {
    return page(
        moderator.centerName + " - Dashboard",
        "<header><h1 id=\"centre-name\">" + htmlText(moderator.centerName) +
            "</h1><p>Signed in as <span id=\"moderator-name\">" + htmlText(moderator.moderatorName) +
            "</span></p></header><main>"
            "<section><h2>Today's sittings</h2><table>"
            "<tr><th>Time</th><th>Paper</th><th>Room</th><th>Candidates</th><th>Status</th></tr>"
            "<tr><td>09:00</td><td>Mathematics Paper 1</td><td>Hall A</td><td>124</td><td>Ready</td></tr>"
            "<tr><td>11:30</td><td>English Language</td><td>Hall B</td><td>98</td><td>Ready</td></tr>"
            "<tr><td>14:00</td><td>Physics Practical</td><td>Lab 2</td><td>32</td><td>Setting up</td></tr>"
            "</table></section>"
            "<section><h2>Notices</h2><p>Collect the sealed papers from the secure store 30 minutes "
            "before each sitting.</p></section></main>");
}

std::string signedOutPage() {
    return page("Dashboard - not signed in",
                "<header><h1>Exam centre dashboard</h1></header><main><section>"
                "<h2 id=\"not-signed-in\">You are not signed in</h2>"
                "<p>Sign in with the moderator client to open the dashboard.</p></section></main>");
}

}  // namespace

CentreService::CentreService(Roster& roster, std::string origin,
                             std::optional<std::filesystem::path> signedInPage)
    : roster_(roster), origin_(std::move(origin)), signedInPage_(std::move(signedInPage)) {}

void CentreService::mount(httplib::Server& server) {
    server.Post(kLoginPath, [this](const httplib::Request& request, httplib::Response& response) {
        login(request, response);
    });
    // A deployed login script takes only POST; asked otherwise (orvanta-check
    // asks with HEAD, which the server routes here) it says so.
    server.Get(kLoginPath, [](const httplib::Request& /*request*/, httplib::Response& response) {
        response.set_header("Allow", "POST");
        refuse(response, 405, "Send the login as a POST request.");
    });
    server.Get(kDashboardPath, [this](const httplib::Request& request, httplib::Response& response) {
        dashboard(request, response);
    });
    server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
        // The path only: a query string could carry anything.
        std::printf("%s %s %d%s%s\n", request.method.c_str(), request.path.c_str(), response.status,
                    requestNote.empty() ? "" : " ", requestNote.c_str());
        std::fflush(stdout);
        requestNote.clear();
    });
}

void CentreService::login(const httplib::Request& request, httplib::Response& response) {
    // httplib keeps the fields of a multipart form among its files, so has_file is how a plain
    // field is tested for. One missing field is enough for a 400.
    if (!request.is_multipart_form_data() || !request.has_file("user_id") || !request.has_file("password") ||
        !request.has_file("mac_address")) {
        requestNote = "refused: not a login form";
        refuse(response, 400, "Send user_id, password and mac_address as a multipart form.");
        return;
    }
    const std::string userId = request.get_file_value("user_id").content;
    const std::string password = request.get_file_value("password").content;
    const std::string mac = request.get_file_value("mac_address").content;
    // Quoting through jsonString turns line breaks in the user id into escapes, so the entry stays
    // on one log line.
    requestNote = "user=" + jsonString(userId) + " ";

    // Filled in by admit and read only after Granted; the other verdicts return first.
    Moderator moderator;
    switch (roster_.admit(userId, password, mac, moderator)) {
        case Roster::Verdict::WrongCredentials:
            requestNote += "refused: wrong user id or password";
            // Refusals by the roster are sent with status 200, unlike the 400 for a malformed
            // form, so a client must read the success field.
            refuse(response, 200, "Invalid User ID or Password.");
            return;
        case Roster::Verdict::BadMac:
            requestNote += "refused: not a MAC address";
            refuse(response, 200, "The MAC address sent is not valid.");
            return;
        case Roster::Verdict::BoundElsewhere:
            requestNote += "refused: bound to another PC";
            refuse(response, 200, "This account is registered to another PC. Ask the centre to release it.");
            return;
        case Roster::Verdict::Granted:
            break;
    }
    const std::string sessionId = openSession(moderator);
    requestNote += "granted";
    answerJson(response, 200,
               "{\"success\":true,\"session_id\":" + jsonString(sessionId) +
                   ",\"dashboard_url\":" + jsonString(origin_ + kDashboardPath) +
                   ",\"center_name\":" + jsonString(moderator.centerName) +
                   ",\"moderator_name\":" + jsonString(moderator.moderatorName) + "}");
}

void CentreService::dashboard(const httplib::Request& request, httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    std::optional<std::string> sessionId;
    if (request.has_header("Cookie")) {
        sessionId = cookieValue(request.get_header_value("Cookie"), kCookieName);
    }
    const std::optional<Moderator> owner = sessionId ? sessionOwner(*sessionId) : std::nullopt;
    if (!owner) {
        requestNote = sessionId ? "cookie=unknown" : "cookie=none";
        response.set_content(signedOutPage(), "text/html; charset=utf-8");
        return;
    }
    requestNote = "cookie=valid user=" + jsonString(owner->userId);
    std::string page;
    if (!signedInPage_) {
        page = signedInPage(*owner);
    } else {
        std::ifstream file(*signedInPage_, std::ios::binary);
        std::ostringstream content;
        if (file.is_open()) {
            content << file.rdbuf();
        }
        if (!file.is_open() || file.bad()) {
            requestNote += " page unreadable";
            response.status = 500;
            response.set_content("The dashboard page " + signedInPage_->string() + " cannot be read.\n",
                                 "text/plain; charset=utf-8");
            return;
        }
        page = content.str();
    }
    if (!holdDashboard_) {
        response.set_content(page, "text/html; charset=utf-8");
        return;
    }
    // Said now: the request's own line comes only when the answer ends.
    std::printf("GET %s held open %s\n", request.path.c_str(), requestNote.c_str());
    std::fflush(stdout);
    const std::string start = page.substr(0, 2048);
    response.set_chunked_content_provider(
        "text/html; charset=utf-8", [this, start, written = false](size_t, httplib::DataSink& sink) mutable {
            if (!written) {
                written = true;
                return sink.write(start.data(), start.size());
            }
            for (int tenth = 0; tenth < 1200 && !stopping_ && sink.is_writable(); ++tenth) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            sink.done();
            return true;
        });
}

std::string CentreService::openSession(const Moderator& moderator) {
    // The id is generated before the lock is taken, so the mutex is held only for the map write.
    const std::string id = freshSessionId();
    const std::lock_guard lock(sessionsMutex_);
    sessions_[id] = moderator;
    return id;
}

std::optional<Moderator> CentreService::sessionOwner(const std::string& sessionId) {
    const std::lock_guard lock(sessionsMutex_);
    const auto found = sessions_.find(sessionId);
    if (found == sessions_.end()) {
        return std::nullopt;
    }
    // Returns a copy, made while the lock is held, so the caller can build the page without
    // holding the mutex.
    return found->second;
}

}  // namespace orvanta::demo
