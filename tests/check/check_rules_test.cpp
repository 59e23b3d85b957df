// How orvanta-check judges what its probes found. The facts come from the
// client's own logic where it has any (the listing rules, the settings
// loader, the proxy choice), so a case shows what the staff would read for
// a situation the client meets.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QStringList>
#include <map>
#include <string>

#include "check_rules.h"
#include "environment_lookup.h"

namespace orvanta::check {
namespace {

using app::CertificateCheck;
using app::CertificateVerdict;
using app::ExchangeError;
using Outcome = CertificateVerdict::Outcome;
using testing::Environment;
using testing::lookupIn;

// Turns the QString detail into a std::string, so that the tests can compare it with plain
// literals, search it with find and ends_with, and have GoogleTest print it readably when an
// expectation fails.
std::string text(const CheckResult& result) {
    return result.detail.toStdString();
}

// ---------------------------------------------------------------------------
// adapter

const QString kTitle = "\"Connection Name\",\"Network Adapter\",\"Physical Address\",\"Transport Name\"\r\n";

// Builds the facts of a listing program that ran to its end. The verdict comes from the client's
// own judgeAdapterListing instead of being typed in here, so a changed listing rule shows up in
// these cases. The failure text and the timeout flag keep their defaults; programs that never gave
// a listing are built by hand in the test.
AdapterFacts ranListing(const QString& listing, int exitCode) {
    AdapterFacts facts;
    facts.program = "/opt/orvanta/getmac";
    facts.exitCode = exitCode;
    // The exit code has to reach the verdict as well as the facts. In the ProgramFailed case the
    // listing holds a usable Ethernet address, yet exit code 3 alone must turn the result into
    // "MAC Not Found".
    facts.verdict = app::judgeAdapterListing(listing, exitCode);
    return facts;
}

// One situation and the full wording expected for it. The detail is compared as a whole, so a
// changed word in the judge's text fails the case.
struct AdapterCase {
    const char* name;
    AdapterFacts facts;
    CheckStatus status;
    std::string detail;
};

TEST(CheckAdapter, SaysTheAddressAndItsConnectionOrWhyThereIsNone) {
    // Neither a verdict nor an exit code is set here, because no listing exists. The failure text
    // is written to follow the program's path, and the expected detail joins the two into one
    // sentence.
    AdapterFacts notStarted;
    notStarted.program = "/opt/orvanta/getmac";
    notStarted.failure = "could not be started: No such file or directory";
    AdapterFacts hanging;
    hanging.program = "/opt/orvanta/getmac";
    hanging.failure = "did not end within 20 s";
    // This flag is what separates a hanging program from one that could not start, since both
    // carry a failure text. With it the result is "no address yet" and a null outcome; without it
    // the result is "MAC Error".
    hanging.timedOut = true;
    const AdapterCase cases[] = {
        {"Address",
         ranListing(kTitle +
                        "\"Ethernet\",\"x\",\"N/A\",\"eth1\"\r\n\"Wi-Fi\",\"iwlwifi\",\"AA-BB-CC-DD-EE-02\","
                        "\"wlan0\"\r\n",
                    0),
         CheckStatus::Pass,
         "AA-BB-CC-DD-EE-02 from the connection \"Wi-Fi\" (line 2 of the listing: "
         "\"Wi-Fi\",\"iwlwifi\",\"AA-BB-CC-DD-EE-02\",\"wlan0\")"},
        {"NoConnectionQualifies", ranListing(kTitle + "\"vEthernet (br0)\",\"x\",\"N/A\",\"br0\"\r\n", 0),
         CheckStatus::Fail,
         "MAC Not Found: no line of the listing is a Wi-Fi or Ethernet connection with an address"},
        {"ProgramFailed", ranListing(kTitle + "\"Ethernet\",\"x\",\"AA-BB-CC-DD-EE-01\",\"eth0\"\r\n", 3),
         CheckStatus::Fail, "MAC Not Found: the listing program /opt/orvanta/getmac ended with exit code 3"},
        {"ProgramMissing", notStarted, CheckStatus::Fail,
         "MAC Error: the listing program /opt/orvanta/getmac could not be started: No such file or "
         "directory"},
        {"ProgramHangs", hanging, CheckStatus::Fail,
         "no address yet: the listing program /opt/orvanta/getmac did not end within 20 s, and the login "
         "screen "
         "would still show \"Fetching MAC Address...\""},
    };
    for (const AdapterCase& c : cases) {
        // Adds the case name to the failures reported in this round. The EXPECT checks do not end
        // the test, so one wrong case does not hide the results of those after it.
        SCOPED_TRACE(c.name);
        const CheckResult result = judgeAdapter(c.facts);
        EXPECT_EQ(result.id, "adapter");
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(text(result), c.detail);
    }
    // The JSON facts are checked apart from the text, since they carry the same finding as
    // separate values: the address, the connection, the line number 2 and the exit code 0.
    const nlohmann::json facts = judgeAdapter(cases[0].facts).facts;
    EXPECT_EQ(facts["outcome"], "AA-BB-CC-DD-EE-02");
    EXPECT_EQ(facts["connection"], "Wi-Fi");
    EXPECT_EQ(facts["line_number"], 2);
    EXPECT_EQ(facts["exit_code"], 0);
    EXPECT_EQ(judgeAdapter(cases[2].facts).facts["outcome"], "MAC Not Found");
    EXPECT_EQ(judgeAdapter(notStarted).facts["outcome"], "MAC Error");
    // While the program hangs there is no outcome to report, so the fact must be JSON null and not
    // one of the "MAC ..." texts that a finished or failed start gives.
    EXPECT_TRUE(judgeAdapter(hanging).facts["outcome"].is_null());
}

// ---------------------------------------------------------------------------
// settings

const QString kZeroPin = QString(64, u'0');
// 64 hexadecimal digits are the 32 bytes of a SHA-256 value. In the output they become 32 groups
// of "AA" joined by colons, which is what the settings checks look for.
const QString kPin = QString(64, u'a');
// Holds the service host, the comma-separated fallback hosts and the pin, followed by the locked
// flag. It copies kPin while it is initialised, so it must stay below it in the file.
const app::BuiltInLoginSettings kBuiltIn{
    {"centre.orvanta.example", "orvanta.example,www.orvanta.example,centre.orvanta.example", kPin}, false};

// Runs the client's own loader over an invented environment and gathers what the judge needs: the
// lock, the settings with their origins, and the problems reported on the way. Nothing is read
// from the real environment through this lookup, so the result does not depend on the machine.
SettingsFacts loaded(const Environment& environment, const app::BuiltInLoginSettings& builtIn = kBuiltIn) {
    SettingsFacts facts;
    facts.locked = builtIn.locked;
    // The callback appends to the local facts by reference while the loader runs, so the problems
    // are complete once this assignment is done. The reference is good only until the function
    // returns.
    facts.loaded = app::loadLoginSettingsWithOrigins(
        builtIn, lookupIn(environment), [&facts](const QString& problem) { facts.problems << problem; });
    return facts;
}

// The detail of this check is long, so a case lists fragments that must occur somewhere in it.
// Their order and the text between them are not checked.
struct SettingsCase {
    const char* name;
    SettingsFacts facts;
    CheckStatus status;
    std::vector<std::string> detailHolds;
};

TEST(CheckSettings, SayWhatIsInForceAndWhereItCameFrom) {
    // The variants are copies of the shared constant with one member changed, so a different
    // result can only come from that member. Here the same settings are kept and the build is
    // locked.
    app::BuiltInLoginSettings locked = kBuiltIn;
    locked.locked = true;
    app::BuiltInLoginSettings placeholder = kBuiltIn;
    placeholder.texts.pinnedSha256 = kZeroPin;
    // The assertions after the loop refer to entries 1, 2 and 4 by position, so new cases belong
    // at the end. The two cases with a bad or ignored variable differ in status: an unlocked build
    // that could not use the value fails, while a locked build that ignores it passes and still
    // mentions the variable.
    const SettingsCase cases[] = {
        {"BuiltIn",
         loaded({}),
         CheckStatus::Pass,
         {"service host centre.orvanta.example (built in)",
          "fallback hosts orvanta.example, www.orvanta.example, centre.orvanta.example (built in)",
          "pinned AA:AA:", "(built in); unlocked build: the environment may change them"}},
        {"FromTheEnvironment",
         loaded({{"ORVANTA_SERVICE_HOST", "localhost:8443"},
                 {"ORVANTA_FALLBACK_HOSTS", "example.org,www.example.org,localhost"}}),
         CheckStatus::Pass,
         {"service host localhost:8443 (environment)",
          "fallback hosts example.org, www.example.org, localhost (environment)", "(built in); unlocked"}},
        // The client reports it and keeps the built-in value; the PC is not
        // going where the staff meant it to.
        {"MalformedVariable",
         loaded({{"ORVANTA_SERVICE_HOST", "centre.example.org/login"}}),
         CheckStatus::Fail,
         {"service host centre.orvanta.example (built in)",
          " — ORVANTA_SERVICE_HOST is not a host name with an optional port: \"centre.example.org/login\"; "
          "using centre.orvanta.example"}},
        {"LockedBuildIgnoresAVariable",
         loaded({{"ORVANTA_SERVICE_HOST", "elsewhere.test"}}, locked),
         CheckStatus::Pass,
         {"service host centre.orvanta.example (built in)", "locked build: the environment is ignored",
          "ORVANTA_SERVICE_HOST is ignored: this build's login settings are locked"}},
        {"PlaceholderPin",
         loaded({}, placeholder),
         CheckStatus::Pass,
         {"pinned only the placeholder, which no certificate matches (built in)"}},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckResult result = judgeSettings(c.facts);
        EXPECT_EQ(result.id, "settings");
        EXPECT_EQ(result.status, c.status) << text(result);
        for (const std::string& part : c.detailHolds) {
            // On a miss, both the whole detail and the fragment that was sought are printed,
            // because the bare result of find would not tell which part of the sentence changed.
            EXPECT_NE(text(result).find(part), std::string::npos) << text(result) << "\nlacks: " << part;
        }
    }
    const nlohmann::json facts = judgeSettings(cases[1].facts).facts;
    // Origins are kept per setting. This environment sets the service host and the fallback hosts
    // but no pin, so the first has the origin "environment" while the pin below still has
    // "built-in".
    EXPECT_EQ(facts["service_host"],
              (nlohmann::json{{"value", "localhost:8443"}, {"origin", "environment"}}));
    // The endpoint is derived from the service host in force, so the port 8443 given in the
    // environment must turn up in the address.
    EXPECT_EQ(facts["login_endpoint"], "https://localhost:8443/center/api/center_login_api.php");
    EXPECT_EQ(facts["fallback_hosts"]["value"],
              (nlohmann::json{"example.org", "www.example.org", "localhost"}));
    EXPECT_EQ(facts["pinned_sha256"]["origin"], "built-in");
    // The pin's value is a list, hence the index 0, even when a single pin is configured. Its
    // entry uses the colon-separated form and not the 64 plain digits of the setting.
    EXPECT_EQ(facts["pinned_sha256"]["value"][0], QStringList(32, "AA").join(u':').toStdString());
    EXPECT_EQ(facts["locked"], false);
    EXPECT_EQ(judgeSettings(cases[2].facts).facts["problems"].size(), 1u);
    EXPECT_EQ(judgeSettings(cases[4].facts).facts["pinned_sha256"]["placeholder"], true);
}

TEST(CheckSettings, AMissingSettingFails) {
    SettingsFacts facts = loaded({});
    // The host is emptied after loading, so that the judge meets a missing setting directly,
    // whatever the loader does with empty values. The endpoint must then be null and not an
    // address without a host.
    facts.loaded.settings.serviceHost.clear();
    EXPECT_EQ(judgeSettings(facts).status, CheckStatus::Fail);
    EXPECT_TRUE(judgeSettings(facts).facts["login_endpoint"].is_null());
}

// ---------------------------------------------------------------------------
// resolution

TEST(CheckResolution, NeedsAnAddressUnlessAProxyLooksTheNameUp) {
    // The facts are filled by position: the host, the addresses found, the lookup error, and
    // whether the login uses a proxy. DoesNotResolve and ThroughAProxy differ in that last flag
    // alone, and it turns the same failed lookup from Fail into Pass.
    struct Case {
        const char* name;
        ResolutionFacts facts;
        CheckStatus status;
        std::string detail;
    } const cases[] = {
        {"Resolves",
         {"localhost", {"127.0.0.1", "::1"}, {}, false},
         CheckStatus::Pass,
         "localhost resolves to 127.0.0.1, ::1"},
        {"DoesNotResolve",
         {"centre.invalid", {}, "Host not found", false},
         CheckStatus::Fail,
         "centre.invalid does not resolve: Host not found"},
        {"ThroughAProxy",
         {"centre.invalid", {}, "Host not found", true},
         CheckStatus::Pass,
         "centre.invalid does not resolve here (Host not found), but the login goes through a proxy, which "
         "looks "
         "the name up itself"},
        {"NoHost", {}, CheckStatus::Skip, "no service host to look up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckResult result = judgeResolution(c.facts);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(text(result), c.detail);
        // Only the number of addresses is compared here; the addresses themselves are covered by
        // the exact detail text. It is 2 for localhost and 0 where the lookup failed or was not
        // made.
        EXPECT_EQ(result.facts["addresses"].size(), c.facts.addresses.size());
    }
}

// ---------------------------------------------------------------------------
// tls and endpoint

const QByteArray kCertificate = "certificate DER";
// A real 32-byte digest over arbitrary bytes is enough, since the judges are handed verdicts and
// fingerprints and no certificate has to be parsed. It reads kCertificate during initialisation,
// so it must stay below it.
const QByteArray kSha256 = QCryptographicHash::hash(kCertificate, QCryptographicHash::Sha256);
const QUrl kEndpoint("https://localhost:8443/center/api/center_login_api.php");

// Gives each verdict the same fingerprint, also the ones for other.test, so the expected texts
// need one printed fingerprint. The host is a parameter because a redirect can end at a
// certificate of another host than the one first asked.
CertificateVerdict verdict(Outcome outcome, const QString& reason, const QString& host = "localhost") {
    return CertificateVerdict{outcome, host, kSha256, reason};
}

// An attempt that got an HTTP answer has a status and no error. Together with failed() below, it
// makes sure that an attempt in these tests has exactly one of the two.
AttemptFacts answered(CertificateCheck client, std::vector<HopFacts> hops, qint64 status) {
    return AttemptFacts{client, std::move(hops), status, std::nullopt};
}

// The counterpart of answered(): an error and no status. The kind matters as much as the text,
// since it decides whether a missing certificate means that TLS failed or that TLS was never
// reached.
AttemptFacts failed(CertificateCheck client, std::vector<HopFacts> hops, ExchangeError::Kind kind,
                    const char* error) {
    return AttemptFacts{client, std::move(hops), std::nullopt, ExchangeError(kind, error)};
}

// The attempts are in the order they were made, and the last one is decisive. The list of pins
// stays empty, so the details in the table below end without a "pins in force" part; the test
// about pins fills it in afterwards.
ExchangeFacts exchange(std::vector<AttemptFacts> attempts) {
    return ExchangeFacts{"HEAD", kEndpoint, std::move(attempts), {}};
}

// The two reasons differ so that a case can tell whose was quoted. When the fallback accepts a
// pin, the detail gives validation's reason; when both refuse, it gives the fallback's longer one
// with the fingerprint.
const char* kRefusedReason = "The certificate is self-signed, and untrusted";
const char* kNotPinnedReason =
    "The certificate is self-signed, and untrusted; its SHA-256 fingerprint 12:34 is not pinned";
const CertificateCheck kValidating = CertificateCheck::Validating;
const CertificateCheck kFallback = CertificateCheck::Fallback;

// The same facts are put to both judges, because their answers can differ: a validated certificate
// followed by a timeout passes the TLS check and fails the endpoint check. An empty tlsOutcome
// means that no certificate was judged and the JSON outcome must be null.
struct ExchangeCase {
    const char* name;
    ExchangeFacts facts;
    CheckStatus tls;
    std::string tlsDetail;
    std::optional<std::string> tlsOutcome;
    CheckStatus endpoint;
    std::string endpointDetail;
};

TEST(CheckTlsAndEndpoint, FollowTheLastAttempt) {
    // The client's own formatter makes the expected fingerprint, so the cases do not depend on how
    // the bytes are grouped or separated.
    const std::string print = app::fingerprintText(kSha256).toStdString();
    // A hop without a verdict is one where no certificate was seen, and the error kind then
    // decides. In CentreStopped it is Connection, so TLS is skipped as never reached; in
    // HandshakeLostBeforeACertificate it is Tls, so TLS fails. The endpoint check fails in both.
    // Entries 1 and 4 are used again by index after the loop.
    const ExchangeCase cases[] = {
        {"Validated",
         exchange({answered(kValidating, {{kEndpoint, verdict(Outcome::Validated, "validated")}}, 405)}),
         CheckStatus::Pass, "validated by the system's trusted roots for localhost (SHA-256 " + print + ")",
         "validated", CheckStatus::Pass,
         "https://localhost:8443/center/api/center_login_api.php answered HTTP 405 to HEAD"},
        {"PinnedAfterValidationRefused",
         exchange({failed(kValidating, {{kEndpoint, verdict(Outcome::Refused, kRefusedReason)}},
                          ExchangeError::Kind::Tls, "The certificate of localhost:8443 was refused"),
                   answered(kFallback, {{kEndpoint, verdict(Outcome::Pinned, "pinned")}}, 405)}),
         CheckStatus::Pass,
         "accepted by a pin: the certificate of localhost has the pinned SHA-256 " + print +
             " (validation refused it: " + kRefusedReason + ")",
         "pinned", CheckStatus::Pass,
         "https://localhost:8443/center/api/center_login_api.php answered HTTP 405 to HEAD through the "
         "fallback"},
        {"RefusedByBoth",
         exchange(
             {failed(kValidating, {{kEndpoint, verdict(Outcome::Refused, kRefusedReason)}},
                     ExchangeError::Kind::Tls, "refused"),
              failed(kFallback, {{kEndpoint, verdict(Outcome::Refused, kNotPinnedReason)}},
                     ExchangeError::Kind::Tls, "The certificate of localhost:8443 was refused: not pinned")}),
         CheckStatus::Fail,
         std::string("the certificate of localhost was refused by validation and by the fallback: ") +
             kNotPinnedReason,
         "refused", CheckStatus::Fail,
         "https://localhost:8443/center/api/center_login_api.php did not answer: The certificate of "
         "localhost:8443 was refused: not pinned"},
        // The host answered, but a redirect led to a certificate the fallback
        // refused: the refusal, not the first hop, decides.
        {"RedirectToARefusedHost",
         exchange({failed(kValidating,
                          {{kEndpoint, verdict(Outcome::Validated, "validated")},
                           {QUrl("https://other.test/x?session=abc"),
                            verdict(Outcome::Refused, kRefusedReason, "other.test")}},
                          ExchangeError::Kind::Tls, "refused"),
                   failed(kFallback,
                          {{kEndpoint, verdict(Outcome::Validated, "validated")},
                           {QUrl("https://other.test/x?session=abc"),
                            verdict(Outcome::Refused, "other.test is not one of the fallback hosts",
                                    "other.test")}},
                          ExchangeError::Kind::Tls, "The certificate of other.test was refused")}),
         CheckStatus::Fail,
         "the certificate of other.test was refused by validation and by the fallback: other.test is not one "
         "of "
         "the fallback hosts",
         "refused", CheckStatus::Fail,
         "https://localhost:8443/center/api/center_login_api.php did not answer: The certificate of "
         "other.test "
         "was refused"},
        {"CentreStopped",
         exchange({failed(kValidating, {{kEndpoint, std::nullopt}}, ExchangeError::Kind::Connection,
                          "Connection refused by localhost:8443")}),
         CheckStatus::Skip, "no TLS handshake took place: Connection refused by localhost:8443", std::nullopt,
         CheckStatus::Fail,
         "https://localhost:8443/center/api/center_login_api.php did not answer: Connection refused by "
         "localhost:8443"},
        {"HandshakeLostBeforeACertificate",
         exchange(
             {failed(kValidating, {{kEndpoint, std::nullopt}}, ExchangeError::Kind::Tls, "handshake lost"),
              failed(kFallback, {{kEndpoint, std::nullopt}}, ExchangeError::Kind::Tls,
                     "The connection to localhost:8443 was lost in the TLS handshake")}),
         CheckStatus::Fail,
         "the TLS handshake failed: The connection to localhost:8443 was lost in the TLS handshake",
         std::nullopt, CheckStatus::Fail,
         "https://localhost:8443/center/api/center_login_api.php did not answer: The connection to "
         "localhost:8443 "
         "was lost in the TLS handshake"},
        // Validated, then no answer in time: the certificate was fine.
        {"ValidatedButNoAnswer",
         exchange({failed(kValidating, {{kEndpoint, verdict(Outcome::Validated, "validated")}},
                          ExchangeError::Kind::Timeout, "No answer within 30 s")}),
         CheckStatus::Pass, "validated by the system's trusted roots for localhost (SHA-256 " + print + ")",
         "validated", CheckStatus::Fail,
         "https://localhost:8443/center/api/center_login_api.php did not answer: No answer within 30 s"},
        {"NotAsked", exchange({}), CheckStatus::Skip, "no connection was made", std::nullopt,
         CheckStatus::Skip, "the login endpoint was not asked"},
    };
    for (const ExchangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckResult tls = judgeTls(c.facts);
        EXPECT_EQ(tls.id, "tls");
        EXPECT_EQ(tls.status, c.tls);
        EXPECT_EQ(text(tls), c.tlsDetail);
        // Outcome and fingerprint are expected together: where a certificate was judged, its
        // SHA-256 must be reported too. In the other cases the outcome must be null, so that a
        // reader of the JSON cannot take an unseen certificate for a refused one.
        if (c.tlsOutcome) {
            EXPECT_EQ(tls.facts["outcome"], *c.tlsOutcome);
            EXPECT_EQ(tls.facts["sha256"], print);
        } else {
            EXPECT_TRUE(tls.facts["outcome"].is_null());
        }
        // Earlier attempts stay in the facts although the last one decides the status, so a
        // refused validation can still be seen behind a successful fallback. For NotAsked the
        // count is 0.
        EXPECT_EQ(tls.facts["attempts"].size(), c.facts.attempts.size());
        const CheckResult endpoint = judgeEndpoint(c.facts);
        EXPECT_EQ(endpoint.id, "endpoint");
        EXPECT_EQ(endpoint.status, c.endpoint);
        EXPECT_EQ(text(endpoint), c.endpointDetail);
        // Whatever a redirect put in the address is not repeated.
        EXPECT_EQ(tls.facts.dump().find("session=abc"), std::string::npos);
    }

    // Follows one exchange through the JSON: attempt 0 is the validating client with its TLS error
    // and refused certificate, attempt 1 the fallback that got HTTP 405. The order of the attempts
    // must be kept for this to hold.
    const nlohmann::json pinned = judgeTls(cases[1].facts).facts;
    EXPECT_EQ(pinned["host"], "localhost");
    EXPECT_EQ(pinned["attempts"][0]["client"], "validating");
    EXPECT_EQ(pinned["attempts"][0]["error"]["kind"], "tls");
    EXPECT_EQ(pinned["attempts"][0]["hops"][0]["certificate"]["outcome"], "refused");
    EXPECT_EQ(pinned["attempts"][1]["client"], "fallback");
    EXPECT_EQ(pinned["attempts"][1]["status"], 405);
    const nlohmann::json stopped = judgeEndpoint(cases[4].facts).facts;
    EXPECT_EQ(stopped["error"]["kind"], "connection");
    EXPECT_TRUE(stopped["status"].is_null());
    // The endpoint facts carry the status and the client of the attempt that answered, here the
    // second one, and not those of the first, which ended in an error.
    EXPECT_EQ(judgeEndpoint(cases[1].facts).facts["status"], 405);
    EXPECT_EQ(judgeEndpoint(cases[1].facts).facts["client"], "fallback");
}

// A server that answers "not found" or "gone" to the check's request has no
// login service there, whichever attempt answered; every other answer comes
// from something at that address.
TEST(CheckEndpoint, NotFoundAndGoneMeanNoLoginService) {
    // The struct has no name, so the loop has to use auto. The status has the type that answered()
    // takes, and the table covers both sides of the rule: 404 and 410 fail, while others such as
    // 403 and 500 pass because something at that address did answer.
    const struct {
        qint64 status;
        CheckStatus expected;
    } cases[] = {{404, CheckStatus::Fail}, {410, CheckStatus::Fail}, {405, CheckStatus::Pass},
                 {501, CheckStatus::Pass}, {200, CheckStatus::Pass}, {400, CheckStatus::Pass},
                 {500, CheckStatus::Pass}, {403, CheckStatus::Pass}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Certificate, host and client are the same in each round, so the HTTP status is the only
        // thing that can change the verdict.
        const CheckResult direct = judgeEndpoint(exchange(
            {answered(kValidating, {{kEndpoint, verdict(Outcome::Validated, "validated")}}, c.status)}));
        EXPECT_EQ(direct.status, c.expected);
        EXPECT_EQ(direct.facts["status"], c.status);
        // The full sentence is checked for the failing statuses alone; the wording of a passing
        // answer is already fixed by the table of the previous test.
        if (c.expected == CheckStatus::Fail) {
            EXPECT_EQ(text(direct),
                      "the login service is not at https://localhost:8443/center/api/"
                      "center_login_api.php (HTTP " +
                          std::to_string(c.status) + " to HEAD): the server has no login script there");
        }
    }
    // Repeats the 404 with the fallback as the answering client. The status must still be Fail,
    // and the text must add "through the fallback" inside the parentheses, which the direct case
    // does not have.
    const CheckResult throughFallback = judgeEndpoint(
        exchange({failed(kValidating, {{kEndpoint, verdict(Outcome::Refused, kRefusedReason)}},
                         ExchangeError::Kind::Tls, "refused"),
                  answered(kFallback, {{kEndpoint, verdict(Outcome::Pinned, "pinned")}}, 404)}));
    EXPECT_EQ(throughFallback.status, CheckStatus::Fail);
    EXPECT_TRUE(text(throughFallback).find("(HTTP 404 to HEAD through the fallback)") != std::string::npos)
        << text(throughFallback);
}

// While a centre renews its certificate, two pins are in force: the check
// lists both and names the one the certificate matched, or that none did.
TEST(CheckTls, ListsEveryPinInForceAndTheOneThatMatched) {
    // 32 bytes, the length of a SHA-256 value, that differ from kSha256. It can therefore be
    // listed as a pin in force without matching the certificate of this test.
    const QByteArray oldPin(32, '\x01');
    const std::string oldPrint = app::fingerprintText(oldPin).toStdString();
    const std::string newPrint = app::fingerprintText(kSha256).toStdString();
    // Both halves of the test start with this same refused attempt, so they differ only in what
    // the fallback did and in which pins are in force.
    const AttemptFacts refusedByValidation =
        failed(kValidating, {{kEndpoint, verdict(Outcome::Refused, kRefusedReason)}},
               ExchangeError::Kind::Tls, "refused");

    ExchangeFacts pinned = exchange(
        {refusedByValidation, answered(kFallback, {{kEndpoint, verdict(Outcome::Pinned, "pinned")}}, 404)});
    // The order given here is the order expected in the text and in the JSON. The certificate's
    // fingerprint is kSha256, so the second pin is the one to be marked as matched.
    pinned.pins = {oldPin, kSha256};
    const CheckResult accepted = judgeTls(pinned);
    EXPECT_EQ(accepted.status, CheckStatus::Pass);
    // Only the end of the detail is checked, since the sentence before it is covered by the table
    // above. With two pins the count in parentheses is 2, and "(matched)" follows the second
    // fingerprint.
    EXPECT_TRUE(text(accepted).ends_with("; pins in force (2): " + oldPrint + ", " + newPrint + " (matched)"))
        << text(accepted);
    // The expected value is parsed rather than compared as text, so spacing and the order of keys
    // within an object do not matter. The order of the two pins does.
    EXPECT_EQ(accepted.facts["pins"],
              nlohmann::json::parse(R"([{"sha256": ")" + oldPrint + R"(", "matched": false}, {"sha256": ")" +
                                    newPrint + R"(", "matched": true}])"));

