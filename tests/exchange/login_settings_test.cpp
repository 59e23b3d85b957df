#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>
#include <map>

#include "exchange/login_settings.h"

namespace orvanta::app {
namespace {

using Environment = std::map<std::string, QString>;

struct Loaded {
    LoginSettings settings;
    QStringList problems;
};

Loaded load(const Environment& environment) {
    Loaded loaded;
    loaded.settings = loadLoginSettings(
        [&](const char* name) {
            const auto found = environment.find(name);
            return found == environment.end() ? QString() : found->second;
        },
        [&](const QString& problem) { loaded.problems << problem; });
    return loaded;
}

const QString kPinHex = QString(64, u'a');
const QByteArray kPin = QByteArray(32, '\xAA');

TEST(LoginSettingsDefaults, AreOurExampleDomainAndAPinThatMatchesNothing) {
    const Loaded loaded = load({});
    EXPECT_TRUE(loaded.problems.isEmpty());
    EXPECT_EQ(loaded.settings.serviceHost, "centre.orvanta.example");
    EXPECT_EQ(loaded.settings.fallbackHosts,
              (std::array<QString, 3>{"orvanta.example", "www.orvanta.example", "centre.orvanta.example"}));
    ASSERT_EQ(loaded.settings.pinnedSha256.size(), 1u);
    EXPECT_EQ(loaded.settings.pinnedSha256[0].size(), 32);
    EXPECT_EQ(loaded.settings.loginEndpoint(),
              "https://centre.orvanta.example/center/api/center_login_api.php");
    EXPECT_EQ(loaded.settings.defaultDashboardUrl(), "https://centre.orvanta.example/center/dashboard.php");
}

struct SettingsCase {
    const char* name;
    Environment environment;
    QString serviceHost;
    std::array<QString, 3> fallbackHosts;
    std::vector<QByteArray> pins;
    int problems;
};

const std::array<QString, 3> kDefaultHosts = {"orvanta.example", "www.orvanta.example",
                                              "centre.orvanta.example"};
const std::vector<QByteArray> kDefaultPins = {QByteArray(32, '\0')};

class LoginSettingsTable : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(LoginSettingsTable, ReadsOrKeepsTheDefault) {
    const SettingsCase& c = GetParam();
    const Loaded loaded = load(c.environment);
    EXPECT_EQ(loaded.settings.serviceHost, c.serviceHost);
    EXPECT_EQ(loaded.settings.fallbackHosts, c.fallbackHosts);
    EXPECT_EQ(loaded.settings.pinnedSha256, c.pins);
    EXPECT_EQ(loaded.problems.size(), c.problems) << loaded.problems.join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoginSettingsTable,
    ::testing::Values(
        SettingsCase{"HostWithPort",
                     {{"ORVANTA_SERVICE_HOST", "Localhost:8443"}},
                     "localhost:8443",
                     kDefaultHosts,
                     kDefaultPins,
                     0},
        SettingsCase{"AddressHost",
                     {{"ORVANTA_SERVICE_HOST", " 127.0.0.1 "}},
                     "127.0.0.1",
                     kDefaultHosts,
                     kDefaultPins,
                     0},
        SettingsCase{"HostWithPath",
                     {{"ORVANTA_SERVICE_HOST", "evil.test/x"}},
                     "centre.orvanta.example",
                     kDefaultHosts,
                     kDefaultPins,
                     1},
        SettingsCase{"HostWithScheme",
                     {{"ORVANTA_SERVICE_HOST", "https://a.test"}},
                     "centre.orvanta.example",
                     kDefaultHosts,
                     kDefaultPins,
                     1},
        SettingsCase{"PortOutOfRange",
                     {{"ORVANTA_SERVICE_HOST", "a.test:70000"}},
                     "centre.orvanta.example",
                     kDefaultHosts,
                     kDefaultPins,
                     1},
        SettingsCase{"UserInfoInHost",
                     {{"ORVANTA_SERVICE_HOST", "u@a.test"}},
                     "centre.orvanta.example",
                     kDefaultHosts,
                     kDefaultPins,
                     1},
        SettingsCase{"ThreeFallbackHosts",
                     {{"ORVANTA_FALLBACK_HOSTS", "Example.test, www.example.test ,api.example.test"}},
                     "centre.orvanta.example",
                     {"example.test", "www.example.test", "api.example.test"},
                     kDefaultPins,
                     0},
        SettingsCase{"FourFallbackHosts",
                     {{"ORVANTA_FALLBACK_HOSTS", "a.test,b.test,c.test,d.test"}},
                     "centre.orvanta.example",
                     kDefaultHosts,
                     kDefaultPins,
                     1},
        SettingsCase{"FallbackHostWithPort",
                     {{"ORVANTA_FALLBACK_HOSTS", "a.test,b.test,c.test:443"}},
                     "centre.orvanta.example",
                     kDefaultHosts,
                     kDefaultPins,
                     1},
        SettingsCase{"WildcardFallbackHost",
                     {{"ORVANTA_FALLBACK_HOSTS", "*.test,b.test,c.test"}},
                     "centre.orvanta.example",
                     kDefaultHosts,
                     kDefaultPins,
                     1},
        SettingsCase{
            "PinsWithAndWithoutColons",
            {{"ORVANTA_PINNED_SHA256",
              kPinHex + "," + QString(kPinHex).replace(QRegularExpression("(..)(?!$)"), "\\1:").toUpper()}},
            "centre.orvanta.example",
            kDefaultHosts,
            {kPin, kPin},
            0},
        SettingsCase{"OneBadPinRejectsTheWholeList",
                     {{"ORVANTA_PINNED_SHA256", kPinHex + ",abcd"}},
                     "centre.orvanta.example",
                     kDefaultHosts,
                     kDefaultPins,
                     1},
        SettingsCase{"EmptyPinEntryIsMalformed",
                     {{"ORVANTA_PINNED_SHA256", kPinHex + ","}},
                     "centre.orvanta.example",
                     kDefaultHosts,
                     kDefaultPins,
                     1},
        SettingsCase{"EachBadValueIsReported",
                     {{"ORVANTA_SERVICE_HOST", "bad host"},
                      {"ORVANTA_FALLBACK_HOSTS", "x"},
                      {"ORVANTA_PINNED_SHA256", "zz"}},
                     "centre.orvanta.example",
                     kDefaultHosts,
                     kDefaultPins,
                     3}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvanta::app
