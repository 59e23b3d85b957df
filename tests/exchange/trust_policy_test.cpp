#include <gtest/gtest.h>

#include <QCryptographicHash>

#include "exchange/trust/trust_policy.h"

namespace orvanta::app {
namespace {

using Kind = ExchangeError::Kind;

// ---------------------------------------------------------------------------
// "May this failure be retried with the fallback?"

struct RetryCase {
    // Becomes the test's name suffix. gtest takes letters, digits and underscores here and needs
    // the names to be unique within the suite.
    const char* name;
    Kind kind;
    // The description of the error. It may quote bytes the server sent, so a marker found here
    // does not count towards a retry.
    const char* text;
    // What the transport itself said about the connection.
    const char* transportReport;
    bool expected;
};

class TrustPolicyRetry : public ::testing::TestWithParam<RetryCase> {};

// Kind::Tls is enough for a retry, even with both strings empty. Another kind needs a marker in
// the transport's report: WrappedHandshake is Kind::Other with the text "broke", and the report's
// "HandshakeException" is what earns its retry.
TEST_P(TrustPolicyRetry, OnlyATlsOrWrappedCertificateFailure) {
    const RetryCase& c = GetParam();
    const TrustPolicy trust{LoginSettings{}};
    // Text and report are both plain strings, so swapping them would still compile. The two
    // quoted-marker rows guard against that: they put the marker in the text, leave the report
    // empty and expect false.
    EXPECT_EQ(trust.mayRetryWithFallback(ExchangeError(c.kind, c.text, c.transportReport)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrustPolicyRetry,
    ::testing::Values(
        RetryCase{"AnyTlsError", Kind::Tls, "SSL handshake failed", "", true},
        RetryCase{"TlsErrorWithoutText", Kind::Tls, "", "", true},
        RetryCase{"WrappedVerifyFailure", Kind::Connection, "wrapped: CERTIFICATE_VERIFY_FAILED",
                  "wrapped: CERTIFICATE_VERIFY_FAILED: self signed", true},
        RetryCase{"WrappedHandshake", Kind::Other, "broke", "HandshakeException: alert", true},
        RetryCase{"MarkerIsCaseSensitive", Kind::Connection, "broke", "certificate_verify_failed", false},
        RetryCase{"HandshakeMarkerIsCaseSensitive", Kind::Connection, "broke", "handshakeexception", false},
        // A validated server's own bytes quoted in the description earn nothing.
        RetryCase{"MarkerInAQuotedStatusLine", Kind::Protocol,
                  "The answer from localhost:8443 is not valid HTTP: \"HandshakeException 200 OK\"", "",
                  false},
        RetryCase{"MarkerInAQuotedHeaderValue", Kind::Decoding,
                  "could not be decoded: unsupported content coding CERTIFICATE_VERIFY_FAILED", "", false},
        RetryCase{"RefusedConnection", Kind::Connection, "Connection refused", "Connection refused", false},
        RetryCase{"TimeOut", Kind::Timeout, "no response head within 30 s", "", false},
        RetryCase{"BadBody", Kind::Decoding, "not UTF-8", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// "Is this failed certificate acceptable for this host?"

struct PinCase {
    const char* name;
    // Passed to the policy exactly as written, so a port, a trailing dot or odd capitals reach the
    // comparison.
    QString host;
    QByteArray der;
    bool expected;
};

// Bytes that need not parse as a certificate: the tables hand over names and validation errors
// separately, and these bytes matter through their SHA-256 digest.
const QByteArray kCertificate = "pretend DER bytes";

// Used by both the pin and the verdict tests. A change to its hosts or pins can therefore shift
// expectations in two tables.
TrustPolicy pinningPolicy() {
    LoginSettings settings;
    settings.fallbackHosts = {"orvanta.example", "www.orvanta.example", "centre.orvanta.example"};
    // The first pin is a filler of the right length, 32 bytes. The pin that matches stands second,
    // so an accepted certificate also shows that the search goes past the first entry.
    settings.pinnedSha256 = {QByteArray(32, '\x01'),
                             QCryptographicHash::hash(kCertificate, QCryptographicHash::Sha256)};
    return TrustPolicy(settings);
}

class TrustPolicyPin : public ::testing::TestWithParam<PinCase> {};

// Host and pin must both match. The pinned certificate on "evil.example" fails by its host, and
// "other DER" on "orvanta.example" fails by its digest.
TEST_P(TrustPolicyPin, AcceptsOnlyAPinnedCertificateOfAFallbackHost) {
    const PinCase& c = GetParam();
    EXPECT_EQ(pinningPolicy().acceptsFailedCertificate(c.host, c.der), c.expected);
}

// The last two rows cover empty input: a missing certificate on a listed host and a missing host
// with a pinned certificate are both refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrustPolicyPin,
    ::testing::Values(PinCase{"PinnedOnServiceHost", "centre.orvanta.example", kCertificate, true},
                      PinCase{"PinnedOnApex", "orvanta.example", kCertificate, true},
                      PinCase{"PinnedOnWww", "www.orvanta.example", kCertificate, true},
                      PinCase{"HostNamesAreCaseInsensitive", "WWW.Orvanta.Example", kCertificate, true},
                      PinCase{"OtherHost", "evil.example", kCertificate, false},
                      PinCase{"SubdomainOfApex", "x.orvanta.example", kCertificate, false},
                      PinCase{"HostWithPortIsNotAName", "orvanta.example:443", kCertificate, false},
                      PinCase{"TrailingDot", "orvanta.example.", kCertificate, false},
                      PinCase{"UnpinnedCertificate", "orvanta.example", "other DER", false},
                      PinCase{"NoCertificate", "orvanta.example", QByteArray(), false},
                      PinCase{"NoHost", "", kCertificate, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// "How was this chain judged?" The one rule for every hop and page: what the
// shared validation found, else (fallback only) the pin.

using Outcome = CertificateVerdict::Outcome;

struct VerdictCase {
    const char* name;
    CertificateCheck check;
    QString host;
    // What the validation found against the chain.
    QStringList problems;
    QByteArray der;
    Outcome expected;
    // A part of the reason given.
    QString reason;
};

class TrustPolicyVerdict : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(TrustPolicyVerdict, ValidatedOrElsePinnedForTheFallback) {
    const VerdictCase& c = GetParam();
    const CertificateVerdict verdict =
        pinningPolicy().judgeCertificate(c.check, c.host, ChainFindings{c.der, c.problems});
    EXPECT_EQ(verdict.outcome, c.expected) << verdict.reason.toStdString();
    EXPECT_EQ(verdict.accepted(), c.expected != Outcome::Refused);
    EXPECT_TRUE(verdict.reason.contains(c.reason)) << verdict.reason.toStdString();
    EXPECT_EQ(verdict.host, c.host);
    EXPECT_EQ(verdict.sha256, QCryptographicHash::hash(c.der, QCryptographicHash::Sha256));
}

const QStringList kSelfSigned{"The certificate is self-signed, and untrusted"};

INSTANTIATE_TEST_SUITE_P(
    Cases, TrustPolicyVerdict,
    ::testing::Values(VerdictCase{"Validated",
                                  CertificateCheck::Validating,
                                  "centre.orvanta.example",
                                  {},
                                  "other DER",
                                  Outcome::Validated,
                                  "validated against the trusted roots"},
                      VerdictCase{"ValidatedInTheFallbackToo",
                                  CertificateCheck::Fallback,
                                  "centre.orvanta.example",
                                  {},
                                  "other DER",
                                  Outcome::Validated,
                                  "validated"},
                      VerdictCase{"ThePinDoesNotCountForTheValidatingClient", CertificateCheck::Validating,
                                  "centre.orvanta.example", kSelfSigned, kCertificate, Outcome::Refused,
                                  "self-signed"},
                      VerdictCase{"EveryProblemIsGiven",
                                  CertificateCheck::Validating,
                                  "centre.orvanta.example",
                                  {"The certificate has expired", "the certificate names no host"},
                                  kCertificate,
                                  Outcome::Refused,
                                  "The certificate has expired; the certificate names no host"},
                      VerdictCase{"PinDecidesAnyProblemInTheFallback",
                                  CertificateCheck::Fallback,
                                  "centre.orvanta.example",
                                  {"the certificate names elsewhere.test, not centre.orvanta.example"},
                                  kCertificate,
                                  Outcome::Pinned,
                                  "pinned"},
                      VerdictCase{"PinnedSelfSignedInTheFallback", CertificateCheck::Fallback,
                                  "www.orvanta.example", kSelfSigned, kCertificate, Outcome::Pinned,
                                  "pinned for the fallback host www.orvanta.example"},
                      VerdictCase{"PinnedButNotAFallbackHost", CertificateCheck::Fallback, "127.0.0.1",
                                  kSelfSigned, kCertificate, Outcome::Refused,
                                  "127.0.0.1 is not one of the fallback hosts"},
                      VerdictCase{"FallbackHostButNotPinned", CertificateCheck::Fallback, "orvanta.example",
                                  kSelfSigned, "other DER", Outcome::Refused, "is not pinned"},
                      VerdictCase{"NoCertificateIsNeverPinned",
                                  CertificateCheck::Fallback,
                                  "orvanta.example",
                                  {"no certificate was given"},
                                  QByteArray(),
                                  Outcome::Refused,
                                  "no certificate was given"}),
    [](const auto& info) { return std::string(info.param.name); });

// What a deployment gets from the environment alone: a placeholder pin that
// no certificate hashes to, whatever the host; and a policy without
// authorities validates nothing.
TEST(TrustPolicyFromSettings, TrustsNoCertificateByDefault) {
    const TrustPolicy trust(loadLoginSettings([](const char*) { return QString(); }, [](const QString&) {}));
    EXPECT_EQ(trust.authorities(), nullptr);
    for (const QByteArray& der : {kCertificate, QByteArray(1, '\0'), QByteArray(32, '\0')}) {
        EXPECT_FALSE(trust.acceptsFailedCertificate("centre.orvanta.example", der));
    }
}

}  // namespace
}  // namespace orvanta::app
