// The proxy from the environment, for every hop of the exchange.
#include "transport_fixture.h"

namespace orvanta::app::transport_tests {
namespace {

TEST(EnvProxy, IsUsedUnlessNoProxyNamesTheHost) {
    TestServer server(pki().trusted, {}, TestServer::answerEach(kOk));
    testing::ConnectProxy connectProxy;
    testing::ConnectProxy socksProxy(testing::ConnectProxy::Protocol::Socks5);
    const QString httpAddress = QStringLiteral("http://127.0.0.1:%1").arg(connectProxy.port());
    const QString socksAddress = QStringLiteral("socks5://127.0.0.1:%1").arg(socksProxy.port());
    struct Row {
        const char* name;
        Environment environment;
        size_t connectTunnels;
        size_t socksTunnels;
    };
    const std::vector<Row> rows = {
        {"lower case", {{"https_proxy", httpAddress}}, 1, 0},
        {"upper case", {{"HTTPS_PROXY", httpAddress}}, 1, 0},
        {"socks5", {{"https_proxy", socksAddress}}, 0, 1},
        {"no_proxy names the host", {{"https_proxy", httpAddress}, {"no_proxy", "localhost"}}, 0, 0},
        {"NO_PROXY names the host", {{"HTTPS_PROXY", socksAddress}, {"NO_PROXY", ".localhost,x"}}, 0, 0},
    };
    size_t connectTunnels = 0;
    size_t socksTunnels = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClientOptions options;
        options.proxyEnvironment = row.environment;
        auto client = makeClient(options);
        expectOutcome(run(*client, urlOf(server)), kOkJson);
        connectTunnels += row.connectTunnels;
        socksTunnels += row.socksTunnels;
        ASSERT_EQ(connectProxy.targets().size(), connectTunnels);
        ASSERT_EQ(socksProxy.targets().size(), socksTunnels);
        for (const testing::ConnectProxy* proxy : {&connectProxy, &socksProxy}) {
            if (!proxy->targets().empty()) {
                EXPECT_EQ(proxy->targets().back(), "localhost:" + QByteArray::number(server.port()));
            }
        }
    }
    EXPECT_EQ(sawBy(server).requests, static_cast<int>(rows.size()));
}

// A redirect's target gets its own choice: here the first hop goes through
// the proxy and the second, named in no_proxy, goes direct.
TEST(EnvProxy, EveryHopTakesItsOwnChoice) {
    TestServer second(pki().trusted, {}, TestServer::answerEach(kOk));
    TestServer first(pki().trusted, {},
                     TestServer::answerEach(testing::httpResponse(
                         307, "", "location: " + urlOf(second, "127.0.0.1").toUtf8() + "\r\n")));
    testing::ConnectProxy proxy;
    ClientOptions options;
    options.proxyEnvironment = {{"https_proxy", QStringLiteral("http://127.0.0.1:%1").arg(proxy.port())},
                                {"no_proxy", "127.0.0.1"}};
    auto client = makeClient(options);
    expectOutcome(run(*client, urlOf(first)), kOkJson);
    EXPECT_EQ(proxy.targets(), std::vector<QByteArray>{"localhost:" + QByteArray::number(first.port())});
    EXPECT_EQ(sawBy(second).requests, 1);
}

TEST(EnvProxy, AnUnusableProxySettingFailsInsteadOfGoingDirect) {
    TestServer server(pki().trusted, {}, TestServer::answerEach(kOk));
    ClientOptions options;
    options.proxyEnvironment = {{"https_proxy", "ftp://user:hunter2@127.0.0.1:1"}};
    auto client = makeClient(options);
    const Outcome outcome = run(*client, urlOf(server));
    expectOutcome(outcome, {.kind = Kind::Connection, .text = "unsupported proxy type"});
    EXPECT_EQ(std::string(std::get<ExchangeError>(outcome).what()).find("hunter2"), std::string::npos);
    EXPECT_EQ(server.connections(), 0);
}

TEST(EnvProxy, AProxyThatRefusesSaysSoWithoutItsCredentials) {
    quint16 closedPort = 0;
    {
        testing::ConnectProxy gone;
        closedPort = gone.port();
    }
    TestServer server(pki().trusted, {}, TestServer::answerEach(kOk));
    ClientOptions options;
    options.proxyEnvironment = {
        {"https_proxy", QStringLiteral("http://user:hunter2@127.0.0.1:%1").arg(closedPort)}};
    auto client = makeClient(options);
    const Outcome outcome = run(*client, urlOf(server));
    expectOutcome(outcome, {.kind = Kind::Connection, .text = "Connection refused by the proxy 127.0.0.1:%A"},
                  closedPort);
    EXPECT_EQ(std::string(std::get<ExchangeError>(outcome).what()).find("hunter2"), std::string::npos);
    EXPECT_EQ(server.connections(), 0);
}

}  // namespace
}  // namespace orvanta::app::transport_tests
