// The exchange's two time limits, shortened, against peers that stall at
// each step: the connection limit covers reaching the host (through a proxy
// too), the response limit everything from the send to the answer's head,
// the TLS handshake included. Each error says which limit ran out and how
// far the exchange had got.
#include <QElapsedTimer>
#include <thread>

#include "transport_fixture.h"

namespace orvanta::app::transport_tests {
namespace {

constexpr auto kConnectionLimit = 300ms;
constexpr auto kResponseLimit = 900ms;

enum class Peer {
    // The TCP connection is never made.
    UnreachableHost,
    // The proxy takes the connection and never answers the CONNECT.
    SilentProxy,
    // TCP is connected; the server reads the ClientHello and says nothing.
    StalledHandshake,
    // The request arrives; no answer follows.
    NoAnswer,
    // The answer's head begins and stops.
    PartOfTheHead,
};

struct TimeLimitCase {
    const char* name;
    Peer peer;
    std::chrono::milliseconds endsAfter;
    // What the login server saw, when the client reached it at all.
    Saw saw;
    QString text;
};

class TimeoutTable : public ::testing::TestWithParam<TimeLimitCase> {};

TestServer::Handler stallAfter(bool readRequest, QByteArray partialAnswer = {}) {
    return [=](ServerConnection& connection) {
        if (readRequest) {
            connection.readRequest();
        } else {
            connection.readAvailable();
        }
        connection.write(partialAnswer);
        connection.waitForClose();
    };
}

TEST_P(TimeoutTable, EndsAtTheLimitThatRanOutAndSaysHowFarItGot) {
    const TimeLimitCase& c = GetParam();
    ClientOptions options;
    options.limits.connection = kConnectionLimit;
    options.limits.responseHead = kResponseLimit;
    std::optional<testing::StalledListener> unreachable;
    std::optional<TestServer> proxy;
    std::optional<TestServer> server;
    QString url;
    quint16 portB = 0;
    switch (c.peer) {
        case Peer::UnreachableHost:
            unreachable.emplace();
            url = urlOf(unreachable->port(), "127.0.0.1");
            break;
        case Peer::SilentProxy:
            server.emplace(pki().trusted, std::vector<Credential>{}, TestServer::answerEach(kOk));
            proxy.emplace(std::nullopt, std::vector<Credential>{}, stallAfter(false));
            options.proxyEnvironment = {
                {"https_proxy", QStringLiteral("http://127.0.0.1:%1").arg(proxy->port())}};
            url = urlOf(*server);
            portB = proxy->port();
            break;
        case Peer::StalledHandshake:
            server.emplace(std::nullopt, std::vector<Credential>{}, stallAfter(false));
            url = urlOf(*server);
            break;
        case Peer::NoAnswer:
            server.emplace(pki().trusted, std::vector<Credential>{}, stallAfter(true));
            url = urlOf(*server);
            break;
        case Peer::PartOfTheHead:
            server.emplace(pki().trusted, std::vector<Credential>{},
                           stallAfter(true, "HTTP/1.1 200 OK\r\ncontent-"));
            url = urlOf(*server);
            break;
    }
    auto client = makeClient(options);
    QElapsedTimer clock;
    clock.start();

    const Outcome outcome = run(*client, url);

    const auto elapsed = std::chrono::milliseconds(clock.elapsed());
    const quint16 portA = unreachable ? unreachable->port() : server->port();
    expectOutcome(outcome, {.kind = Kind::Timeout, .text = c.text}, portA, portB);
    EXPECT_GE(elapsed, c.endsAfter - 10ms);
    EXPECT_LT(elapsed, c.endsAfter + 1500ms);
    EXPECT_EQ(client->attempts, 1);
    if (server) {
        EXPECT_EQ(sawBy(*server), c.saw);
    }
    if (proxy) {
        EXPECT_EQ(proxy->connections(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimeoutTable,
    ::testing::Values(
        TimeLimitCase{"UnreachableHost",
                      Peer::UnreachableHost,
                      kConnectionLimit,
                      {},
                      "Connection time-out: no connection to 127.0.0.1:%A within 300 ms"},
        TimeLimitCase{
            "SilentProxy",
            Peer::SilentProxy,
            kConnectionLimit,
            {},
            "Connection time-out: no connection to localhost:%A through the proxy 127.0.0.1:%B within "
            "300 ms"},
        // Connected within the connection limit: the handshake runs on under
        // the response limit.
        TimeLimitCase{
            "StalledHandshake",
            Peer::StalledHandshake,
            kResponseLimit,
            {.connections = 1},
            "Response time-out: no answer from localhost:%A within 900 ms of sending; connected, but the "
            "TLS handshake did not finish"},
        TimeLimitCase{
            "NoAnswer",
            Peer::NoAnswer,
            kResponseLimit,
            {.connections = 1, .handshakes = 1, .requests = 1, .password = true},
            "Response time-out: no answer from localhost:%A within 900 ms of sending; the request was "
            "sent, but no answer came"},
        TimeLimitCase{
            "PartOfTheHead",
            Peer::PartOfTheHead,
            kResponseLimit,
            {.connections = 1, .handshakes = 1, .requests = 1, .password = true},
            "within 900 ms of sending; the request was sent, but only part of the answer's head came"}),
    [](const auto& info) { return std::string(info.param.name); });

// Once the head has come the body has no limit of its own, except that it
// must keep coming: one that stops ends the login with a message, as the
// head's limit does; one that still flows is never cut, however long it
// takes in all.
TEST(BodyStall, EndsABodyThatStopsAndNeverOneThatFlows) {
    constexpr auto kStall = 600ms;
    ClientOptions options;
    options.limits.bodyStall = kStall;
    const QByteArray head = "HTTP/1.1 200 OK\r\ncontent-type: application/json\r\ncontent-length: 20\r\n\r\n";
    {
        TestServer server(pki().trusted, std::vector<Credential>{}, stallAfter(true, head + "{\"status\":"));
        auto client = makeClient(options);
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = run(*client, urlOf(server));
        const auto elapsed = std::chrono::milliseconds(clock.elapsed());
        expectOutcome(
            outcome,
            {.kind = Kind::Timeout,
             .text = "Response time-out: the answer from localhost:%A stopped coming: no byte of its body "
                     "for 600 ms (10 bytes of it came)"},
            server.port());
        EXPECT_GE(elapsed, kStall - 10ms);
        EXPECT_LT(elapsed, kStall + 1500ms);
        EXPECT_EQ(client->attempts, 1) << "a stalled body earns no fallback";
    }
    {
        // Twenty bytes, one every 150 ms: three seconds in all, five times
        // the stall limit, with never more than a fifth of it between two.
        const QByteArray body = R"({"status":"success"})";
        TestServer server(pki().trusted, std::vector<Credential>{}, [&](ServerConnection& connection) {
            connection.readRequest();
            connection.write(head);
            for (const char byte : body) {
                std::this_thread::sleep_for(150ms);
                connection.write(QByteArray(1, byte));
            }
            connection.waitForClose();
        });
        auto client = makeClient(options);
        expectOutcome(run(*client, urlOf(server)), {.status = 200, .body = body});
    }
}

TEST(TimeoutProductionLimits, AreTwentyAndThirtySeconds) {
    const LoginClient::Limits limits;
    EXPECT_EQ(limits.connection, 20s);
    EXPECT_EQ(limits.responseHead, 30s);
    EXPECT_EQ(limits.bodyStall, 30s);
}

}  // namespace
}  // namespace orvanta::app::transport_tests
