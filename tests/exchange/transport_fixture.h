// What the real-server tests of the login exchange share: certificates made
// once per run, a login client with the test's own trust policy, a way to
// run one login on the event loop, and what a server saw.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <chrono>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <variant>

#include "environment_lookup.h"
#include "exchange/login/login_client.h"
#include "tls_test_server.h"

namespace orvanta::app::transport_tests {

using namespace std::chrono_literals;
using Kind = ExchangeError::Kind;
using testing::Credential;
using testing::Environment;
using testing::lookupIn;
using testing::ServerConnection;
using testing::TestServer;

inline const QString kPassword = "s3cret";
inline const FormFields kFields = {
    {"user_id", "mod42"}, {"password", kPassword}, {"mac_address", "AA-BB-CC-DD-EE-FF"}};
inline const QByteArray kJson = R"({"status":"success"})";
inline const QByteArray kOk = testing::httpResponse(200, kJson, "content-type: application/json\r\n");
inline const QString kLoginPath = "/center/api/center_login_api.php";

// Certificates made once for the whole run. The server certificates name
// localhost and 127.0.0.1, except `commonNameOnly`, which names localhost
// only in its common name and elsewhere.test as its one alternative name.
struct Pki {
    Credential ca;
    Credential intermediate;
    Credential trusted;
    Credential viaIntermediate;
    Credential selfSigned;
    Credential expired;
    Credential commonNameOnly;
};
const Pki& pki();

// A login client that counts the attempts its order makes, as its listener
// hears them.
class ObservedLoginClient : public LoginClient {
public:
    ObservedLoginClient(std::shared_ptr<const TrustPolicy> trust, Limits limits,
                        EnvironmentLookup environment)
        : LoginClient(std::move(trust), limits, std::move(environment),
                      [this](const AttemptReport&) { ++attempts; }) {}

    int attempts = 0;

    std::unique_ptr<HttpClient> validatingClient() const { return secureClient(); }
    std::unique_ptr<HttpClient> pinningClient() const { return fallbackClient(); }
};

struct ClientOptions {
    // The pinned certificate; none pinned when empty.
    std::optional<Credential> pinned = pki().selfSigned;
    QString fallbackHosts = "orvanta.example,www.orvanta.example,localhost";
    LoginClient::Limits limits{.connection = 5s, .responseHead = 5s, .maxBodyBytes = 1 << 20};
    Environment proxyEnvironment;
    // Whether the policy trusts the test CA (in place of the system's roots).
    bool trustsTestCa = true;
};

// The trust policy a client of these options gets.
std::shared_ptr<const TrustPolicy> makeTrust(const ClientOptions& options = {});
std::unique_ptr<ObservedLoginClient> makeClient(const ClientOptions& options = {});

using Outcome = std::variant<ApiResult, ExchangeError>;

// Runs one login to its end on this thread's event loop, as the UI would.
Outcome run(LoginClient& client, const QString& url, const FormFields& fields = kFields);

// Sends one request with an HTTP client of the login client's making, to
// its end on this thread's event loop.
using SendOutcome = std::variant<HttpResponse, ExchangeError>;
SendOutcome send(HttpClient& client, HttpRequest request);

// The login's own attempt at `url`, except that the first one's outcome,
// once its real exchange has happened, is `error` in place of the answer.
Attempt loginFailingFirstWith(ExchangeError error, const QString& url, const FormFields& fields = kFields);
// Runs `attempt` in the login client's order to its end on this thread's
// event loop.
SendOutcome runInOrder(LoginClient& client, Attempt attempt);

QString urlOf(quint16 port, const QString& host = "localhost", const QString& path = kLoginPath);
inline QString urlOf(const TestServer& server, const QString& host = "localhost",
                     const QString& path = kLoginPath) {
    return urlOf(server.port(), host, path);
}

std::string describe(const Outcome& outcome);
std::string describe(const SendOutcome& outcome);

// What a server saw: connections, completed TLS handshakes, requests, and
// whether any request carried the password.
struct Saw {
    int connections = 0;
    int handshakes = 0;
    int requests = 0;
    bool password = false;

    bool operator==(const Saw&) const = default;
};
void PrintTo(const Saw& saw, std::ostream* out);

// Waits until the server has closed every connection (so its counts are
// final), then tells what it saw.
Saw sawBy(const TestServer& server);

// What the caller got: a result with this status and body, or an error of
// this kind whose text holds `text`. "%A" and "%B" in the text stand for the
// ports given.
struct Expected {
    std::optional<qint64> status{};
    QByteArray body{};
    Kind kind = Kind::Other;
    QString text{};
};
// The login service's plain success: kOk, as the caller gets it.
inline const Expected kOkJson{.status = 200, .body = kJson};
void expectOutcome(const Outcome& outcome, const Expected& expected, quint16 portA = 0, quint16 portB = 0);

}  // namespace orvanta::app::transport_tests
