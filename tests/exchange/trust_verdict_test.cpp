// One certificate, two paths: the login's connection and the chain a
// browser reports with a page's certificate error are judged by the same
// trust policy, with the same verdict and the same words.
#include "exchange/trust/chain_validation.h"
#include "transport_fixture.h"

namespace orvanta::app::transport_tests {
namespace {

// The request is taken by value, so a caller's copy stays as it was.
Credential issuedBy(const Credential* issuer, testing::CertificateRequest request) {
    return testing::makeCredential(request, issuer);
}

// Names the server both by host name and by IP address. Certificates built from it match the host
// they are tested with, which leaves the one property changed afterwards as the cause of a
// refusal.
testing::CertificateRequest forLocalhost() {
    testing::CertificateRequest request;
    request.commonName = "localhost";
    request.dnsNames = {"localhost"};
    request.ipAddresses = {"127.0.0.1"};
    return request;
}

struct Certificates {
    Credential expiredByCa;
    Credential authorityAsLeaf;
};

// Made on the first call and then shared, so later calls see the same keys and fingerprints.
const Certificates& certificates() {
    static const Certificates made = [] {
        Certificates c;
        testing::CertificateRequest expired = forLocalhost();
        // Both bounds are negative offsets, with the start before the end: a well-formed validity
        // period that is already over when the certificate is made.
        expired.notBefore = -7200;
        expired.notAfter = -3600;
        c.expiredByCa = issuedBy(&pki().ca, expired);
        testing::CertificateRequest authority = forLocalhost();
        // Signed by the same authority and naming the same host as a good server certificate
        // would, so the authority flag is what the verdict has to object to.
        authority.isAuthority = true;
        c.authorityAsLeaf = issuedBy(&pki().ca, authority);
        return c;
    }();
    return made;
}

using Outcome = CertificateVerdict::Outcome;

struct VerdictCase {
    const char* name;
    // The server's certificate and the intermediates it sends after it.
    std::function<Credential()> leaf;
    // Like the leaf, a function rather than a value, so credentials are fetched when the test runs
    // and not when the table is built. The default sends no intermediates, which
    // IntermediateMissing relies on.
    std::function<std::vector<Credential>()> intermediates = [] { return std::vector<Credential>{}; };
    // Whether the policy's authorities hold the test's private root.
    bool authorityInstalled = true;
    // Pins the case's own leaf, not its issuer.
    bool pinned = false;
    // Used for the URL and for the page's verdict alike. The IP address reaches the same server
    // but is not a fallback host, so a pin does not help there.
    QString connectHost = "localhost";
    // Has no default: a row that left it out would silently get the enumeration's zero value.
    Outcome outcome;
    // A part of the reason both paths give.
    QString reason;
};

class TransportVerdicts : public ::testing::TestWithParam<VerdictCase> {};

// The login's last word on a connection comes from its fallback client,
// which is also how the page is judged: validated, else pinned.
TEST_P(TransportVerdicts, LoginAndPageAgreeInVerdictAndWords) {
    const VerdictCase& c = GetParam();
    // Fetched once, so the server, the pin and the presented chain all use the same certificate.
    const Credential leaf = c.leaf();
    const std::vector<Credential> intermediates = c.intermediates();
    ClientOptions options;
    options.trustsTestCa = c.authorityInstalled;
    options.pinned = c.pinned ? std::optional(leaf) : std::nullopt;

    TestServer server(leaf, intermediates, TestServer::answerEach(kOk));
    auto login = makeClient(options);
    // Goes straight to the fallback client instead of letting a validating attempt fail first. Its
    // verdict is then made under CertificateCheck::Fallback, as the page's is below.
    auto client = login->pinningClient();
    // The result is ignored on purpose, since several rows expect a refusal. What counts is the
    // verdict recorded for the hop.
    send(*client, HttpRequest::withoutBody("HEAD", QUrl(urlOf(server, c.connectHost))));
    // Exactly one hop, and a verdict on it, must exist before the lines below index and
    // dereference them.
    ASSERT_EQ(client->hops().size(), 1u);
    ASSERT_TRUE(client->hops()[0].certificate.has_value());
    const CertificateVerdict& byLogin = *client->hops()[0].certificate;

    // Leaf first, then the intermediates in the order the server sends them. The root is left out,
    // so both paths have to find it among the policy's own authorities.
    QList<QByteArray> presented{leaf.der()};
    for (const Credential& intermediate : intermediates) {
        presented.append(intermediate.der());
    }
    // Builds a second policy from the same options. The roots and pins agree, but no state is
    // carried over from the login's connection.
    const CertificateVerdict byPage =
        judgePresentedChain(*makeTrust(options), CertificateCheck::Fallback, c.connectHost, presented);

    EXPECT_EQ(byLogin.outcome, c.outcome) << byLogin.reason.toStdString();
    EXPECT_EQ(byPage.outcome, c.outcome) << byPage.reason.toStdString();
    // Compares the whole text, while the table holds a part of it. Rows that stop at "its SHA-256
    // fingerprint " leave the digits to this line.
    EXPECT_EQ(byPage.reason, byLogin.reason);
    EXPECT_TRUE(byPage.reason.contains(c.reason)) << byPage.reason.toStdString();
    EXPECT_EQ(byPage.sha256, byLogin.sha256);
}

// PrivateAuthorityInstalled and IntermediateMissing use the same leaf and the same installed root.
// Without the intermediate the path to that root has a gap, and the reason reads like that of a
// root that is not installed.
INSTANTIATE_TEST_SUITE_P(
    SameCertificates, TransportVerdicts,
    ::testing::Values(
        VerdictCase{.name = "PrivateAuthorityInstalled",
                    .leaf = [] { return pki().viaIntermediate; },
                    .intermediates = [] { return std::vector{pki().intermediate}; },
                    .outcome = Outcome::Validated,
                    .reason = "validated against the trusted roots"},
        VerdictCase{
            .name = "PrivateAuthorityNotInstalled",
            .leaf = [] { return pki().viaIntermediate; },
            .intermediates = [] { return std::vector{pki().intermediate}; },
            .authorityInstalled = false,
            .outcome = Outcome::Refused,
            .reason = "The issuer certificate of a locally looked up certificate could not be found; its "
                      "SHA-256 fingerprint "},
        VerdictCase{.name = "IntermediateMissing",
                    .leaf = [] { return pki().viaIntermediate; },
                    .outcome = Outcome::Refused,
                    .reason = "The issuer certificate of a locally looked up certificate could not be found"},
        VerdictCase{.name = "PinnedOnAFallbackHost",
                    .leaf = [] { return pki().selfSigned; },
                    .pinned = true,
                    .outcome = Outcome::Pinned,
                    .reason = "pinned for the fallback host localhost"},
        VerdictCase{.name = "PinnedButNotAFallbackHost",
                    .leaf = [] { return pki().selfSigned; },
                    .pinned = true,
                    .connectHost = "127.0.0.1",
                    .outcome = Outcome::Refused,
                    .reason = "127.0.0.1 is not one of the fallback hosts"},
        VerdictCase{.name = "WrongName",
                    .leaf = [] { return pki().commonNameOnly; },
                    .outcome = Outcome::Refused,
                    .reason = "the certificate names elsewhere.test, not localhost"},
        VerdictCase{.name = "Expired",
                    .leaf = [] { return certificates().expiredByCa; },
                    .outcome = Outcome::Refused,
                    .reason = "The certificate has expired"},
        VerdictCase{.name = "SelfSignedUnpinned",
                    .leaf = [] { return pki().selfSigned; },
                    .outcome = Outcome::Refused,
                    .reason = "The certificate is self-signed, and untrusted; its SHA-256 fingerprint "},
        VerdictCase{.name = "LeafIsAnAuthority",
                    .leaf = [] { return certificates().authorityAsLeaf; },
                    .outcome = Outcome::Refused,
                    .reason = "the certificate is a certificate authority's, not a server's"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvanta::app::transport_tests
