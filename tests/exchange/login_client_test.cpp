#include <gtest/gtest.h>
#include <zlib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <csignal>
#include <map>
#include <variant>

#include "exchange/login_client.h"
#include "exchange/multipart_form.h"
#include "tls_test_server.h"

namespace orvanta::app {
namespace {

using namespace std::chrono_literals;
using testing::Credential;
using testing::ServerConnection;
using testing::TestServer;
using Kind = ExchangeError::Kind;
using Environment = std::map<std::string, QString>;

const FormFields kFields = {
    {"user_id", "mod42"}, {"password", "s3cret"}, {"mac_address", "AA-BB-CC-DD-EE-FF"}};
const QByteArray kJson = R"({"status":"success"})";

EnvironmentLookup lookupIn(Environment environment) {
    return [environment = std::move(environment)](const char* name) {
        const auto found = environment.find(name);
        return found == environment.end() ? QString() : found->second;
    };
}

// Certificates made once for the whole run.
struct Pki {
    Credential ca = authority("Orvanta Test CA", nullptr);
    Credential intermediate = authority("Orvanta Test Intermediate", &ca);
    Credential trusted = serverOf(&ca);
    Credential viaIntermediate = serverOf(&intermediate);
    Credential selfSigned = serverOf(nullptr);
    Credential expired = serverOf(nullptr, -7200, -3600);

    static Credential authority(const char* name, const Credential* issuer) {
        testing::CertificateRequest request;
        request.commonName = name;
        request.isAuthority = true;
        return testing::makeCredential(request, issuer);
    }

    static Credential serverOf(const Credential* issuer, long notBefore = -3600, long notAfter = 24 * 3600) {
        testing::CertificateRequest request;
        request.commonName = "localhost";
        request.dnsNames = {"localhost"};
        request.ipAddresses = {"127.0.0.1"};
        request.notBefore = notBefore;
        request.notAfter = notAfter;
        return testing::makeCredential(request, issuer);
    }
};

Pki& pki() {
    static Pki instance;
    return instance;
}

// Counts the attempts the policy makes; a test may swap the first attempt's
// outcome for a chosen error after the real exchange has happened.
class ObservedLoginClient : public LoginClient {
public:
    using LoginClient::LoginClient;

