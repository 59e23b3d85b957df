// The login exchange on the wire: the request's exact bytes, how an answer
// ends, and answers that are refused, against real servers on 127.0.0.1.
#include <QElapsedTimer>
#include <set>

#include "gzip_data.h"
#include "stunnel_front.h"
#include "transport_fixture.h"

namespace orvanta::app::transport_tests {
namespace {

// Answers one request with `answer`, then ends the TLS session and/or the
// TCP connection as asked.
TestServer::Handler answerThen(QByteArray answer, bool closeNotify, bool closeTcp) {
    // Captures by value, because the handler runs long after this function has returned and its
    // parameters are gone.
    return [=](ServerConnection& connection) {
        // Without a complete request there is nothing to answer, so neither the answer nor a
        // closing step follows.
        if (!connection.readRequest()) {
            return;
        }
        connection.write(answer);
        // Has to come before the TCP close, since close_notify is itself a TLS record and needs
        // the open connection.
        if (closeNotify) {
            connection.sendCloseNotify();
        }
        if (closeTcp) {
            connection.closeNow();
        }
    };
}

// ---------------------------------------------------------------------------
// The request on the wire.

TEST(WireRequest, IsExactlyTheEncodedFormWithItsLengthAndTheListedHeaders) {
    // The forms cover an empty value and text outside ASCII. "pässwörd" has 8 characters but 10
    // bytes in UTF-8, so a content-length counted in characters would come out 2 short.
    const std::vector<FormFields> forms = {
        kFields,
        {{"user_id", "mod42"}, {"password", ""}, {"mac_address", "AA-BB-CC-DD-EE-FF"}},
        {{"user_id", "mod42"},
         {"password", QString::fromUtf8("p\xC3\xA4ssw\xC3\xB6rd")},
         {"mac_address", "x"}},
    };
    TestServer server(pki().trusted, {}, TestServer::answerEach(kOk));
    for (const FormFields& fields : forms) {
        // A new client for each form, with each run finished before the next begins, so the
        // server's requests stand in the same order as the forms.
        auto client = makeClient();
        ASSERT_TRUE(std::holds_alternative<ApiResult>(run(*client, urlOf(server), fields)));
    }
    const std::vector<testing::RawRequest> requests = server.requests();
    // Must stop the test on a mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(requests.size(), forms.size());
    for (size_t i = 0; i < forms.size(); ++i) {
        const testing::RawRequest& request = requests[i];
        SCOPED_TRACE(request.head.toStdString());
        EXPECT_EQ(request.requestLine(), "POST /center/api/center_login_api.php HTTP/1.1");
        std::set<QByteArray> names;
        // mid(1) drops the request line. Splitting at the line feed leaves a carriage return at
        // the end of each line, but the name is cut at the first colon: "Host: localhost:8443"
        // gives "host".
        for (const QByteArray& line : request.head.split('\n').mid(1)) {
            if (line.contains(':')) {
                names.insert(line.left(line.indexOf(':')).toLower());
            }
        }
        // An exact set, so a header added to the client fails here until it is listed as well.
        EXPECT_EQ(names, (std::set<QByteArray>{"host", "user-agent", "accept-encoding", "content-type",
                                               "content-length"}));
        EXPECT_EQ(request.header("host"), "localhost:" + QByteArray::number(server.port()));
        EXPECT_EQ(request.header("accept-encoding"), "gzip");
        EXPECT_FALSE(request.header("user-agent").isEmpty());
        const QByteArray contentType = request.header("content-type");
        ASSERT_TRUE(contentType.startsWith("multipart/form-data; boundary="));
        const QByteArray boundary = contentType.mid(contentType.indexOf('=') + 1);
        // 70 characters is the longest boundary that MIME allows.
        EXPECT_EQ(boundary.size(), 70);
        EXPECT_TRUE(boundary.startsWith(kBoundaryPrefix));
        // Encodes the form again with the boundary read off the wire, then compares every byte of
        // the body.
        EXPECT_EQ(request.body, encodeMultipartForm(forms[i], boundary).body);
        EXPECT_EQ(request.header("content-length"), QByteArray::number(request.body.size()));
    }
    // Each client has gone out of scope by now, so a connection still open would be one that its
    // client failed to close.
    EXPECT_TRUE(server.waitForNoOpenConnections(2s));
}

// ---------------------------------------------------------------------------
// How an answer ends: with its length, its last chunk, or the end of the
// connection, where the server's close_notify is that end even while the TCP
// connection stays open (a TLS front end then waits for the client's own).

enum class Front { Direct, Stunnel };

struct AnswerEndCase {
    const char* name;
    Front front;
    TestServer::Handler handler;
    // What the server itself counted. Behind stunnel it sees no handshakes, because TLS ends at
    // the front.
    Saw saw;
    Expected expected;
};

class WireAnswerEnd : public ::testing::TestWithParam<AnswerEndCase> {};

TEST_P(WireAnswerEnd, EndsWhereTheServerSaysWithoutWaiting) {
    const AnswerEndCase& c = GetParam();
    // Declared before the front so that it is destroyed after it: stunnel goes down while the
    // server it forwards to still exists.
    std::optional<TestServer> server;
    std::optional<testing::StunnelFront> stunnel;
    quint16 port = 0;
    if (c.front == Front::Stunnel) {
        if (!testing::StunnelFront::available()) {
            GTEST_SKIP() << "stunnel is not installed (tools/setup.sh installs it)";
        }
        // The centre speaks plain HTTP behind stunnel, which holds the
        // certificate.
        server.emplace(std::nullopt, std::vector<Credential>{}, c.handler);
        // Needs the server's port, so the server is started first. The client is then given
        // stunnel's port, not the server's.
        stunnel.emplace(pki().trusted, server->port());
        port = stunnel->port();
    } else {
        server.emplace(pki().trusted, std::vector<Credential>{}, c.handler);
        port = server->port();
    }
    auto client = makeClient();
    // Started once the servers are up, so their start does not count towards the limit.
    QElapsedTimer clock;
    clock.start();

    const Outcome outcome = run(*client, urlOf(port));

    // Far below the 60 s stunnel would wait: a client that held out for the end of the TCP
    // connection would fail here.
    EXPECT_LT(clock.elapsed(), 2000) << "the client waited for more than the server said";
    expectOutcome(outcome, c.expected, port);
    // One attempt means that the way an answer ended was not taken for a failure worth retrying
    // with the fallback.
    EXPECT_EQ(client->attempts, 1);
    EXPECT_EQ(sawBy(*server), c.saw);
}

// Carries neither a content-length nor chunked coding, so the end of the connection is what ends
// its body.
const QByteArray kCloseDelimited =
    "HTTP/1.1 200 OK\r\nconnection: close\r\ncontent-type: application/json\r\n\r\n" + kJson;

const Saw kOneTlsRequest{.connections = 1, .handshakes = 1, .requests = 1, .password = true};
const Saw kOnePlainRequest{.connections = 1, .handshakes = 0, .requests = 1, .password = true};

// The same ending means different things depending on the head. A close_notify completes an answer
// without a length, but after "short" under a content-length of 100 it leaves 5 of 100 bytes and
// is a Kind::Connection error. The chunk size is written in hexadecimal, as chunked coding
// requires.
INSTANTIATE_TEST_SUITE_P(
    Cases, WireAnswerEnd,
    ::testing::Values(
        AnswerEndCase{"CloseNotifyWhileTcpStaysOpen", Front::Direct, answerThen(kCloseDelimited, true, false),
                      kOneTlsRequest, kOkJson},
        AnswerEndCase{"CloseNotifyThenTcpClose", Front::Direct, answerThen(kCloseDelimited, true, true),
                      kOneTlsRequest, kOkJson},
        AnswerEndCase{"TcpCloseWithoutCloseNotify", Front::Direct, answerThen(kCloseDelimited, false, true),
                      kOneTlsRequest, kOkJson},
        AnswerEndCase{"LengthOnAConnectionKeptOpen", Front::Direct, TestServer::answerEach(kOk),
                      kOneTlsRequest, kOkJson},
        AnswerEndCase{
            "LastChunkOnAConnectionKeptOpen", Front::Direct,
            TestServer::answerEach("HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n" +
                                   QByteArray::number(kJson.size(), 16) + "\r\n" + kJson + "\r\n0\r\n\r\n"),
            kOneTlsRequest, kOkJson},
        AnswerEndCase{"CloseNotifyShortOfTheLength",
                      Front::Direct,
                      answerThen("HTTP/1.1 200 OK\r\ncontent-length: 100\r\n\r\nshort", true, false),
                      kOneTlsRequest,
                      {.kind = Kind::Connection,
                       .text = "The answer from localhost:%A is incomplete: the connection ended after 5 of "
                               "100 bytes of its body"}},
        // An ordinary centre: its answer ends when it closes the connection;
        // stunnel passes that on as close_notify and waits 60 s for ours.
        AnswerEndCase{"BehindStunnelEndingAtTheClose", Front::Stunnel,
                      answerThen(kCloseDelimited, false, true), kOnePlainRequest, kOkJson},
        AnswerEndCase{"BehindStunnelWithALength", Front::Stunnel, TestServer::answerEach(kOk),
                      kOnePlainRequest, kOkJson}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Bad input: each ends in an error that says why, never a crash or a hang,
// and the client stays usable.

struct BadInputCase {
    const char* name;
    TestServer::Handler handler;
    Expected expected;
};

class BadInputTable : public ::testing::TestWithParam<BadInputCase> {};

// A refused answer must cost one attempt, end in time, close its connection and leave nothing
// behind that disturbs the next login.
TEST_P(BadInputTable, EndsInAnErrorThatSaysWhy) {
    TestServer server(pki().trusted, {}, GetParam().handler);
    ClientOptions options;
    // Keeps a server that does not answer from stalling the test. The bound of 3500 ms below is
    // this limit plus half a second.
    options.limits.responseHead = 3s;
    auto client = makeClient(options);
    QElapsedTimer clock;
    clock.start();
    expectOutcome(run(*client, urlOf(server)), GetParam().expected, server.port());
    EXPECT_LT(clock.elapsed(), 3500);
    EXPECT_EQ(client->attempts, 1);
    // The client is still alive here, so it has to drop the connection on its own after the error,
    // not when it is destroyed.
    EXPECT_TRUE(server.waitForNoOpenConnections(2s));

    // The same client logs in again at once.
    TestServer good(pki().trusted, {}, TestServer::answerEach(kOk));
    // Another server on another port, reached through the same client object: state left over from
    // the failed answer would show up here.
    expectOutcome(run(*client, urlOf(good)), kOkJson);
}

// Ends the TCP connection without a close_notify, so the bad-input rows also cover an abrupt end.
TestServer::Handler answerThenClose(QByteArray bytes) {
    return answerThen(std::move(bytes), false, true);
}

QByteArray gzipped(const QByteArray& body) {
    return testing::httpResponse(200, testing::gzip(body), "content-encoding: gzip\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputTable,
    ::testing::Values(
        BadInputCase{"GarbageInsteadOfHttp",
                     answerThenClose("SSH-2.0-garbage\r\n\x01\x02\x03 not http at all\r\n\r\n"),
                     {.kind = Kind::Protocol,
                      .text = "The answer from localhost:%A is not valid HTTP: its status line is not "
                              "HTTP/1.x (line 1 of its head)"}},
        BadInputCase{"TruncatedBody",
                     answerThenClose("HTTP/1.1 200 OK\r\ncontent-length: 100\r\n\r\nshort"),
                     {.kind = Kind::Connection, .text = "ended after 5 of 100 bytes"}},
        BadInputCase{"HeadOnlyThenClose",
                     answerThenClose("HTTP/1.1 200 OK\r\ncontent-length: 50\r\n\r\n"),
                     {.kind = Kind::Connection, .text = "ended after 0 of 50 bytes"}},
        BadInputCase{
            "CloseWithoutAnswer",
            answerThenClose(""),
            {.kind = Kind::Connection, .text = "localhost:%A closed the connection without answering"}},
        BadInputCase{"EnormousDeclaredBody",
                     answerThenClose("HTTP/1.1 200 OK\r\ncontent-length: 1073741824\r\n\r\n{\"a\":"),
                     {.kind = Kind::Protocol, .text = "is too large: its body is larger than 1048576 bytes"}},
        BadInputCase{"EnormousStreamedBody",
                     [](ServerConnection& connection) {
                         if (connection.readRequest()) {
                             connection.write("HTTP/1.1 200 OK\r\n\r\n");
                             connection.write(QByteArray(3 << 20, 'a'));
                         }
                         connection.closeNow();
                     },
                     {.kind = Kind::Protocol, .text = "its body is larger than 1048576 bytes"}},
        BadInputCase{"SwitchingProtocols",
                     answerThenClose("HTTP/1.1 101 Switching Protocols\r\n\r\n"),
                     {.kind = Kind::Protocol, .text = "another protocol (101)"}},
        BadInputCase{
            "CorruptGzip",
            answerThenClose(testing::httpResponse(200, "\x1f\x8bnot really gzip",
                                                  "content-encoding: gzip\r\n")),
            {.kind = Kind::Decoding,
             .text = "The answer from localhost could not be decompressed: the compressed data is corrupt"}},
        BadInputCase{"GzipBomb",
                     answerThenClose(gzipped(QByteArray(4 << 20, '0'))),
                     {.kind = Kind::Decoding,
                      .text = "The answer from localhost could not be decompressed: it would be larger than "
                              "1048576 bytes"}},
        BadInputCase{"CodingNotOffered",
                     answerThenClose(testing::httpResponse(200, "...", "content-encoding: br\r\n")),
                     {.kind = Kind::Decoding, .text = "encoded as \"br\", but the client offers gzip only"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BadInputUrl, PlainHttpIsRefusedBeforeAnythingIsSent) {
    // Speaks plain HTTP and would give a good answer, so the error can only come from the client's
    // own refusal.
    TestServer plain(std::nullopt, {}, TestServer::answerEach(kOk));
    auto client = makeClient();
    const Outcome outcome = run(*client, QStringLiteral("http://localhost:%1/x").arg(plain.port()));
    expectOutcome(outcome, {.kind = Kind::Protocol, .text = "must use HTTPS"});
    // Not even a TCP connection was opened, so the form with its password did not leave the client
    // unencrypted.
    EXPECT_EQ(plain.connections(), 0);
}

}  // namespace
}  // namespace orvanta::app::transport_tests