    ExchangeFacts refused = exchange(
        {refusedByValidation, failed(kFallback, {{kEndpoint, verdict(Outcome::Refused, kNotPinnedReason)}},
                                     ExchangeError::Kind::Tls, "not pinned")});
    // With the old pin alone, nothing in force fits the certificate. The list must still be shown,
    // now with the count 1 and "none accepted it", so that staff can see which pin the client
    // held.
    refused.pins = {oldPin};
    const CheckResult notPinned = judgeTls(refused);
    EXPECT_EQ(notPinned.status, CheckStatus::Fail);
    EXPECT_TRUE(text(notPinned).ends_with("; pins in force (1): " + oldPrint + ", none accepted it"))
        << text(notPinned);
    EXPECT_EQ(notPinned.facts["pins"][0]["matched"], false);
}

// ---------------------------------------------------------------------------
// clients

// A running client's state file, as the client writes it, and what the check
// makes of each client: one started before an update fails the check until
// it has restarted, since it still holds the old pins.
TEST(CheckClients, FailWhileAClientRunsAReplacedBuild) {
    // The raw strings need the delimiter "json" because the text itself contains a closing
    // parenthesis followed by a quote, after the package version, which would end a plain raw
    // string early. The adjacent literals are joined into one JSON object.
    const std::optional<ClientFacts> read = readClientState(
        R"json({"display":":0","pid":4242,"program":"/usr/lib/x86_64-linux-gnu/orvanta/orvanta",)json"
        R"json("program_inode":77,"program_modified":"2026-12-16T07:00:00Z","started":"2026-12-16T08:00:00Z",)json"
        R"json("update":{"found":"2026-12-16T09:00:00Z","version":"orvanta 1.0.0 (package orvanta 1.0.0+2)"},)json"
        R"json("version":"1.0.0"})json");
    // An ASSERT and not an EXPECT: the lines below dereference the optional, so the test has to
    // stop here if the state could not be read.
    ASSERT_TRUE(read);
    EXPECT_EQ(read->pid, 4242);
    EXPECT_EQ(read->programInode, 77);
    // The waiting update is the version text inside the nested "update" object; the client's own
    // version is a separate field next to it.
    EXPECT_EQ(read->waitingUpdate, "orvanta 1.0.0 (package orvanta 1.0.0+2)");
    // Besides broken JSON, these are an empty text, JSON that is not an object, a process number
    // of 0 and an object without a program. Each must give no client at all rather than one with
    // made-up values.
    for (const char* unreadable :
         {"", "[]", "{\"pid\": 0, \"program\": \"/x\"}", "{\"pid\": 7}", "{not json"}) {
        EXPECT_FALSE(readClientState(unreadable)) << unreadable;
    }

    // The client variants start from the state just read, so process number, version and start
    // time are the same in all of them. This one has its waiting update removed to be a client
    // that is up to date.
    ClientFacts current = *read;
    current.waitingUpdate.clear();
    ClientFacts replaced = *read;
    // Set by hand, because this is the fact that decides the status. The display is changed to
    // ":1" so that the detail shows which of two clients with the same process number was
    // reported.
    replaced.replaced = true;
    replaced.display = ":1";
    // A replaced build whose client has no waiting update yet. It must fail like the other
    // replaced one, but with a different explanation, since there is nothing the client could
    // restart into so far.
    ClientFacts replacedNotFoundYet = replaced;
    replacedNotFoundYet.waitingUpdate.clear();
    const struct {
        const char* name;
        std::vector<ClientFacts> clients;
        CheckStatus status;
        const char* detailHolds;
    } cases[] = {
        {"none", {}, CheckStatus::Pass, "no client of this user runs now"},
        {"one current",
         {current},
         CheckStatus::Pass,
         "1 client runs the installed build: the client on :0 (process 4242, orvanta 1.0.0, started "
         "2026-12-16T08:00:00Z)"},
        {"one replaced, its update waiting",
         {current, replaced},
         CheckStatus::Fail,
         "the client on :1 (process 4242, orvanta 1.0.0, started 2026-12-16T08:00:00Z) runs a build that was "
         "replaced on disk since it started: the update (orvanta 1.0.0 (package orvanta 1.0.0+2)) waits and "
         "it "
         "restarts into it on its login screen, or after log out"},
        {"one replaced, no update found yet",
         {replacedNotFoundYet},
         CheckStatus::Fail,
         "it has not found the new one complete yet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckResult judged = judgeClients(ClientsFacts{"/run/user/1000", c.clients});
        EXPECT_EQ(judged.id, "clients");
        EXPECT_EQ(judged.status, c.status);
        EXPECT_NE(text(judged).find(c.detailHolds), std::string::npos) << text(judged);
        // The facts list all clients that were passed in, also the current one in a failing case,
        // so the count is 2 when a current and a replaced client run side by side.
        EXPECT_EQ(judged.facts["clients"].size(), c.clients.size());
        // Whatever the reason for the failure, the detail must also carry the advice about the
        // centre's certificate, because a client on the old build keeps the old pins until it
        // restarts.
        if (c.status == CheckStatus::Fail) {
            EXPECT_NE(
                text(judged).find("renew the centre's certificate only once it runs the installed build"),
                std::string::npos);
        }
    }
    // The JSON states the opposite of the member: replaced is true, so "runs_installed_build" must
    // be false.
    const nlohmann::json facts = judgeClients(ClientsFacts{"/run/user/1000", {replaced}}).facts;
    EXPECT_EQ(facts["clients"][0]["runs_installed_build"], false);
    EXPECT_EQ(facts["clients"][0]["waiting_update"], "orvanta 1.0.0 (package orvanta 1.0.0+2)");
}

// ---------------------------------------------------------------------------
// proxy

const char* kProxyPassword = "Pr0xy-s3cret";

// The type is the machine-readable value in the facts, expected in addition to the exact detail.
// Settings the login cannot use share the type "unusable", whatever is wrong with them.
struct ProxyCase {
    const char* name;
    Environment environment;
    CheckStatus status;
    std::string detail;
    std::string type;
};

TEST(CheckProxy, SaysWhichProxyWithoutItsCredentials) {
    // Ends in "@", so a case can put it directly before a proxy's host. The credentials are used
    // in one working setting and in two unusable ones, where an error message could easily repeat
    // the setting it complains about.
    const QString withCredentials = QStringLiteral("proxy-user:%1@").arg(QLatin1String(kProxyPassword));
    const ProxyCase cases[] = {
        {"None", {}, CheckStatus::Pass, "none: the login goes directly to localhost", "direct"},
        {"NoProxyNamesTheHost",
         {{"https_proxy", "http://proxy.test:3128"}, {"no_proxy", ".test,localhost"}},
         CheckStatus::Pass,
         "none: no_proxy names localhost, so the login goes directly despite https_proxy",
         "direct"},
        {"HttpWithCredentials",
         {{"HTTPS_PROXY", "http://" + withCredentials + "proxy.test:3128"}},
         CheckStatus::Pass,
         "the login goes through the HTTP proxy proxy.test:3128 (from HTTPS_PROXY, with credentials, not "
         "shown)",
         "http"},
        {"Socks",
         {{"https_proxy", "socks5://proxy.test:1080"}},
         CheckStatus::Pass,
         "the login goes through the SOCKS5 proxy proxy.test:1080 (from https_proxy)",
         "socks5"},
        {"UnsupportedType",
         {{"https_proxy", "ftp://" + withCredentials + "proxy.test:21"}},
         CheckStatus::Fail,
         "The https_proxy setting names an unsupported proxy type \"ftp\": the login fails rather than going "
         "around it",
         "unusable"},
        {"NotAnAddress",
         {{"https_proxy", "http://" + withCredentials + "proxy.test:3128/path"}},
         CheckStatus::Fail,
         "The https_proxy setting is not a proxy address: the login fails rather than going around it",
         "unusable"},
    };
    for (const ProxyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const app::EnvironmentLookup environment = lookupIn(c.environment);
        // proxyFacts is told the variable's name, so the test finds it first. The lower-case name
        // is tried first, and HTTPS_PROXY counts only when https_proxy is unset or empty. With
        // neither set the name stays empty, as in the None case.
        QString variable;
        for (const char* name : {"https_proxy", "HTTPS_PROXY"}) {
            if (variable.isEmpty() && !environment(name).isEmpty()) {
                variable = QString::fromLatin1(name);
            }
        }
        // The choice of proxy is the client's own, made for the same endpoint as in the TLS tests.
        // Its host is localhost, which is why the no_proxy list of the second case applies.
        const CheckResult result =
            judgeProxy(proxyFacts(app::proxyForUrl(kEndpoint, environment), variable, kEndpoint.host()));
        EXPECT_EQ(result.id, "proxy");
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(text(result), c.detail);
        EXPECT_EQ(result.facts["type"], c.type);
        // The text and the JSON are searched together, since the credentials must appear in
        // neither. The user name is checked as well as the password.
        const std::string everything = text(result) + result.facts.dump();
        EXPECT_EQ(everything.find(kProxyPassword), std::string::npos) << everything;
        EXPECT_EQ(everything.find("proxy-user"), std::string::npos) << everything;
    }
}

// ---------------------------------------------------------------------------
// web engine

TEST(CheckWebEngine, PassesOnlyForALoadedPage) {
    // Three results are built: an engine that cannot start at all, a page that loaded, and a page
    // that did not load in time. Members that a situation does not reach are left at their
    // defaults.
    WebEngineFacts cannotStart;
    cannotStart.cannotStart =
        "The web engine cannot start as root with its sandbox on. Run orvanta as an ordinary user, or, "
        "knowing the "
        "browser then runs without its sandbox, set QTWEBENGINE_DISABLE_SANDBOX=1.";
    WebEngineFacts loadedPage;
    loadedPage.version = "102.0.5005.177";
    loadedPage.pageLoaded = true;
    // Must show up twice with opposite senses: as "without its sandbox" at the end of the passing
    // text, and as false in the fact named "sandbox". A missing sandbox does not fail the check by
    // itself.
    loadedPage.sandboxOff = true;
    loadedPage.elapsed = std::chrono::milliseconds(1234);
    WebEngineFacts timedOut;
    // The version is known here although the test fails, since the engine did start. That must not
    // be enough to pass: the page was never marked as loaded.
    timedOut.version = "102.0.5005.177";
    timedOut.failure = "The test page did not load within 60 s.";

    const CheckResult refused = judgeWebEngine(cannotStart);
    EXPECT_EQ(refused.status, CheckStatus::Fail);
    // The reason for not starting is passed on word for word, because it already tells the user
    // what to do.
    EXPECT_EQ(refused.detail, *cannotStart.cannotStart);
    EXPECT_EQ(refused.facts["can_start"], false);

    const CheckResult loaded = judgeWebEngine(loadedPage);
    EXPECT_EQ(loaded.status, CheckStatus::Pass);
    EXPECT_EQ(
        text(loaded),
        "the web engine (Chromium 102.0.5005.177) started and loaded a test page in 1234 ms, without its "
        "sandbox");
    EXPECT_EQ(loaded.facts["page_loaded"], true);
    EXPECT_EQ(loaded.facts["sandbox"], false);
    // The duration of 1234 ms is given as a plain number in the facts, while the text carries it
    // with its unit.
    EXPECT_EQ(loaded.facts["elapsed_ms"], 1234);

    const CheckResult late = judgeWebEngine(timedOut);
    EXPECT_EQ(late.status, CheckStatus::Fail);
    EXPECT_EQ(text(late), "The test page did not load within 60 s.");
}

}  // namespace
}  // namespace orvanta::check