    int attempts = 0;
    std::optional<ExchangeError> firstAttemptError;

protected:
    QCoro::Task<ApiResult> attempt(std::unique_ptr<HttpClient> client, QUrl url, FormFields fields) override {
        const bool first = attempts++ == 0;
        ApiResult result =
            co_await LoginClient::attempt(std::move(client), std::move(url), std::move(fields));
        if (first && firstAttemptError) {
            throw *firstAttemptError;
        }
        co_return result;
    }
};

struct ClientOptions {
    QString pin = pki().selfSigned.sha256Hex();
    QString fallbackHosts = "orvanta.example,www.orvanta.example,localhost";
    LoginClient::Limits limits{.connection = 5s, .responseHead = 5s, .maxBodyBytes = 1 << 20};
    Environment proxyEnvironment;
    // Whether the policy trusts the test CA (in place of the system's roots).
    bool trustsTestCa = true;
};

std::unique_ptr<ObservedLoginClient> makeClient(const ClientOptions& options = {}) {
    const auto noReport = [](const QString& problem) { ADD_FAILURE() << problem.toStdString(); };
    const LoginSettings settings = loadLoginSettings(
        lookupIn({{"ORVANTA_FALLBACK_HOSTS", options.fallbackHosts}, {"ORVANTA_PINNED_SHA256", options.pin}}),
        noReport);
    // The test's own CA reaches the client only through the policy it is given.
    auto trust =
        std::make_shared<const TrustPolicy>(settings, options.trustsTestCa ? pki().ca.pem() : QByteArray());
    return std::make_unique<ObservedLoginClient>(std::move(trust), options.limits,
                                                 lookupIn(options.proxyEnvironment));
}

using Outcome = std::variant<ApiResult, ExchangeError>;

QCoro::Task<> collect(LoginClient& client, QUrl url, FormFields fields, std::optional<Outcome>& outcome) {
    try {
        outcome = co_await client.postLogin(std::move(url), std::move(fields));
    } catch (const ExchangeError& error) {
        outcome = error;
    }
}

// Runs one login to its end on this thread's event loop, as the UI would.
Outcome run(LoginClient& client, const QString& url, const FormFields& fields = kFields) {
    std::optional<Outcome> outcome;
    QCoro::Task<> task = collect(client, QUrl(url), fields, outcome);
    while (!outcome) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return *outcome;
}

QString urlOf(const TestServer& server, const QString& host = "localhost",
              const QString& path = "/center/api/center_login_api.php") {
    return QStringLiteral("https://%1:%2%3").arg(host).arg(server.port()).arg(path);
}

std::string describe(const Outcome& outcome) {
    if (const auto* result = std::get_if<ApiResult>(&outcome)) {
        return "result " + std::to_string(result->statusCode) + " " + result->body.left(200).toStdString();
    }
    const auto& error = std::get<ExchangeError>(outcome);
    return "error kind " + std::to_string(static_cast<int>(error.kind())) + ": " + error.what();
}

QByteArray gzip(const QByteArray& data) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, data.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// ---------------------------------------------------------------------------
// The transport table: what the server saw, and what the caller got.

// TrustedByCa is issued by the test CA that the policy trusts; CaOutsidePolicy
// is the same certificate with a policy that trusts the system's roots only.
enum class Certificate { TrustedByCa, CaOutsidePolicy, SelfSigned, Expired, WrongOrderChain };

struct TransportCase {
    const char* name;
    Certificate certificate;
    QString connectHost;
    bool pinned;
    QByteArray response;
    int expectedConnections;
    int expectedRequests;
    int expectedAttempts;
    // A result with this status and body, or an error of this kind.
    std::optional<qint64> status;
    QString body;
    Kind errorKind = Kind::Other;
};

class TransportTable : public ::testing::TestWithParam<TransportCase> {};

TEST_P(TransportTable, ServerSawAndCallerGot) {
    const TransportCase& c = GetParam();
    std::optional<Credential> identity;
    std::vector<Credential> chain;
    switch (c.certificate) {
        case Certificate::TrustedByCa:
        case Certificate::CaOutsidePolicy:
            identity = pki().trusted;
            break;
        case Certificate::SelfSigned:
            identity = pki().selfSigned;
            break;
        case Certificate::Expired:
            identity = pki().expired;
            break;
        case Certificate::WrongOrderChain:
            identity = pki().viaIntermediate;
            chain = {pki().ca, pki().intermediate};
            break;
    }
    TestServer server(identity, chain, TestServer::answerEach(c.response));
    ClientOptions options;
    if (c.pinned) {
        options.pin = identity->sha256Hex();
    } else {
        options.pin = QString(64, u'0');
    }
    options.trustsTestCa = c.certificate != Certificate::CaOutsidePolicy;
    auto client = makeClient(options);

    const Outcome outcome = run(*client, urlOf(server, c.connectHost));

    if (c.status) {
        const auto* result = std::get_if<ApiResult>(&outcome);
        ASSERT_NE(result, nullptr) << describe(outcome);
        EXPECT_EQ(result->statusCode, *c.status);
        EXPECT_EQ(result->body, c.body);
    } else {
        const auto* error = std::get_if<ExchangeError>(&outcome);
        ASSERT_NE(error, nullptr) << describe(outcome);
        EXPECT_EQ(error->kind(), c.errorKind) << error->what();
        EXPECT_FALSE(std::string(error->what()).empty());
    }
    EXPECT_EQ(client->attempts, c.expectedAttempts);
    EXPECT_EQ(server.connections(), c.expectedConnections);
    EXPECT_EQ(server.requests().size(), static_cast<size_t>(c.expectedRequests));
    EXPECT_TRUE(server.waitForNoOpenConnections(2s)) << "a connection outlived its attempt";
}

const QByteArray kOk = testing::httpResponse(200, kJson, "content-type: application/json\r\n");

INSTANTIATE_TEST_SUITE_P(
    Cases, TransportTable,
    ::testing::Values(TransportCase{"TrustedCertificateOneRequest", Certificate::TrustedByCa, "localhost",
                                    false, kOk, 1, 1, 1, 200, kJson},
                      TransportCase{"CaOutsidePolicyFailsBothAttempts", Certificate::CaOutsidePolicy,
                                    "localhost", false, kOk, 2, 0, 2, std::nullopt, "", Kind::Tls},
                      TransportCase{"PinnedSelfSignedOnFallbackHostSecondAttempt", Certificate::SelfSigned,
                                    "localhost", true, kOk, 2, 1, 2, 200, kJson},
                      TransportCase{"SelfSignedNotPinnedFails", Certificate::SelfSigned, "localhost", false,
                                    kOk, 2, 0, 2, std::nullopt, "", Kind::Tls},
                      TransportCase{"PinnedButHostNotAFallbackHost", Certificate::SelfSigned, "127.0.0.1",
                                    true, kOk, 2, 0, 2, std::nullopt, "", Kind::Tls},
                      TransportCase{"ExpiredNotPinnedFails", Certificate::Expired, "localhost", false, kOk, 2,
                                    0, 2, std::nullopt, "", Kind::Tls},
                      TransportCase{"ServerErrorIsAResult", Certificate::TrustedByCa, "localhost", false,
                                    testing::httpResponse(500, "<html><body>Oops</body></html>",
                                                          "content-type: text/html\r\n"),
                                    1, 1, 1, 500, "<html><body>Oops</body></html>"},
                      TransportCase{"NotFoundIsAResult", Certificate::TrustedByCa, "localhost", false,
                                    testing::httpResponse(404, "missing"), 1, 1, 1, 404, "missing"},
                      TransportCase{"BadRequestIsAResult", Certificate::TrustedByCa, "localhost", false,
                                    testing::httpResponse(400, "bad"), 1, 1, 1, 400, "bad"},
                      TransportCase{"UnauthorisedIsAResult", Certificate::TrustedByCa, "localhost", false,
                                    testing::httpResponse(401, R"({"status":"error"})"), 1, 1, 1, 401,
                                    R"({"status":"error"})"},
                      TransportCase{"UnprocessableIsAResult", Certificate::TrustedByCa, "localhost", false,
                                    testing::httpResponse(422, "no"), 1, 1, 1, 422, "no"},
                      TransportCase{"UnavailableIsAResult", Certificate::TrustedByCa, "localhost", false,
                                    testing::httpResponse(503, "later"), 1, 1, 1, 503, "later"},
                      TransportCase{"NoContentIsAnEmptyResult", Certificate::TrustedByCa, "localhost", false,
                                    "HTTP/1.1 204 No Content\r\n\r\n", 1, 1, 1, 204, ""},
                      TransportCase{"DeclaredCharsetIsIgnored", Certificate::TrustedByCa, "localhost", false,
                                    testing::httpResponse(200, "caf\xC3\xA9",
                                                          "content-type: text/plain; charset=iso-8859-1\r\n"),
                                    1, 1, 1, 200, QString::fromUtf8("caf\xC3\xA9")},
                      TransportCase{"InvalidUtf8IsAnErrorWithoutFallback", Certificate::TrustedByCa,
                                    "localhost", false, testing::httpResponse(200, "caf\xE9"), 1, 1, 1,
                                    std::nullopt, "", Kind::Decoding},
                      TransportCase{"GzipAnswerIsDecoded", Certificate::TrustedByCa, "localhost", false,
                                    testing::httpResponse(200, gzip(kJson), "content-encoding: gzip\r\n"), 1,
                                    1, 1, 200, kJson},
                      TransportCase{"ChainInWrongOrderStillValidates", Certificate::WrongOrderChain,
                                    "localhost", false, kOk, 1, 1, 1, 200, kJson}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TransportRefused, IsReportedAfterOneAttempt) {
    quint16 port = 0;
    {
        TestServer closedSoon(pki().trusted, {}, TestServer::answerEach(kOk));
        port = closedSoon.port();
    }
    auto client = makeClient();
    const Outcome outcome = run(*client, QStringLiteral("https://localhost:%1/x").arg(port));
    const auto* error = std::get_if<ExchangeError>(&outcome);
    ASSERT_NE(error, nullptr) << describe(outcome);
    EXPECT_EQ(error->kind(), Kind::Connection);
    EXPECT_NE(std::string(error->what()).find("refused"), std::string::npos) << error->what();
    EXPECT_EQ(client->attempts, 1);
}

// A wrapped certificate failure that is not itself a TLS error still earns
// the one retry; every other error is passed on at once.
TEST(TransportMarkerWords, LeadToExactlyOneRetryWithANewBoundary) {
    struct Row {
        const char* text;
        int attempts;
    };
    for (const Row row : {Row{"wrapped CERTIFICATE_VERIFY_FAILED", 2}, Row{"HandshakeException: alert", 2},
                          Row{"certificate verify failed", 1}}) {
        SCOPED_TRACE(row.text);
        TestServer server(pki().trusted, {}, TestServer::answerEach(kOk));
        auto client = makeClient();
        client->firstAttemptError = ExchangeError(Kind::Protocol, row.text);
        const Outcome outcome = run(*client, urlOf(server));
        EXPECT_EQ(client->attempts, row.attempts);
        ASSERT_EQ(server.requests().size(), static_cast<size_t>(row.attempts));
        if (row.attempts == 2) {
            ASSERT_TRUE(std::holds_alternative<ApiResult>(outcome)) << describe(outcome);
            EXPECT_NE(server.requests()[0].header("content-type"),
                      server.requests()[1].header("content-type"));
        } else {
            ASSERT_TRUE(std::holds_alternative<ExchangeError>(outcome));
            EXPECT_STREQ(std::get<ExchangeError>(outcome).what(), row.text);
        }
        EXPECT_TRUE(server.waitForNoOpenConnections(2s));
    }
}

// ---------------------------------------------------------------------------
// The request on the wire.

TEST(WireRequest, IsExactlyTheEncodedFormWithItsLength) {
    const std::vector<FormFields> forms = {
        kFields,
        {{"user_id", "mod42"}, {"password", ""}, {"mac_address", "AA-BB-CC-DD-EE-FF"}},
        {{"user_id", "mod42"},
         {"password", QString::fromUtf8("p\xC3\xA4ssw\xC3\xB6rd")},
         {"mac_address", "x"}},
    };
    TestServer server(pki().trusted, {}, TestServer::answerEach(kOk));
    for (const FormFields& fields : forms) {
        auto client = makeClient();
        ASSERT_TRUE(std::holds_alternative<ApiResult>(run(*client, urlOf(server), fields)));
    }
    const std::vector<testing::RawRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), forms.size());
    for (size_t i = 0; i < forms.size(); ++i) {
        const testing::RawRequest& request = requests[i];
        SCOPED_TRACE(request.head.toStdString());
        EXPECT_EQ(request.requestLine(), "POST /center/api/center_login_api.php HTTP/1.1");
        const QByteArray contentType = request.header("content-type");
        ASSERT_TRUE(contentType.startsWith("multipart/form-data; boundary="));
        const QByteArray boundary = contentType.mid(contentType.indexOf('=') + 1);
        EXPECT_EQ(boundary.size(), 70);
        EXPECT_TRUE(boundary.startsWith(kBoundaryPrefix));
        EXPECT_EQ(request.body, encodeMultipartForm(forms[i], boundary).body);
        EXPECT_EQ(request.header("content-length"), QByteArray::number(request.body.size()));
        EXPECT_TRUE(request.header("transfer-encoding").isNull());
        EXPECT_NE(request.header("connection").toLower(), "close");
        EXPECT_TRUE(request.header("accept-encoding").contains("gzip"));
        EXPECT_EQ(request.header("host"), "localhost:" + QByteArray::number(server.port()));
    }
    EXPECT_TRUE(server.waitForNoOpenConnections(2s));
}

// ---------------------------------------------------------------------------
// Time limits, shortened.

TEST(TimeoutResponseHead, EndsTheAttemptAtTheLimitWithoutFallback) {
    TestServer server(pki().trusted, {}, [](ServerConnection& connection) {
        connection.readRequest();
        connection.waitForClose();
    });
    ClientOptions options;
    options.limits.responseHead = 600ms;
    auto client = makeClient(options);
    QElapsedTimer clock;
    clock.start();
    const Outcome outcome = run(*client, urlOf(server));
    const auto elapsed = clock.elapsed();
    const auto* error = std::get_if<ExchangeError>(&outcome);
    ASSERT_NE(error, nullptr) << describe(outcome);
    EXPECT_EQ(error->kind(), Kind::Timeout);
    EXPECT_NE(std::string(error->what()).find("Response time-out"), std::string::npos) << error->what();
    EXPECT_NE(std::string(error->what()).find("600 ms"), std::string::npos) << error->what();
    EXPECT_GE(elapsed, 590);
    EXPECT_LT(elapsed, 3000);
    EXPECT_EQ(client->attempts, 1);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(server.waitForNoOpenConnections(2s));
}

TEST(TimeoutConnection, EndsAConnectionThatNeverCompletes) {
    // Takes the TCP connection but never speaks TLS.
    TestServer silent(std::nullopt, {}, [](ServerConnection& connection) { connection.waitForClose(); });
    ClientOptions options;
    options.limits.connection = 400ms;
    options.limits.responseHead = 3s;
    auto client = makeClient(options);
    QElapsedTimer clock;
    clock.start();
    const Outcome outcome = run(*client, urlOf(silent));
    const auto* error = std::get_if<ExchangeError>(&outcome);
    ASSERT_NE(error, nullptr) << describe(outcome);
    EXPECT_EQ(error->kind(), Kind::Timeout);
    EXPECT_NE(std::string(error->what()).find("Connection time-out"), std::string::npos) << error->what();
    EXPECT_LT(clock.elapsed(), 2500);
    EXPECT_EQ(client->attempts, 1);
    EXPECT_TRUE(silent.waitForNoOpenConnections(2s));
}

TEST(TimeoutProductionLimits, AreTwentyAndThirtySeconds) {
    const LoginClient::Limits limits;
    EXPECT_EQ(limits.connection, 20s);
    EXPECT_EQ(limits.responseHead, 30s);
}

// ---------------------------------------------------------------------------
// Redirects.

TestServer::Handler redirectingHandler(quint16* plainPort = nullptr) {
    return [plainPort](ServerConnection& connection) {
        while (auto request = connection.readRequest()) {
            const QByteArray path = request->requestLine().split(' ').value(1);
            if (path.startsWith("/hop/")) {
                const int left = path.mid(5).toInt();
                const QByteArray next = left > 0 ? "/hop/" + QByteArray::number(left - 1) : "/done";
                connection.write(testing::httpResponse(307, "", "location: " + next + "\r\n"));
            } else if (path == "/to-plain" && plainPort) {
                connection.write(testing::httpResponse(
                    307, "", "location: http://localhost:" + QByteArray::number(*plainPort) + "/done\r\n"));
            } else {
                connection.write(kOk);
            }
        }
    };
}

TEST(TransportRedirects, FollowsFiveRefusesASixthAndNeverDowngrades) {
    TestServer plain(std::nullopt, {}, TestServer::answerEach(kOk));
    quint16 plainPort = plain.port();
    TestServer server(pki().trusted, {}, redirectingHandler(&plainPort));
    struct Row {
        const char* path;
        bool result;
        Kind kind;
    };
    // "/hop/4" answers with 5 redirects in all: hop/4 .. hop/0 -> done.
    for (const Row row : {Row{"/hop/4", true, Kind::Other}, Row{"/hop/5", false, Kind::Protocol},
                          Row{"/to-plain", false, Kind::Protocol}}) {
        SCOPED_TRACE(row.path);
        auto client = makeClient();
        const Outcome outcome = run(*client, urlOf(server, "localhost", row.path));
        EXPECT_EQ(std::holds_alternative<ApiResult>(outcome), row.result) << describe(outcome);
        if (!row.result) {
            EXPECT_EQ(std::get<ExchangeError>(outcome).kind(), row.kind) << describe(outcome);
        }
        EXPECT_EQ(client->attempts, 1);
    }
    EXPECT_EQ(plain.connections(), 0);
    EXPECT_TRUE(server.waitForNoOpenConnections(2s));
}

// ---------------------------------------------------------------------------
// Proxy from the environment.

TEST(EnvProxy, IsUsedUnlessNoProxyNamesTheHost) {
    TestServer server(pki().trusted, {}, TestServer::answerEach(kOk));
    testing::ConnectProxy proxy;
    const QString proxyAddress = QStringLiteral("http://127.0.0.1:%1").arg(proxy.port());
    struct Row {
        const char* name;
        Environment environment;
        size_t tunnels;
    };
    const std::vector<Row> rows = {
        {"lower case", {{"https_proxy", proxyAddress}}, 1},
        {"upper case", {{"HTTPS_PROXY", proxyAddress}}, 1},
        {"no_proxy names the host", {{"https_proxy", proxyAddress}, {"no_proxy", "localhost"}}, 0},
        {"NO_PROXY names the host", {{"HTTPS_PROXY", proxyAddress}, {"NO_PROXY", ".localhost,x"}}, 0},
    };
    size_t tunnels = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClientOptions options;
        options.proxyEnvironment = row.environment;
        auto client = makeClient(options);
        const Outcome outcome = run(*client, urlOf(server));
        ASSERT_TRUE(std::holds_alternative<ApiResult>(outcome)) << describe(outcome);
        tunnels += row.tunnels;
        ASSERT_EQ(proxy.targets().size(), tunnels);
        if (row.tunnels) {
            EXPECT_EQ(proxy.targets().back(), "localhost:" + QByteArray::number(server.port()));
        }
    }
    EXPECT_TRUE(server.waitForNoOpenConnections(2s));
}

