#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include "environment_lookup.h"
#include "exchange/trust/login_settings.h"

namespace orvanta::app {
namespace {

using testing::Environment;

// Where the service host, fallback hosts and pins came from, in that order.
using Origins = std::array<SettingOrigin, 3>;
constexpr SettingOrigin kBuiltIn = SettingOrigin::BuiltIn;
constexpr SettingOrigin kEnvironment = SettingOrigin::Environment;
constexpr Origins kAllBuiltIn = {kBuiltIn, kBuiltIn, kBuiltIn};

struct Loaded {
    LoginSettings settings;
    Origins origins{};
    QStringList problems;
};

const QString kPinHex = QString(64, u'a');
const QByteArray kPin = QByteArray(32, '\xAA');
const QString kBuiltInPinHex = QString(64, u'0');

// Built-in values of a test's own, so that the cases hold whatever centre
// this build was configured for.
const BuiltInLoginSettings kUnlocked{
    {"centre.orvanta.example", "orvanta.example,www.orvanta.example,centre.orvanta.example", kBuiltInPinHex},
    false};
const std::array<QString, 3> kDefaultHosts = {"orvanta.example", "www.orvanta.example",
                                              "centre.orvanta.example"};
const std::vector<QByteArray> kDefaultPins = {QByteArray(32, '\0')};

Loaded load(const Environment& environment, const BuiltInLoginSettings& builtIn = kUnlocked) {
    Loaded loaded;
    const LoadedLoginSettings withOrigins = loadLoginSettingsWithOrigins(
        builtIn, testing::lookupIn(environment), [&](const QString& problem) { loaded.problems << problem; });
    loaded.settings = withOrigins.settings;
    loaded.origins = {withOrigins.serviceHost, withOrigins.fallbackHosts, withOrigins.pinnedSha256};
    return loaded;
}

TEST(LoginSettingsDefaults, AreTheBuiltInValues) {
    const Loaded loaded = load({});
    EXPECT_TRUE(loaded.problems.isEmpty());
    EXPECT_EQ(loaded.origins, kAllBuiltIn);
    EXPECT_EQ(loaded.settings.serviceHost, "centre.orvanta.example");
    EXPECT_EQ(loaded.settings.fallbackHosts, kDefaultHosts);
    EXPECT_EQ(loaded.settings.pinnedSha256, kDefaultPins);
    EXPECT_EQ(loaded.settings.loginEndpoint(),
              "https://centre.orvanta.example/center/api/center_login_api.php");
    EXPECT_EQ(loaded.settings.defaultDashboardUrl(), "https://centre.orvanta.example/center/dashboard.php");
}

// The configure step wrote values that the client's own parser takes as
// they are: no problem reported, nothing left empty.
TEST(LoginSettingsBuiltIn, ThisBuildsValuesParseWithoutProblems) {
    QStringList problems;
    const LoginSettings settings = loadLoginSettings(
        builtInLoginSettings(), [](const char*) { return QString(); },
        [&](const QString& problem) { problems << problem; });
    EXPECT_TRUE(problems.isEmpty()) << problems.join(" | ").toStdString();
    EXPECT_FALSE(settings.serviceHost.isEmpty());
    EXPECT_FALSE(settings.pinnedSha256.empty());
    for (const QString& host : settings.fallbackHosts) {
        EXPECT_FALSE(host.isEmpty());
    }
}

struct SettingsCase {
    const char* name;
    Environment environment;
    QString serviceHost;
    std::array<QString, 3> fallbackHosts;
    std::vector<QByteArray> pins;
    int problems;
    // A setting comes from the environment only when its value was taken.
    Origins origins;
};

class LoginSettingsTable : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(LoginSettingsTable, ReadsOrKeepsTheDefault) {
    const SettingsCase& c = GetParam();
    const Loaded loaded = load(c.environment);
    EXPECT_EQ(loaded.settings.serviceHost, c.serviceHost);
    EXPECT_EQ(loaded.settings.fallbackHosts, c.fallbackHosts);
    EXPECT_EQ(loaded.settings.pinnedSha256, c.pins);
    EXPECT_EQ(loaded.problems.size(), c.problems) << loaded.problems.join(" | ").toStdString();
    EXPECT_EQ(loaded.origins, c.origins);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoginSettingsTable,
    ::testing::Values(
        SettingsCase{"HostWithPort",
                     {{"ORVANTA_SERVICE_HOST", "Centre.Orvanta.Example:8443"}},
                     "centre.orvanta.example:8443",
                     kDefaultHosts,
                     kDefaultPins,
                     0,
                     {kEnvironment, kBuiltIn, kBuiltIn}},
        SettingsCase{"ApexDomainAsServiceHost",
                     {{"ORVANTA_SERVICE_HOST", "orvanta.example"}},
                     "orvanta.example",
                     kDefaultHosts,
                     kDefaultPins,
                     0,
                     {kEnvironment, kBuiltIn, kBuiltIn}},
        SettingsCase{"AddressHostWithItsFallbackHosts",
                     {{"ORVANTA_SERVICE_HOST", " 127.0.0.1 "},
                      {"ORVANTA_FALLBACK_HOSTS", "example.test,www.example.test,127.0.0.1"}},
                     "127.0.0.1",
                     {"example.test", "www.example.test", "127.0.0.1"},
                     kDefaultPins,
                     0,
                     {kEnvironment, kEnvironment, kBuiltIn}},
        // The service host must be one of the fallback hosts in force: a
        // variable that breaks that is refused, whichever side it is on.
        SettingsCase{"HostOutsideTheBuiltInFallbackHosts",
                     {{"ORVANTA_SERVICE_HOST", "localhost:8443"}},
                     "centre.orvanta.example",
                     kDefaultHosts,
                     kDefaultPins,
                     1,
                     kAllBuiltIn},
        SettingsCase{"FallbackHostsWithoutTheBuiltInHost",
                     {{"ORVANTA_FALLBACK_HOSTS", "example.test,www.example.test,api.example.test"}},
                     "centre.orvanta.example",
                     kDefaultHosts,
                     kDefaultPins,
                     1,
                     kAllBuiltIn},
        SettingsCase{"PairThatDisagrees",
                     {{"ORVANTA_SERVICE_HOST", "api.example.test"},
                      {"ORVANTA_FALLBACK_HOSTS", "example.test,www.example.test,other.example.test"}},
                     "centre.orvanta.example",
                     kDefaultHosts,
                     kDefaultPins,
                     1,
                     kAllBuiltIn},
        SettingsCase{"HostOutsideFallbackHostsThatWereRefused",
                     {{"ORVANTA_SERVICE_HOST", "api.example.test"}, {"ORVANTA_FALLBACK_HOSTS", "x"}},
                     "centre.orvanta.example",
                     kDefaultHosts,
                     kDefaultPins,
                     2,
                     kAllBuiltIn},
        SettingsCase{"HostWithPath",
                     {{"ORVANTA_SERVICE_HOST", "evil.test/x"}},
                     "centre.orvanta.example",
                     kDefaultHosts,
                     kDefaultPins,
                     1,
                     kAllBuiltIn},
        SettingsCase{"ThreeFallbackHosts",
                     {{"ORVANTA_SERVICE_HOST", "API.example.test:8443"},
                      {"ORVANTA_FALLBACK_HOSTS", "Example.test, www.example.test ,api.example.test"}},
                     "api.example.test:8443",
                     {"example.test", "www.example.test", "api.example.test"},
                     kDefaultPins,
                     0,
                     {kEnvironment, kEnvironment, kBuiltIn}},
        SettingsCase{"FourFallbackHosts",
                     {{"ORVANTA_FALLBACK_HOSTS", "a.test,b.test,c.test,d.test"}},
                     "centre.orvanta.example",
                     kDefaultHosts,
                     kDefaultPins,
                     1,
                     kAllBuiltIn},
        SettingsCase{
            "PinsWithAndWithoutColons",
            {{"ORVANTA_PINNED_SHA256",
              kPinHex + "," + QString(kPinHex).replace(QRegularExpression("(..)(?!$)"), "\\1:").toUpper()}},
            "centre.orvanta.example",
            kDefaultHosts,
            {kPin, kPin},
            0,
            {kBuiltIn, kBuiltIn, kEnvironment}},
        SettingsCase{"OneBadPinRejectsTheWholeList",
                     {{"ORVANTA_PINNED_SHA256", kPinHex + ",abcd"}},
                     "centre.orvanta.example",
                     kDefaultHosts,
                     kDefaultPins,
                     1,
                     kAllBuiltIn},
        SettingsCase{"EachBadValueIsReported",
                     {{"ORVANTA_SERVICE_HOST", "bad host"},
                      {"ORVANTA_FALLBACK_HOSTS", "x"},
                      {"ORVANTA_PINNED_SHA256", "zz"}},
                     "centre.orvanta.example",
                     kDefaultHosts,
                     kDefaultPins,
                     3,
                     kAllBuiltIn}),
    [](const auto& info) { return std::string(info.param.name); });

// A URL where a host belongs is refused with a hint that says what to give
// instead; other malformed hosts are not told they are URLs.
TEST(LoginSettingsProblems, AUrlForAHostSaysToGiveAHostName) {
    const struct {
        Environment environment;
        bool url;
    } cases[] = {
        {{{"ORVANTA_SERVICE_HOST", "https://centre.orvanta.example/"}}, true},
        {{{"ORVANTA_FALLBACK_HOSTS", "orvanta.example,www.orvanta.example,https://centre.orvanta.example"}},
         true},
        {{{"ORVANTA_SERVICE_HOST", "centre.orvanta.example/login"}}, false},
        {{{"ORVANTA_FALLBACK_HOSTS", "orvanta.example,centre.orvanta.example"}}, false},
    };
    for (const auto& c : cases) {
        const Loaded loaded = load(c.environment);
        ASSERT_EQ(loaded.problems.size(), 1) << loaded.problems.join(" | ").toStdString();
        EXPECT_EQ(loaded.problems.front().contains("give a host name, not a URL"), c.url)
            << loaded.problems.front().toStdString();
        EXPECT_EQ(loaded.origins, kAllBuiltIn);
    }
}

// A refused value is quoted in the problem, which reaches standard error,
// the support log and orvanta-check's report: never the user information a
// host in it carries, whatever characters its password holds.
TEST(LoginSettingsProblems, QuoteNoUserInformation) {
    const QString password = QStringLiteral("s3cr@t pa55");
    const Environment cases[] = {
        {{"ORVANTA_SERVICE_HOST", "moderator:" + password + "@centre.orvanta.example:8443"}},
        {{"ORVANTA_SERVICE_HOST", "https://moderator:" + password + "@centre.orvanta.example/"}},
        {{"ORVANTA_FALLBACK_HOSTS",
          "orvanta.example,m:" + password + "@www.orvanta.example,centre.orvanta.example"}},
        {{"ORVANTA_PINNED_SHA256", "m:" + password + "@" + kPinHex}},
    };
    for (const Environment& environment : cases) {
        const Loaded loaded = load(environment);
        ASSERT_EQ(loaded.problems.size(), 1) << loaded.problems.join(" | ").toStdString();
        EXPECT_TRUE(loaded.problems.front().contains("<credentials removed>@"))
            << loaded.problems.front().toStdString();
        EXPECT_FALSE(loaded.problems.front().contains("s3cr") || loaded.problems.front().contains("pa55"))
            << loaded.problems.front().toStdString();
    }
}

// A host a resolver would read as a number is refused with what to give
// instead; the built-in value stays.
TEST(LoginSettingsProblems, ANumericHostSaysHowAResolverReadsIt) {
    for (const Environment& environment :
         {Environment{{"ORVANTA_SERVICE_HOST", "2130706433:8443"}},
          Environment{{"ORVANTA_FALLBACK_HOSTS", "orvanta.example,www.orvanta.example,0x7f.1"}}}) {
        const Loaded loaded = load(environment);
        ASSERT_EQ(loaded.problems.size(), 1) << loaded.problems.join(" | ").toStdString();
        EXPECT_TRUE(loaded.problems.front().contains("a resolver reads it as a numeric address"))
            << loaded.problems.front().toStdString();
        EXPECT_EQ(loaded.origins, kAllBuiltIn);
    }
}

// A locked build takes nothing from the environment, well formed or not, and
// says so once for each variable that is set.
TEST(LoginSettingsLocked, IgnoresTheEnvironmentAndSaysWhichVariables) {
    BuiltInLoginSettings locked = kUnlocked;
    locked.locked = true;
    const Environment redirect = {{"ORVANTA_SERVICE_HOST", "attacker.test"},
                                  {"ORVANTA_FALLBACK_HOSTS", "attacker.test,www.attacker.test,attacker.test"},
                                  {"ORVANTA_PINNED_SHA256", kPinHex}};
    const Loaded loaded = load(redirect, locked);
    EXPECT_EQ(loaded.settings.serviceHost, "centre.orvanta.example");
    EXPECT_EQ(loaded.settings.fallbackHosts, kDefaultHosts);
    EXPECT_EQ(loaded.settings.pinnedSha256, kDefaultPins);
    EXPECT_EQ(loaded.origins, kAllBuiltIn);
    ASSERT_EQ(loaded.problems.size(), 3) << loaded.problems.join(" | ").toStdString();
    for (const QString& problem : loaded.problems) {
        EXPECT_TRUE(problem.contains("is ignored: this build's login settings are locked"))
            << problem.toStdString();
        EXPECT_FALSE(problem.contains("attacker")) << "a locked build echoes no redirect";
    }

    EXPECT_TRUE(load({{"ORVANTA_SERVICE_HOST", "  "}}, locked).problems.isEmpty())
        << "a blank variable is unset";
}

// The configure step checks the built-in values with its own rules (CMake
// cannot run the client's parser); one table holds both to the same verdicts,
// so a value is never refused by one and taken by the other.
enum class Kind { ServiceHost, FallbackHosts, PinnedSha256, ServiceHostAmongFallbackHosts };

struct RuleCase {
    const char* name;
    Kind kind;
    QString value;
    bool accepted;
};

bool clientAccepts(const RuleCase& c) {
    switch (c.kind) {
        case Kind::ServiceHost:
            return !parseServiceHost(c.value).isEmpty();
        case Kind::FallbackHosts:
            return !parseFallbackHosts(c.value).empty();
        case Kind::PinnedSha256:
            return !parsePinnedSha256(c.value).empty();
        case Kind::ServiceHostAmongFallbackHosts: {
            // "service host|fallback hosts", both well formed.
            const std::vector<QString> hosts = parseFallbackHosts(c.value.section(u'|', 1));
            return hosts.size() == 3 && isAmongFallbackHosts(parseServiceHost(c.value.section(u'|', 0, 0)),
                                                             {hosts[0], hosts[1], hosts[2]});
        }
    }
    return false;
}

QString configureCheckVerdict(const RuleCase& c) {
    const char* kinds[] = {"service_host", "fallback_hosts", "pinned_sha256",
                           "service_host_among_fallback_hosts"};
    QProcess cmake;
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    cmake.start(QStringLiteral(ORVANTA_CMAKE_COMMAND),
                {QStringLiteral("-DKIND=%1").arg(kinds[static_cast<int>(c.kind)]),
                 QStringLiteral("-DVALUE=") + c.value, QStringLiteral("-P"),
                 QStringLiteral(ORVANTA_LOGIN_SETTINGS_CHECK)});
    if (!cmake.waitForFinished(30000) || cmake.exitCode() != 0) {
        return QStringLiteral("cmake failed: ") + QString::fromUtf8(cmake.readAll());
    }
    return QString::fromUtf8(cmake.readAll()).trimmed();
}

class LoginSettingsRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(LoginSettingsRules, ClientAndConfigureStepAgree) {
    const RuleCase& c = GetParam();
    EXPECT_EQ(clientAccepts(c), c.accepted) << "the client's parser";
    const QString verdict = configureCheckVerdict(c);
    EXPECT_TRUE(c.accepted ? verdict == "accepted" : verdict.startsWith("refused: "))
        << "the configure step's check said: " << verdict.toStdString();
}

const QString kLongLabel = QString(63, u'a');

INSTANTIATE_TEST_SUITE_P(
    Cases, LoginSettingsRules,
    ::testing::Values(
        RuleCase{"HostName", Kind::ServiceHost, "centre.example.org", true},
        RuleCase{"HostUpperCaseWithPort", Kind::ServiceHost, " Centre.Example.org:8443 ", true},
        RuleCase{"HostAddress", Kind::ServiceHost, "127.0.0.1", true},
        RuleCase{"HostLongestLabel", Kind::ServiceHost, kLongLabel + ".test", true},
        RuleCase{"HostLabelTooLong", Kind::ServiceHost, kLongLabel + "a.test", false},
        RuleCase{"HostTooLong", Kind::ServiceHost, (kLongLabel + ".").repeated(4) + "a", false},
        RuleCase{"HostEmpty", Kind::ServiceHost, "", false},
        RuleCase{"HostWithPath", Kind::ServiceHost, "evil.test/x", false},
        RuleCase{"HostWithScheme", Kind::ServiceHost, "https://a.test", false},
        RuleCase{"HostAsUrlWithPort", Kind::ServiceHost, "https://a.test:8443/", false},
        RuleCase{"HostWithUserInfo", Kind::ServiceHost, "u@a.test", false},
        RuleCase{"HostUnderscore", Kind::ServiceHost, "a_b.test", false},
        RuleCase{"HostLeadingHyphen", Kind::ServiceHost, "-a.test", false},
        RuleCase{"HostTrailingDot", Kind::ServiceHost, "a.test.", false},
        RuleCase{"HostEmptyLabel", Kind::ServiceHost, "a..test", false},
        RuleCase{"HostLineFeedInside", Kind::ServiceHost, "a\n.test", false},
        RuleCase{"HostNonAscii", Kind::ServiceHost,
                 QString::fromUtf8("b\xc3\xbc"
                                   "cher.test"),
                 false},
        // A resolver reads a name ending in a number as an IPv4 address.
        RuleCase{"HostAsOneDecimalNumber", Kind::ServiceHost, "2130706433", false},
        RuleCase{"HostAsHexAndDecimal", Kind::ServiceHost, "0x7f.1:8443", false},
        RuleCase{"HostAsTwoParts", Kind::ServiceHost, "127.1", false},
        RuleCase{"HostAsOctalParts", Kind::ServiceHost, "010.0.0.1", false},
        RuleCase{"HostAsAddressOutOfRange", Kind::ServiceHost, "1.2.3.256", false},
        RuleCase{"HostAsFiveParts", Kind::ServiceHost, "1.2.3.4.5", false},
        RuleCase{"HostNameEndingInDigits", Kind::ServiceHost, "centre.123", false},
        RuleCase{"HostNameEndingInHexNumber", Kind::ServiceHost, "centre.0x1f", false},
        RuleCase{"HostAddressAsFourNumbers", Kind::ServiceHost, "10.0.255.0:443", true},
        RuleCase{"HostLabelsWithDigits", Kind::ServiceHost, "0x7f.centre2.example.org", true},
        RuleCase{"NumericFallbackHost", Kind::FallbackHosts, "a.test,www.a.test,2130706433", false},
        RuleCase{"PortZero", Kind::ServiceHost, "a.test:0", false},
        RuleCase{"PortOutOfRange", Kind::ServiceHost, "a.test:70000", false},
        RuleCase{"PortHighest", Kind::ServiceHost, "a.test:65535", true},
        RuleCase{"PortEmpty", Kind::ServiceHost, "a.test:", false},
        RuleCase{"PortTwice", Kind::ServiceHost, "a.test:443:1", false},
        RuleCase{"PortLineFeedAfter", Kind::ServiceHost, "a.test:443\n.b", false},
        RuleCase{"ThreeHosts", Kind::FallbackHosts, "Example.test, www.example.test ,api.example.test", true},
        RuleCase{"TwoHosts", Kind::FallbackHosts, "a.test,b.test", false},
        RuleCase{"FourHosts", Kind::FallbackHosts, "a.test,b.test,c.test,d.test", false},
        RuleCase{"EmptyThirdHost", Kind::FallbackHosts, "a.test,b.test,", false},
        RuleCase{"HostWithPortAmongFallbacks", Kind::FallbackHosts, "a.test,b.test,c.test:443", false},
        RuleCase{"WildcardHost", Kind::FallbackHosts, "*.test,b.test,c.test", false},
        RuleCase{"SemicolonsForCommas", Kind::FallbackHosts, "a.test;b.test;c.test", false},
        RuleCase{"UrlAmongFallbacks", Kind::FallbackHosts, "a.test,www.a.test,https://c.a.test", false},
        RuleCase{"ServiceHostIsTheThirdHost", Kind::ServiceHostAmongFallbackHosts,
                 " Centre.Example.org:8443|example.org, www.example.org, centre.example.org", true},
        RuleCase{"ServiceHostIsTheApex", Kind::ServiceHostAmongFallbackHosts,
                 "example.org|example.org,www.example.org,centre.example.org", true},
        RuleCase{"ServiceHostElsewhere", Kind::ServiceHostAmongFallbackHosts,
                 "evil.test|example.org,www.example.org,centre.example.org", false},
        RuleCase{"ServiceHostInsideAFallbackDomain", Kind::ServiceHostAmongFallbackHosts,
                 "login.example.org|example.org,www.example.org,centre.example.org", false},
        RuleCase{"ServiceHostEndingLikeAFallbackHost", Kind::ServiceHostAmongFallbackHosts,
                 "centre.example.org.evil.test:443|example.org,www.example.org,centre.example.org", false},
        RuleCase{"OnePin", Kind::PinnedSha256, kPinHex, true},
        RuleCase{"PinsWithColonsAndSpaces", Kind::PinnedSha256,
                 " " + QString(kPinHex).replace(QRegularExpression("(..)(?!$)"), "\\1:") + " , " + kPinHex,
                 true},
        // As `openssl x509 -noout -fingerprint -sha256` prints it, old and new.
        RuleCase{"PinAsOpensslPrintsIt", Kind::PinnedSha256,
                 "sha256 Fingerprint=" +
                     QString(kPinHex).replace(QRegularExpression("(..)(?!$)"), "\\1:").toUpper(),
                 true},
        RuleCase{"PinAsOlderOpensslPrintsIt", Kind::PinnedSha256,
                 kPinHex + ", SHA256 Fingerprint=" + kPinHex.toUpper(), true},
        RuleCase{"PinWithAnotherDigestsLabel", Kind::PinnedSha256, "sha1 Fingerprint=" + kPinHex, false},
        RuleCase{"PinOpensslLabelOnly", Kind::PinnedSha256, "sha256 Fingerprint=", false},
        RuleCase{"PinTooShort", Kind::PinnedSha256, kPinHex.left(62), false},
        RuleCase{"PinTooLong", Kind::PinnedSha256, kPinHex + "aa", false},
        RuleCase{"PinNotHex", Kind::PinnedSha256, QString(64, u'g'), false},
        RuleCase{"PinLineFeedAfter", Kind::PinnedSha256, kPinHex + "\n" + kPinHex.left(2), false},
        RuleCase{"EmptyPinEntry", Kind::PinnedSha256, kPinHex + ",", false},
        RuleCase{"NoPin", Kind::PinnedSha256, "", false},
        RuleCase{"SemicolonBetweenPins", Kind::PinnedSha256, kPinHex + ";" + kPinHex, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvanta::app
