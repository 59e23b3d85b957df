// The login exchange against real TLS servers on 127.0.0.1: which servers
// it trusts on every hop, when it makes its one fallback attempt, and what
// each server saw.
#include <signal.h>

#include <QCoreApplication>

#include "gzip_data.h"
#include "transport_fixture.h"

namespace orvanta::app::transport_tests {
namespace {

// TrustedByCa is issued by the test CA that the policy trusts; CaOutsidePolicy
// is the same certificate with a policy that trusts the system's roots only.
enum class Certificate {
    TrustedByCa,
    CaOutsidePolicy,
    // Issued by nobody but itself, so the validating client refuses it; only a pin can make it
    // accepted.
    SelfSigned,
    Expired,
    WrongOrderChain,
    // The host stands only in its common name, while its alternative names give another host.
    CommonNameOnly,
};

// Maps a case to the identity the server presents. TrustedByCa and CaOutsidePolicy share one: the
// test makes the difference on the client's side, through trustsTestCa.
const Credential& identityOf(Certificate certificate) {
    switch (certificate) {
        case Certificate::TrustedByCa:
        case Certificate::CaOutsidePolicy:
            return pki().trusted;
        case Certificate::SelfSigned:
            return pki().selfSigned;
        case Certificate::Expired:
            return pki().expired;
        case Certificate::WrongOrderChain:
            return pki().viaIntermediate;
        case Certificate::CommonNameOnly:
            return pki().commonNameOnly;
    }
    return pki().trusted;
}

// The certificates sent along with the server's own. Only WrongOrderChain has some: the root
// stands before the intermediate, although the issuer of the server's certificate should come
// directly after it. The client has to sort them out to build the path.
std::vector<Credential> chainOf(Certificate certificate) {
    if (certificate == Certificate::WrongOrderChain) {
        return {pki().ca, pki().intermediate};
    }
    return {};
}

// ---------------------------------------------------------------------------
// The transport table: one server, its certificate and its answer.

struct TransportCase {
    const char* name;
    Certificate certificate;
    // localhost is one of the fallback hosts; a row that needs a host outside that list connects
    // by number instead.
    QString connectHost = "localhost";
    // Whether the server's certificate is the pinned one.
    bool pinned = false;
    // Sent as it stands in answer to each request, so a row may hold any bytes, broken ones
    // included.
    QByteArray response = kOk;
    // What the server counted, which shows what really left the client: a refused handshake must
    // leave requests at 0 and password false.
    Saw saw{};
    // 1 when the validating client settled the matter, 2 when the fallback client ran after it.
    int attempts = 1;
    Expected expected{};
};

class TransportTable : public ::testing::TestWithParam<TransportCase> {};

// Checks both ends of one login: the caller's result and the server's own counts. The counts
// matter because a caller may get the right error although the password went out first.
TEST_P(TransportTable, ServerSawAndCallerGot) {
    const TransportCase& c = GetParam();
    const Credential& identity = identityOf(c.certificate);
    TestServer server(identity, chainOf(c.certificate), TestServer::answerEach(c.response));
    ClientOptions options;
    // Pins the certificate this very server shows, so a pinned row fails only for reasons other
    // than a wrong pin, such as the host.
    options.pinned = c.pinned ? std::optional(identity) : std::nullopt;
    options.trustsTestCa = c.certificate != Certificate::CaOutsidePolicy;
    auto client = makeClient(options);

    const Outcome outcome = run(*client, urlOf(server, c.connectHost));

    // The port is known only once the server runs, so expected texts write %A where it belongs.
    expectOutcome(outcome, c.expected, server.port());
    EXPECT_EQ(client->attempts, c.attempts);
    EXPECT_EQ(sawBy(server), c.saw);
}

const Saw kOneRequest{.connections = 1, .handshakes = 1, .requests = 1, .password = true};
// Two connections because both clients tried, but neither got through the handshake, so nothing of
// the login was sent.
const Saw kBothRefused{.connections = 2, .handshakes = 0, .requests = 0, .password = false};

// A pinned self-signed certificate gives 2 connections but 1 handshake: the validating client
// refuses the first, the fallback client accepts the second. The pin counts only on a fallback
// host, so the same certificate reached by number is refused twice. An expired certificate without
// a pin gains nothing from the second attempt.
INSTANTIATE_TEST_SUITE_P(
    Trust, TransportTable,
    ::testing::Values(
        TransportCase{.name = "TrustedCertificateOneRequest",
                      .certificate = Certificate::TrustedByCa,
                      .saw = kOneRequest,
                      .expected = kOkJson},
        TransportCase{.name = "ChainInWrongOrderStillValidates",
                      .certificate = Certificate::WrongOrderChain,
                      .saw = kOneRequest,
                      .expected = kOkJson},
        TransportCase{.name = "CaOutsidePolicyFailsBothAttempts",
                      .certificate = Certificate::CaOutsidePolicy,
                      .saw = kBothRefused,
                      .attempts = 2,
                      .expected = {.kind = Kind::Tls, .text = "The certificate of localhost was refused: "}},
        TransportCase{.name = "PinnedSelfSignedOnFallbackHostSecondAttempt",
                      .certificate = Certificate::SelfSigned,
                      .pinned = true,
                      .saw = {.connections = 2, .handshakes = 1, .requests = 1, .password = true},
                      .attempts = 2,
                      .expected = kOkJson},
        TransportCase{.name = "SelfSignedNotPinnedFails",
                      .certificate = Certificate::SelfSigned,
                      .saw = kBothRefused,
                      .attempts = 2,
                      .expected = {.kind = Kind::Tls, .text = "is not pinned"}},
        TransportCase{.name = "PinnedButHostNotAFallbackHost",
                      .certificate = Certificate::SelfSigned,
                      .connectHost = "127.0.0.1",
                      .pinned = true,
                      .saw = kBothRefused,
                      .attempts = 2,
                      .expected = {.kind = Kind::Tls, .text = "127.0.0.1 is not one of the fallback hosts"}},
        TransportCase{.name = "ExpiredNotPinnedFails",
                      .certificate = Certificate::Expired,
                      .saw = kBothRefused,
                      .attempts = 2,
                      .expected = {.kind = Kind::Tls, .text = "expired"}},
        // Only the alternative names name the host, never the common name;
        // the chain is refused within the handshake like any other, and the
        // pin rule decides the fallback.
        TransportCase{
            .name = "NamedOnlyByCommonNameIsRefusedUnpinned",
            .certificate = Certificate::CommonNameOnly,
            .saw = kBothRefused,
            .attempts = 2,
            .expected = {.kind = Kind::Tls, .text = "the certificate names elsewhere.test, not localhost"}},
        TransportCase{.name = "NamedOnlyByCommonNamePassesThePinOnAFallbackHost",
                      .certificate = Certificate::CommonNameOnly,
                      .pinned = true,
                      .saw = {.connections = 2, .handshakes = 1, .requests = 1, .password = true},
                      .attempts = 2,
                      .expected = kOkJson}),
    [](const auto& info) { return std::string(info.param.name); });

// An answer from an accepted server is a result whatever its status, so these rows keep the
// default of one attempt; a 500 must not send the password again. The bodies are read as UTF-8
// even if the header claims another charset: C3 A9 is accepted under iso-8859-1, while a lone E9
// is a Decoding error, also without a fallback. The chunked gzip row writes the compressed size in
// hexadecimal, as chunk sizes are, and the chunk framing has to come off before the gzip data is
// decoded.
INSTANTIATE_TEST_SUITE_P(
    Answers, TransportTable,
    ::testing::Values(
        TransportCase{.name = "ServerErrorIsAResult",
                      .certificate = Certificate::TrustedByCa,
                      .response = testing::httpResponse(500, "<html><body>Oops</body></html>",
                                                        "content-type: text/html\r\n"),
                      .saw = kOneRequest,
                      .expected = {.status = 500, .body = "<html><body>Oops</body></html>"}},
        TransportCase{.name = "NotFoundIsAResult",
                      .certificate = Certificate::TrustedByCa,
                      .response = testing::httpResponse(404, "missing"),
                      .saw = kOneRequest,
                      .expected = {.status = 404, .body = "missing"}},
        TransportCase{.name = "BadRequestIsAResult",
                      .certificate = Certificate::TrustedByCa,
                      .response = testing::httpResponse(400, "bad"),
                      .saw = kOneRequest,
                      .expected = {.status = 400, .body = "bad"}},
        TransportCase{.name = "UnauthorisedIsAResult",
                      .certificate = Certificate::TrustedByCa,
                      .response = testing::httpResponse(401, R"({"status":"error"})"),
                      .saw = kOneRequest,
                      .expected = {.status = 401, .body = R"({"status":"error"})"}},
        TransportCase{.name = "UnprocessableIsAResult",
                      .certificate = Certificate::TrustedByCa,
                      .response = testing::httpResponse(422, "no"),
                      .saw = kOneRequest,
                      .expected = {.status = 422, .body = "no"}},
        TransportCase{.name = "UnavailableIsAResult",
                      .certificate = Certificate::TrustedByCa,
                      .response = testing::httpResponse(503, "later"),
                      .saw = kOneRequest,
                      .expected = {.status = 503, .body = "later"}},
        TransportCase{.name = "NoContentIsAnEmptyResult",
                      .certificate = Certificate::TrustedByCa,
                      .response = "HTTP/1.1 204 No Content\r\n\r\n",
                      .saw = kOneRequest,
                      .expected = {.status = 204, .body = ""}},
        TransportCase{.name = "RedirectWithoutLocationIsAResult",
                      .certificate = Certificate::TrustedByCa,
                      .response = testing::httpResponse(302, "nowhere"),
                      .saw = kOneRequest,
                      .expected = {.status = 302, .body = "nowhere"}},
        TransportCase{.name = "DeclaredCharsetIsIgnored",
                      .certificate = Certificate::TrustedByCa,
                      .response = testing::httpResponse(200, "caf\xC3\xA9",
                                                        "content-type: text/plain; charset=iso-8859-1\r\n"),
                      .saw = kOneRequest,
                      .expected = {.status = 200, .body = "caf\xC3\xA9"}},
        TransportCase{.name = "InvalidUtf8IsAnErrorWithoutFallback",
                      .certificate = Certificate::TrustedByCa,
                      .response = testing::httpResponse(200, "caf\xE9"),
                      .saw = kOneRequest,
                      .expected = {.kind = Kind::Decoding, .text = "not valid UTF-8"}},
        TransportCase{
            .name = "GzipAnswerIsDecoded",
            .certificate = Certificate::TrustedByCa,
            .response = testing::httpResponse(200, testing::gzip(kJson), "content-encoding: gzip\r\n"),
            .saw = kOneRequest,
            .expected = kOkJson},
        TransportCase{
            .name = "ChunkedGzipAnswerIsDecoded",
            .certificate = Certificate::TrustedByCa,
            .response = "HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\ncontent-encoding: gzip\r\n\r\n" +
                        QByteArray::number(testing::gzip(kJson).size(), 16) + "\r\n" + testing::gzip(kJson) +
                        "\r\n0\r\n\r\n",
            .saw = kOneRequest,
            .expected = kOkJson},
        TransportCase{.name = "InterimAnswerIsSkipped",
                      .certificate = Certificate::TrustedByCa,
                      .response = "HTTP/1.1 100 Continue\r\n\r\n" + kOk,
                      .saw = kOneRequest,
                      .expected = kOkJson}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TransportRefused, IsReportedAfterOneAttempt) {
    quint16 port = 0;
    {
        // The server lives only in this block. Its port stays known after it has gone, so the
        // login goes to a port where nobody listens.
        TestServer closedSoon(pki().trusted, {}, TestServer::answerEach(kOk));
        port = closedSoon.port();
    }
    auto client = makeClient();
    const Outcome outcome = run(*client, urlOf(port, "127.0.0.1"));
    // Kind::Connection is not a certificate problem, and a second client with other trust rules
    // could not reach the server either, so no fallback is made.
    expectOutcome(outcome, {.kind = Kind::Connection, .text = "Connection refused by 127.0.0.1:%A"}, port);
    EXPECT_EQ(client->attempts, 1);
}

// A wrapped certificate failure that is not itself a TLS error still earns
// the one retry, when the transport itself reported it; every other error is
// passed on at once.
TEST(TransportMarkerWords, LeadToExactlyOneRetryWithANewBoundary) {
    struct Row {
        const char* text;
        // What the transport itself reported, handed to ExchangeError apart from the text. This is
        // where the marker words decide about the retry.
        const char* transportReport;
        int attempts;
    };
    // The first two rows carry a marker in the report and get their second attempt. The third has
    // the words in lower case and with spaces, which is no marker, so the match is exact. The
    // fourth has both markers in its text only, and stays at one attempt.
    for (const Row row : {Row{"wrapped", "wrapped CERTIFICATE_VERIFY_FAILED", 2},
                          Row{"broke", "HandshakeException: alert", 2},
                          Row{"certificate verify failed", "certificate verify failed", 1},
                          Row{"quoted: HandshakeException CERTIFICATE_VERIFY_FAILED", "", 1}}) {
        SCOPED_TRACE(row.text);
        TestServer server(pki().trusted, {}, TestServer::answerEach(kOk));
        auto client = makeClient();
        // The helper makes the first attempt fail with the given error; runInOrder then decides
        // whether the fallback client gets a turn.
        const SendOutcome outcome = runInOrder(
            *client, loginFailingFirstWith(ExchangeError(Kind::Protocol, row.text, row.transportReport),
                                           urlOf(server)));
        EXPECT_EQ(client->attempts, row.attempts);
        // The first attempt reaches the server too before it fails, so the server has as many
        // requests as there were attempts. The check also guards the two indexes below.
        ASSERT_EQ(server.requests().size(), static_cast<size_t>(row.attempts));
        if (row.attempts == 2) {
            ASSERT_TRUE(std::holds_alternative<HttpResponse>(outcome)) << describe(outcome);
            // The content-type field carries the multipart boundary, so equal fields would mean
            // that the first request's boundary was used again instead of a new one.
            EXPECT_NE(server.requests()[0].header("content-type"),
                      server.requests()[1].header("content-type"));
        } else {
            ASSERT_TRUE(std::holds_alternative<ExchangeError>(outcome));
            EXPECT_STREQ(std::get<ExchangeError>(outcome).what(), row.text);
        }
        EXPECT_TRUE(server.waitForNoOpenConnections(2s));
    }
}

// A server the validating client accepted may write the marker words
// anywhere in its answer: the password still goes to it exactly once.
TEST(TransportMarkerWords, InAValidatedServersAnswerEarnNoRetry) {
    struct Row {
        const char* name;
        QByteArray response;
    };
    const QByteArray json = kJson;
    // The words travel in turn through places a server can fill: status line, reason, coding,
    // header name, chunk size and body. Some of these answers are errors and some are results, so
    // the check is on the attempts and not on the outcome. The 500 declares 45 bytes, which is 18
    // + 2 + 25 for the two words and the separator between them.
    for (const Row& row : {
             Row{"status line", "HandshakeException 200 OK\r\ncontent-length: 0\r\n\r\n"},
             Row{"reason phrase",
                 "HTTP/1.1 200 CERTIFICATE_VERIFY_FAILED HandshakeException\r\n"
                 "content-length: 2\r\n\r\n{}"},
             Row{"content coding",
                 "HTTP/1.1 200 OK\r\ncontent-encoding: CERTIFICATE_VERIFY_FAILED\r\n"
                 "content-length: 2\r\n\r\n{}"},
             Row{"header name", "HTTP/1.1 200 OK\r\nHandshakeException CERTIFICATE_VERIFY_FAILED\r\n\r\n"},
             Row{"chunk size",
                 "HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n"
                 "HandshakeException\r\n"},
             Row{"body of a 500",
                 "HTTP/1.1 500 Oops\r\ncontent-length: 45\r\n\r\n"
                 "HandshakeException: CERTIFICATE_VERIFY_FAILED"},
         }) {
        SCOPED_TRACE(row.name);
        TestServer server(pki().trusted, {}, TestServer::answerEach(row.response));
        auto client = makeClient();
        const Outcome outcome = run(*client, urlOf(server));
        EXPECT_EQ(client->attempts, 1) << describe(outcome);
        EXPECT_EQ(sawBy(server), kOneRequest);
    }
}

// ---------------------------------------------------------------------------
// Servers that break off the TLS handshake: on plain TCP, each reads the
// ClientHello and answers in its own wrong way. Every one of them is a
// handshake failure, which earns the fallback attempt.

struct HandshakeCase {
    const char* name;
    TestServer::Handler handler;
    QString text;
};

class TransportHandshake : public ::testing::TestWithParam<HandshakeCase> {};

TEST_P(TransportHandshake, FailureBeforeEncryptionIsATlsErrorWithOneFallback) {
    // Without an identity the server speaks plain TCP, so the handler sees the raw ClientHello and
    // writes its bytes unencrypted.
    TestServer server(std::nullopt, {}, GetParam().handler);
    auto client = makeClient();
    const Outcome outcome = run(*client, urlOf(server));
    expectOutcome(outcome, {.kind = Kind::Tls, .text = GetParam().text}, server.port());
    EXPECT_EQ(client->attempts, 2);
    // The second connection is the fallback's, which fails the same way. The login is sent only
    // after a finished handshake, so no request and no password may show up here.
    EXPECT_EQ(sawBy(server), (Saw{.connections = 2, .handshakes = 0, .requests = 0, .password = false}));
}

// Makes a handler that reads once, writes answer and closes. An empty answer writes nothing, which
// leaves a plain close after the ClientHello.
TestServer::Handler readHelloThen(QByteArray answer) {
    return [answer](ServerConnection& connection) {
        // The ClientHello is read first, because closing a TCP socket with unread data can reset
        // the connection, and the client would then see a reset in place of the answer or the
        // plain close.
        connection.readAvailable();
        connection.write(answer);
        connection.closeNow();
    };
}

// A ServerHello record header and the start of its body, cut off.
const QByteArray kPartOfServerHello("\x16\x03\x03\x00\x5a\x02\x00\x00\x56\x03\x03\x11\x22\x33", 14);
// A fatal handshake_failure alert.
const QByteArray kHandshakeFailureAlert("\x15\x03\x03\x00\x02\x02\x28", 7);

// Only the first row fixes the reason after the colon. The others check the part that names the
// host and port, so the reason may differ with what the TLS library says about the broken bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransportHandshake,
    ::testing::Values(
        HandshakeCase{"ClosesAfterTheClientHello", readHelloThen({}),
                      "The TLS handshake with localhost:%A failed: the server closed the connection"},
        HandshakeCase{"ClosesInsideTheServerHello", readHelloThen(kPartOfServerHello),
                      "The TLS handshake with localhost:%A failed"},
        HandshakeCase{"AnswersWithAnAlert", readHelloThen(kHandshakeFailureAlert),
                      "The TLS handshake with localhost:%A failed"},
        HandshakeCase{"PlainHttpOnTheHttpsPort",
                      readHelloThen("HTTP/1.1 400 Bad Request\r\ncontent-length: 0\r\n\r\n"),
                      "The TLS handshake with localhost:%A failed"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Redirects on one server.

TestServer::Handler redirectingHandler(quint16* plainPort = nullptr) {
    // The pointer is kept, not the number, so the variable behind it has to outlive the server.
    // With nullptr the path /to-plain is answered with kOk.
    return [plainPort](ServerConnection& connection) {
        // Serves request after request on one connection until readRequest gives none, so it works
        // whether or not the client reuses the connection.
        while (auto request = connection.readRequest()) {
            // A request line is method, path and version, so the path is at index 1; value gives
            // an empty array when the line has no second word.
            const QByteArray path = request->requestLine().split(' ').value(1);
            if (path.startsWith("/hop/")) {
                // /hop/ has five characters, so the number starts at 5. /hop/2 leads to /hop/1,
                // /hop/0 and then /done, three redirects for the number 2.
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
    // The handler holds the address of this variable; declared before server, it is still there
    // when server is destroyed.
    quint16 plainPort = plain.port();
    TestServer server(pki().trusted, {}, redirectingHandler(&plainPort));
    struct Row {
        const char* path;
        Expected expected;
    };
    // "/hop/4" answers with 5 redirects in all: hop/4 .. hop/0 -> done.
    for (const Row& row :
         {Row{"/hop/4", kOkJson}, Row{"/hop/5", {.kind = Kind::Protocol, .text = "more than 5"}},
          Row{"/to-plain", {.kind = Kind::Protocol, .text = "not an HTTPS address"}}}) {
        SCOPED_TRACE(row.path);
        auto client = makeClient();
        // /hop/5 needs six redirects, hop/5 to hop/0, and the sixth is refused. /to-plain is
        // refused at its first, for the scheme of its location.
        expectOutcome(run(*client, urlOf(server, "localhost", row.path)), row.expected);
        // Breaking a redirect rule is a Protocol error from an accepted server, so the fallback
        // client is not tried.
        EXPECT_EQ(client->attempts, 1);
    }
    // The plain server must not even see a connection: the address is refused before the client
    // connects to it.
    EXPECT_EQ(plain.connections(), 0);
    EXPECT_TRUE(server.waitForNoOpenConnections(2s));
}

// The pinned, listed host at every hop, on one connection per hop.
TEST(TransportRedirects, PinnedListedHostStaysAcceptedOverSeveralHops) {
    TestServer server(pki().selfSigned, {}, redirectingHandler());
    auto client = makeClient();
    // /hop/3 takes four redirects, hop/3 to hop/0, and with /done makes five requests. Each hop
    // opens its own connection and has to pass the pin check again.
    expectOutcome(run(*client, urlOf(server, "localhost", "/hop/3")), kOkJson);
    EXPECT_EQ(client->attempts, 2);
    // The refused first attempt, then five hops of the fallback.
    EXPECT_EQ(sawBy(server), (Saw{.connections = 6, .handshakes = 5, .requests = 5, .password = true}));
}

// ---------------------------------------------------------------------------
// Redirects from one server (A) to another (B): every hop's certificate
// passes the same rule, and a hop that fails it gets nothing.

struct RedirectTrustCase {
    const char* name;
    Certificate certificateA;
    Certificate certificateB;
    // Which server's certificate is pinned, if any.
    std::optional<Certificate> pinned{};
    // 307 and 308 repeat the login with its body at the new address; 303 leads to a request
    // without it, so the password stays with A.
    int status;
    // The host in the location that A sends.
    QString hostB;
    // Counts over both attempts together, so a first attempt that fails only at B still shows in
    // A.
    Saw sawA;
    Saw sawB;
    int attempts;
    Expected expected;
};

class TransportRedirectTrust : public ::testing::TestWithParam<RedirectTrustCase> {};

TEST_P(TransportRedirectTrust, EveryHopPassesTheRuleOrGetsNothing) {
    const RedirectTrustCase& c = GetParam();
    // B starts first because A's answer has to contain B's port.
    TestServer serverB(identityOf(c.certificateB), {}, TestServer::answerEach(kOk));
    const QByteArray location = urlOf(serverB, c.hostB).toUtf8();
    TestServer serverA(
        identityOf(c.certificateA), {},
        TestServer::answerEach(testing::httpResponse(c.status, "", "location: " + location + "\r\n")));
    ClientOptions options;
    options.pinned = c.pinned ? std::optional(identityOf(*c.pinned)) : std::nullopt;
    auto client = makeClient(options);

    const Outcome outcome = run(*client, urlOf(serverA));

    // Two ports are handed over: %A stands for A's and %B for B's in the expected text.
    expectOutcome(outcome, c.expected, serverA.port(), serverB.port());
    EXPECT_EQ(client->attempts, c.attempts);
    EXPECT_EQ(sawBy(serverA), c.sawA);
    EXPECT_EQ(sawBy(serverB), c.sawB);
}

// The counts add up the attempts. In ValidatedHostRedirectsToAPinnedHost both clients accept A,
// giving it 2 handshakes and 2 requests, while B sees 2 connections and 1 handshake, as only the
// fallback takes its pin. When A itself is the pinned server, the first attempt ends there, so B
// sees a single connection. With CommonNameOnly and no pin both attempts stop at B, which gets no
// request although A was given the password twice.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransportRedirectTrust,
    ::testing::Values(
        // The same pinned certificate names 127.0.0.1 too, but that host is
        // not a fallback host: the hop is refused in its handshake.
        RedirectTrustCase{
            .name = "FallbackRedirectToAnUnlistedHostIsRefused",
            .certificateA = Certificate::SelfSigned,
            .certificateB = Certificate::SelfSigned,
            .pinned = Certificate::SelfSigned,
            .status = 307,
            .hostB = "127.0.0.1",
            .sawA = {.connections = 2, .handshakes = 1, .requests = 1, .password = true},
            .sawB = {.connections = 1, .handshakes = 0, .requests = 0, .password = false},
            .attempts = 2,
            .expected =
                {.kind = Kind::Tls,
                 .text = "The redirect to https://127.0.0.1:%B/center/api/center_login_api.php was refused: "
                         "the certificate of 127.0.0.1 is not trusted"}},
        RedirectTrustCase{.name = "FallbackRedirectToAListedHostIsFollowed",
                          .certificateA = Certificate::SelfSigned,
                          .certificateB = Certificate::SelfSigned,
                          .pinned = Certificate::SelfSigned,
                          .status = 307,
                          .hostB = "localhost",
                          .sawA = {.connections = 2, .handshakes = 1, .requests = 1, .password = true},
                          .sawB = kOneRequest,
                          .attempts = 2,
                          .expected = kOkJson},
        RedirectTrustCase{.name = "ValidatedRedirectToAnotherValidatedHost",
                          .certificateA = Certificate::TrustedByCa,
                          .certificateB = Certificate::TrustedByCa,
                          .status = 308,
                          .hostB = "127.0.0.1",
                          .sawA = kOneRequest,
                          .sawB = kOneRequest,
                          .attempts = 1,
                          .expected = kOkJson},
        RedirectTrustCase{.name = "SeeOtherSendsNoPasswordOn",
                          .certificateA = Certificate::TrustedByCa,
                          .certificateB = Certificate::TrustedByCa,
                          .status = 303,
                          .hostB = "127.0.0.1",
                          .sawA = kOneRequest,
                          .sawB = {.connections = 1, .handshakes = 1, .requests = 1, .password = false},
                          .attempts = 1,
                          .expected = kOkJson},
        // The first attempt fails at B's certificate; the fallback validates
        // A and accepts B by its pin.
        RedirectTrustCase{.name = "ValidatedHostRedirectsToAPinnedHost",
                          .certificateA = Certificate::TrustedByCa,
                          .certificateB = Certificate::SelfSigned,
                          .pinned = Certificate::SelfSigned,
                          .status = 307,
                          .hostB = "localhost",
                          .sawA = {.connections = 2, .handshakes = 2, .requests = 2, .password = true},
                          .sawB = {.connections = 2, .handshakes = 1, .requests = 1, .password = true},
                          .attempts = 2,
                          .expected = kOkJson},
        RedirectTrustCase{.name = "RedirectToACertificateThatDoesNotNameTheHost",
                          .certificateA = Certificate::TrustedByCa,
                          .certificateB = Certificate::CommonNameOnly,
                          .status = 307,
                          .hostB = "localhost",
                          .sawA = {.connections = 2, .handshakes = 2, .requests = 2, .password = true},
                          .sawB = {.connections = 2, .handshakes = 0, .requests = 0, .password = false},
                          .attempts = 2,
                          .expected = {.kind = Kind::Tls, .text = "names elsewhere.test, not localhost"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// What a caller learns of each hop's certificate, also without posting
// anything: a request without a body through the same hops.

TEST(TransportHops, TellHowEachCertificateWasAccepted) {
    TestServer trusted(pki().trusted, {}, TestServer::answerEach(kOk));
    TestServer pinned(pki().selfSigned, {}, TestServer::answerEach(kOk));
    auto login = makeClient();
    using Verdict = CertificateVerdict::Outcome;
    struct Row {
        const char* name;
        const TestServer& server;
        bool fallback;
        std::optional<Verdict> verdict;
    };
    for (const Row& row :
         {Row{"validated", trusted, false, Verdict::Validated},
          Row{"refused", pinned, false, Verdict::Refused}, Row{"pinned", pinned, true, Verdict::Pinned}}) {
        SCOPED_TRACE(row.name);
        auto client = row.fallback ? login->pinningClient() : login->validatingClient();
        const SendOutcome outcome = send(*client, HttpRequest::withoutBody("HEAD", QUrl(urlOf(row.server))));
        EXPECT_EQ(std::holds_alternative<HttpResponse>(outcome), *row.verdict != Verdict::Refused);
        if (const auto* response = std::get_if<HttpResponse>(&outcome)) {
            EXPECT_EQ(response->statusCode, 200);
            // kOk has a body, yet an answer to HEAD has none: the client must know its own request
            // method to stop after the head.
            EXPECT_TRUE(response->body.isEmpty());
        }
        ASSERT_EQ(client->hops().size(), 1u);
        const std::optional<CertificateVerdict>& verdict = client->hops()[0].certificate;
        // A refused hop must leave a verdict as well, or the caller could not say why it failed.
        ASSERT_TRUE(verdict.has_value());
        EXPECT_EQ(verdict->outcome, *row.verdict) << verdict->reason.toStdString();
        EXPECT_EQ(verdict->host, "localhost");
        // Row holds its server by reference, so comparing addresses tells which identity was
        // shown.
        const Credential& identity = &row.server == &trusted ? pki().trusted : pki().selfSigned;
        EXPECT_EQ(verdict->sha256.toHex(), identity.sha256Hex().toLatin1().toLower());
    }
    for (const TestServer* server : {&trusted, &pinned}) {
        for (const testing::RawRequest& request : server->requests()) {
            EXPECT_TRUE(request.requestLine().startsWith("HEAD /center/api/center_login_api.php "));
            EXPECT_TRUE(request.body.isEmpty());
            EXPECT_TRUE(request.header("content-length").isNull());
        }
    }
    EXPECT_EQ(sawBy(trusted).requests, 1);
    // This server was visited twice, but the refused visit ended in the handshake, so one request
    // is right.
    EXPECT_EQ(sawBy(pinned).requests, 1);
}

// Any request sent in the login's order is reported attempt by attempt, as
// the readiness check shows it: which client, each hop's verdict, the answer
// or the error, and whether the failure earned the fallback.
TEST(TransportOrder, ReportsEachAttemptOfARequestWithoutABody) {
    TestServer trusted(pki().trusted, {}, TestServer::answerEach(kOk));
    TestServer pinned(pki().selfSigned, {}, TestServer::answerEach(kOk));
    TestServer unpinned(pki().expired, {}, TestServer::answerEach(kOk));
    using Verdict = CertificateVerdict::Outcome;
    // What one attempt should report. An absent status means that the attempt ended in an error.
    struct Expected {
        CertificateCheck client;
        Verdict verdict;
        std::optional<qint64> status;
        bool fallbackFollows;
    };
    struct Row {
        const char* name;
        const TestServer& server;
        // In the order they are made; it needs at least one entry, because the last one is read
        // with back().
        std::vector<Expected> attempts;
    };
    for (const Row& row : {
             Row{"validated", trusted, {{CertificateCheck::Validating, Verdict::Validated, 200, false}}},
             Row{"pinned",
                 pinned,
                 {{CertificateCheck::Validating, Verdict::Refused, std::nullopt, true},
                  {CertificateCheck::Fallback, Verdict::Pinned, 200, false}}},
             Row{"refused by both",
                 unpinned,
                 {{CertificateCheck::Validating, Verdict::Refused, std::nullopt, true},
                  {CertificateCheck::Fallback, Verdict::Refused, std::nullopt, false}}},
         }) {
        SCOPED_TRACE(row.name);
        std::vector<AttemptReport> reports;
        // The callback writes into reports, which is declared first and so outlives the client.
        LoginClient login(makeTrust(), ClientOptions{}.limits, lookupIn({}),
                          [&reports](const AttemptReport& report) { reports.push_back(report); });
        const QUrl url(urlOf(row.server));
        // runInOrder calls this once per attempt with the client whose turn it is, and a new
        // request is built each time.
        const SendOutcome outcome = runInOrder(
            login, [url](HttpClient& client) { return client.send(HttpRequest::withoutBody("HEAD", url)); });
        EXPECT_EQ(std::holds_alternative<HttpResponse>(outcome), row.attempts.back().status.has_value())
            << describe(outcome);
        ASSERT_EQ(reports.size(), row.attempts.size());
        for (std::size_t i = 0; i < reports.size(); ++i) {
            const AttemptReport& report = reports[i];
            const Expected& expected = row.attempts[i];
            EXPECT_EQ(report.client, expected.client) << i;
            EXPECT_EQ(report.status, expected.status) << i;
            // A report has either a status or an error, not both and not neither.
            EXPECT_EQ(report.error.has_value(), !expected.status.has_value()) << i;
            EXPECT_EQ(report.fallbackFollows, expected.fallbackFollows) << i;
            // No redirects here, so an attempt is one hop, also when its handshake was refused.
            ASSERT_EQ(report.hops.size(), 1u) << i;
            ASSERT_TRUE(report.hops[0].certificate.has_value()) << i;
            EXPECT_EQ(report.hops[0].certificate->outcome, expected.verdict) << i;
        }
    }
}

}  // namespace
}  // namespace orvanta::app::transport_tests

// SIGPIPE is ignored because these servers and clients break off connections, and a write to a
// closed socket would otherwise end the whole process instead of returning an error.
int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    // Qt's event loop and sockets expect the application object, so it is created before the tests
    // and lives until RUN_ALL_TESTS has returned.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