TEST(EnvProxy, AnUnusableProxySettingFailsInsteadOfGoingDirect) {
    TestServer server(pki().trusted, {}, TestServer::answerEach(kOk));
    ClientOptions options;
    options.proxyEnvironment = {{"https_proxy", "ftp://user:hunter2@127.0.0.1:1"}};
    auto client = makeClient(options);
    const Outcome outcome = run(*client, urlOf(server));
    ASSERT_TRUE(std::holds_alternative<ExchangeError>(outcome));
    EXPECT_EQ(std::string(std::get<ExchangeError>(outcome).what()).find("hunter2"), std::string::npos);
    EXPECT_EQ(server.connections(), 0);
}

// ---------------------------------------------------------------------------
// Bad input: each ends in a clear error, never a crash or a hang.

struct BadInputCase {
    const char* name;
    TestServer::Handler handler;
};

class BadInputTable : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(BadInputTable, EndsInAnErrorWithADescription) {
    TestServer server(pki().trusted, {}, GetParam().handler);
    ClientOptions options;
    options.limits.responseHead = 3s;
    auto client = makeClient(options);
    QElapsedTimer clock;
    clock.start();
    const Outcome outcome = run(*client, urlOf(server));
    const auto* error = std::get_if<ExchangeError>(&outcome);
    ASSERT_NE(error, nullptr) << describe(outcome);
    EXPECT_FALSE(std::string(error->what()).empty());
    EXPECT_LT(clock.elapsed(), 3500);
    EXPECT_EQ(client->attempts, 1);
    EXPECT_TRUE(server.waitForNoOpenConnections(2s));
}

