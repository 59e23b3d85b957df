#include <gtest/gtest.h>

#include "environment_lookup.h"
#include "exchange/transport/proxy_choice.h"

namespace orvanta::app {
namespace {

using Type = ProxyChoice::Type;
using testing::Environment;

struct ProxyCase {
    const char* name;
    QString url;
    Environment environment;
    Type type;
    QString host;
    quint16 port;
};

class ProxyFromEnvironment : public ::testing::TestWithParam<ProxyCase> {};

TEST_P(ProxyFromEnvironment, Chooses) {
    const ProxyCase& c = GetParam();
    const ProxyChoice choice = proxyForUrl(QUrl(c.url), testing::lookupIn(c.environment));
    EXPECT_EQ(choice.type, c.type) << choice.problem.toStdString();
    EXPECT_EQ(choice.host, c.host);
    EXPECT_EQ(choice.port, c.port);
    EXPECT_EQ(choice.problem.isEmpty(), c.type != Type::Unusable);
}

const QString kUrl = "https://centre.orvanta.example/center/api/center_login_api.php";

INSTANTIATE_TEST_SUITE_P(
    Cases, ProxyFromEnvironment,
    ::testing::Values(
        ProxyCase{"NothingSet", kUrl, {}, Type::Direct, "", 0},
        ProxyCase{
            "LowerCase", kUrl, {{"https_proxy", "http://proxy.test:3128"}}, Type::Http, "proxy.test", 3128},
        ProxyCase{"UpperCase", kUrl, {{"HTTPS_PROXY", "proxy.test:3128"}}, Type::Http, "proxy.test", 3128},
        ProxyCase{"LowerCaseWins",
                  kUrl,
                  {{"https_proxy", "a.test:1"}, {"HTTPS_PROXY", "b.test:2"}},
                  Type::Http,
                  "a.test",
                  1},
        // An empty variable counts as unset, as curl reads it: the other
        // spelling decides.
        ProxyCase{"EmptyLowerCaseLeavesItToUpperCase",
                  kUrl,
                  {{"https_proxy", ""}, {"HTTPS_PROXY", "b.test:2"}},
                  Type::Http,
                  "b.test",
                  2},
        ProxyCase{"EmptyLowerCaseNoProxyLeavesItToUpperCase",
                  kUrl,
                  {{"HTTPS_PROXY", "b.test:2"}, {"no_proxy", ""}, {"NO_PROXY", "*"}},
                  Type::Direct,
                  "",
                  0},
        ProxyCase{"HttpProxyIsNotUsedForHttps", kUrl, {{"http_proxy", "a.test:1"}}, Type::Direct, "", 0},
        ProxyCase{
            "DefaultPort", kUrl, {{"https_proxy", "http://proxy.test"}}, Type::Http, "proxy.test", 1080},
        ProxyCase{
            "Socks", kUrl, {{"https_proxy", "socks5h://proxy.test:9050"}}, Type::Socks5, "proxy.test", 9050},
        ProxyCase{"Ipv6Proxy", kUrl, {{"https_proxy", "http://[::1]:8080"}}, Type::Http, "::1", 8080},
        ProxyCase{"NoProxyExactHost",
                  kUrl,
                  {{"https_proxy", "a.test:1"}, {"no_proxy", "centre.orvanta.example"}},
                  Type::Direct,
                  "",
                  0},
        ProxyCase{"NoProxyDomain",
                  kUrl,
                  {{"https_proxy", "a.test:1"}, {"NO_PROXY", ".orvanta.example"}},
                  Type::Direct,
                  "",
                  0},
        ProxyCase{"NoProxyStar", kUrl, {{"https_proxy", "a.test:1"}, {"no_proxy", "*"}}, Type::Direct, "", 0},
        ProxyCase{"NoProxyOtherHost",
                  kUrl,
                  {{"https_proxy", "a.test:1"}, {"no_proxy", "localhost,127.0.0.1"}},
                  Type::Http,
                  "a.test",
                  1},
        ProxyCase{"UnsupportedScheme", kUrl, {{"https_proxy", "ftp://a.test:1"}}, Type::Unusable, "", 0},
        ProxyCase{"Garbage", kUrl, {{"https_proxy", "http://:99"}}, Type::Unusable, "", 0},
        ProxyCase{"PortZero", kUrl, {{"https_proxy", "http://a.test:0"}}, Type::Unusable, "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProxyCredentials, AreTakenButNeverReported) {
    const ProxyChoice good = proxyForUrl(QUrl(kUrl), [](const char* name) {
        return QString(name) == "https_proxy" ? QString("http://mod%40x:p%3Ass@proxy.test:8080") : QString();
    });
    EXPECT_EQ(good.user, "mod@x");
    EXPECT_EQ(good.password, "p:ss");
    const ProxyChoice bad = proxyForUrl(QUrl(kUrl), [](const char* name) {
        return QString(name) == "https_proxy" ? QString("gopher://user:hunter2@proxy.test:8080") : QString();
    });
    EXPECT_EQ(bad.type, Type::Unusable);
    EXPECT_FALSE(bad.problem.contains("hunter2"));
}

// The variable read is named, also when no_proxy then sends the request
// direct or the value cannot be used: the readiness check shows which one
// the proxy came from.
TEST(ProxyVariable, IsTheOneThatNamedTheProxy) {
    struct Case {
        const char* what;
        Environment environment;
        QString variable;
        Type type;
    };
    const Case cases[] = {
        {"none set", {}, "", Type::Direct},
        {"upper case only", {{"HTTPS_PROXY", "proxy.test:3128"}}, "HTTPS_PROXY", Type::Http},
        {"both: the lower-case one wins",
         {{"https_proxy", "proxy.test:3128"}, {"HTTPS_PROXY", "other.test:3128"}},
         "https_proxy",
         Type::Http},
        {"blank lower case: the upper-case one",
         {{"https_proxy", "  "}, {"HTTPS_PROXY", "proxy.test:3128"}},
         "HTTPS_PROXY",
         Type::Http},
        {"no_proxy names the host",
         {{"https_proxy", "proxy.test:3128"}, {"no_proxy", "orvanta.example"}},
         "https_proxy",
         Type::Direct},
        {"unusable", {{"HTTPS_PROXY", "ftp://a.test:1"}}, "HTTPS_PROXY", Type::Unusable},
        {"only the plain-HTTP variable", {{"http_proxy", "proxy.test:3128"}}, "", Type::Direct},
    };
    for (const Case& c : cases) {
        const ProxyChoice choice = proxyForUrl(QUrl(kUrl), testing::lookupIn(c.environment));
        EXPECT_EQ(choice.variable, c.variable) << c.what;
        EXPECT_EQ(choice.type, c.type) << c.what;
    }
}

struct NoProxyCase {
    const char* list;
    const char* host;
    bool expected;
};

class NoProxyList : public ::testing::TestWithParam<NoProxyCase> {};

TEST_P(NoProxyList, Matches) {
    const NoProxyCase& c = GetParam();
    EXPECT_EQ(noProxyMatches(c.list, c.host), c.expected) << c.list << " / " << c.host;
}

INSTANTIATE_TEST_SUITE_P(Cases, NoProxyList,
                         ::testing::Values(NoProxyCase{"example.test", "example.test", true},
                                           NoProxyCase{"example.test", "a.example.test", true},
                                           NoProxyCase{"example.test", "badexample.test", false},
                                           NoProxyCase{"*.example.test", "a.example.test", true},
                                           NoProxyCase{" Example.TEST:443 ", "example.test", true},
                                           NoProxyCase{"127.0.0.1", "127.0.0.1", true},
                                           NoProxyCase{"127.0.0.1", "127.0.0.10", false},
                                           NoProxyCase{"::1", "[::1]", true},
                                           NoProxyCase{"[::1]:443", "::1", true},
                                           NoProxyCase{"", "example.test", false},
                                           NoProxyCase{",,", "example.test", false}));

}  // namespace
}  // namespace orvanta::app