TestServer::Handler answerThenClose(QByteArray bytes) {
    return [bytes](ServerConnection& connection) {
        if (connection.readRequest()) {
            connection.write(bytes);
        }
        connection.closeNow();
    };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputTable,
    ::testing::Values(
        BadInputCase{"GarbageInsteadOfHttp",
                     answerThenClose("SSH-2.0-garbage\r\n\x01\x02\x03 not http at all\r\n\r\n")},
        BadInputCase{"TruncatedBody", answerThenClose("HTTP/1.1 200 OK\r\ncontent-length: 100\r\n\r\nshort")},
        BadInputCase{"HeadOnlyThenClose", answerThenClose("HTTP/1.1 200 OK\r\ncontent-length: 50\r\n\r\n")},
        BadInputCase{"CloseWithoutAnswer", answerThenClose("")},
        BadInputCase{"EnormousDeclaredBody",
                     answerThenClose("HTTP/1.1 200 OK\r\ncontent-length: 1073741824\r\n\r\n{\"a\":")},
        BadInputCase{"EnormousStreamedBody",
                     [](ServerConnection& connection) {
                         if (connection.readRequest()) {
                             connection.write("HTTP/1.1 200 OK\r\n\r\n");
                             connection.write(QByteArray(3 << 20, 'a'));
                         }
                         connection.closeNow();
                     }},
        BadInputCase{"CorruptGzip", answerThenClose(testing::httpResponse(200, "\x1f\x8bnot really gzip",
                                                                          "content-encoding: gzip\r\n"))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BadInputUrl, PlainHttpIsRefusedBeforeAnythingIsSent) {
    TestServer plain(std::nullopt, {}, TestServer::answerEach(kOk));
    auto client = makeClient();
    const Outcome outcome = run(*client, QStringLiteral("http://localhost:%1/x").arg(plain.port()));
    ASSERT_TRUE(std::holds_alternative<ExchangeError>(outcome));
    EXPECT_EQ(plain.connections(), 0);
}

}  // namespace
}  // namespace orvanta::app

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
