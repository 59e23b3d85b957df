// The table of certificate chains (tests/support/certificate_table.h), each
// judged by the shared validation and by the login on a real connection to a
// server that presents it: the same verdict in the same words, for both of
// the login's clients, as the dashboard's rule gets for the chain a browser
// reports. And what only a hostile peer sends: refused with a reason, in
// bounded time.
#include <QElapsedTimer>
#include <stdexcept>

#include "certificate_table.h"
#include "exchange/trust/authority_store.h"
#include "exchange/trust/chain_validation.h"
#include "transport_fixture.h"

namespace orvanta::app::transport_tests {
namespace {

using testing::certificateTable;
using testing::ChainRow;

std::shared_ptr<const TrustPolicy> trusting(const std::vector<Credential>& roots) {
    std::vector<QByteArray> authorities;
    for (const Credential& root : roots) {
        authorities.push_back(root.der());
    }
    LoginSettings settings;
    settings.fallbackHosts = {"orvanta.example", "www.orvanta.example", "centre.orvanta.example"};
    return std::make_shared<const TrustPolicy>(
        settings, std::make_shared<AuthorityStore>(TrustAnchors::fromDer(authorities, "the table's roots")));
}

const ChainRow& rowNamed(const std::string& name) {
    for (const ChainRow& row : certificateTable()) {
        if (row.name == name) {
            return row;
        }
    }
    throw std::runtime_error("no row " + name);
}

QList<QByteArray> presented(const ChainRow& row) {
    QList<QByteArray> chain{row.leaf.der()};
    for (const Credential& certificate : row.sent) {
        chain.append(certificate.der());
    }
    return chain;
}

TEST(CertificateTable, TheRoutineAndTheLoginsConnectionsGiveOneVerdictInTheSameWords) {
    // The rows' hosts are the table's own: the proxy reaches each at the
    // loopback, as a centre's proxy reaches its server.
    testing::ConnectProxy proxy(testing::ConnectProxy::Protocol::HttpConnect, "127.0.0.1");
    const Environment environment{{"https_proxy", QStringLiteral("http://127.0.0.1:%1").arg(proxy.port())}};
    for (const ChainRow& row : certificateTable()) {
        SCOPED_TRACE(row.name);
        const auto trust = trusting(row.roots);
        const QList<QByteArray> chain = presented(row);

        const ChainFindings findings = validateChain(*trust->authorities()->current(), row.host, chain);
        const QString words = findings.problems.join(QStringLiteral("; "));
        EXPECT_EQ(findings.validated(), row.accepted) << words.toStdString();
        EXPECT_TRUE(words.contains(row.reason)) << words.toStdString();
        EXPECT_FALSE(words.contains(QStringLiteral("Unknown error"))) << words.toStdString();

        TestServer server(row.leaf, row.sent, TestServer::answerEach(kOk));
        ObservedLoginClient login(trust, ClientOptions{}.limits, lookupIn(environment));
        for (const CertificateCheck check : {CertificateCheck::Validating, CertificateCheck::Fallback}) {
            const std::unique_ptr<HttpClient> client =
                check == CertificateCheck::Validating ? login.validatingClient() : login.pinningClient();
            const SendOutcome outcome =
                send(*client, HttpRequest::withoutBody("HEAD", QUrl(urlOf(server, row.host, "/row"))));
            ASSERT_EQ(client->hops().size(), 1u) << describe(outcome);
            ASSERT_TRUE(client->hops()[0].certificate.has_value()) << describe(outcome);
            const CertificateVerdict& byLogin = *client->hops()[0].certificate;
            const CertificateVerdict byPage = judgePresentedChain(*trust, check, row.host, chain);
            EXPECT_EQ(byLogin.accepted(), row.accepted) << byLogin.reason.toStdString();
            EXPECT_EQ(std::holds_alternative<HttpResponse>(outcome), row.accepted) << describe(outcome);
            EXPECT_EQ(byLogin.outcome, byPage.outcome);
            EXPECT_EQ(byLogin.reason, byPage.reason);
            EXPECT_EQ(byLogin.sha256, byPage.sha256);
            EXPECT_TRUE(byLogin.reason.startsWith(words)) << byLogin.reason.toStdString();
            if (!row.accepted) {
                // The words reach the caller, and so the "Failed" dialog.
                ASSERT_TRUE(std::holds_alternative<ExchangeError>(outcome));
                EXPECT_TRUE(QString::fromUtf8(std::get<ExchangeError>(outcome).what()).contains(row.reason))
                    << describe(outcome);
            }
        }
        // A refused chain is told nothing; an accepted one gets each request.
        EXPECT_EQ(sawBy(server).requests, row.accepted ? 2 : 0);
    }
}

// What a hostile peer, or a browser's report, may hand over: refused with a
// reason and in bounded time, never accepted by default.
TEST(CertificateTableBadInput, RefusedWithAReasonInBoundedTime) {
    const ChainRow& good = rowNamed("ChainInOrder");
    const auto trust = trusting(good.roots);
    const QByteArray leaf = good.leaf.der();
    const QByteArray intermediate = good.sent.front().der();
    QList<QByteArray> hundreds{leaf};
    for (int i = 0; i < 300; ++i) {
        hundreds.append(intermediate);
    }
    QList<QByteArray> longest{leaf};
    for (int i = 1; i < kMaxPresentedCertificates; ++i) {
        longest.append(intermediate);
    }
    struct Row {
        const char* what;
        QList<QByteArray> chain;
        QString reason;
    };
    const Row rows[] = {
        {"no certificate", {}, "no certificate was given"},
        {"hundreds of certificates", hundreds,
         "the server presented 301 certificates; a chain of more than 20 is not checked"},
        {"unreadable leaf", {QByteArray("not a certificate")}, "certificate 1 of the chain cannot be read"},
        {"an empty entry", {leaf, QByteArray()}, "certificate 2 of the chain cannot be read"},
        {"bytes after a certificate",
         {leaf, intermediate + "x"},
         "certificate 2 of the chain cannot be read"},
        {"a truncated certificate",
         {leaf.left(leaf.size() / 2)},
         "certificate 1 of the chain cannot be read"},
        {"a huge entry",
         {leaf, QByteArray(kMaxCertificateBytes + 1, '\x30')},
         "certificate 2 of the chain is larger than 64 KiB"},
    };
    for (const Row& row : rows) {
        QElapsedTimer clock;
        clock.start();
        const CertificateVerdict verdict =
            judgePresentedChain(*trust, CertificateCheck::Fallback, good.host, row.chain);
        EXPECT_LT(clock.elapsed(), 1000) << row.what;
        EXPECT_EQ(verdict.outcome, CertificateVerdict::Outcome::Refused) << row.what;
        EXPECT_TRUE(verdict.reason.contains(row.reason)) << row.what << ": " << verdict.reason.toStdString();
    }
    // The longest chain that is judged at all is judged, and validates.
    EXPECT_TRUE(validateChain(*trust->authorities()->current(), good.host, longest).validated());
}

// Each objection names the certificate it concerns, whatever came before it:
// a weak server key does not stand in for the missing authority, nor is it
// laid on the intermediate.
TEST(CertificateTable, EveryObjectionNamesItsOwnCertificate) {
    const ChainRow& row = rowNamed("Rsa1024Server");
    // A store that holds other authorities only.
    const auto others = TrustAnchors::fromDer({rowNamed("P256Root").roots.front().der()});
    const ChainFindings findings = validateChain(*others, row.host, presented(row));
    EXPECT_EQ(
        findings.problems,
        QStringList({"The issuer certificate of a locally looked up certificate could not be found",
                     "the key of the certificate of rsa1024-server.table.test is too weak (1024-bit RSA)"}))
        << findings.problems.join("; ").toStdString();
}

// Without any authority (a store that could not be read), nothing validates,
// and the reason says why.
TEST(CertificateTableBadInput, NoAuthorityValidatesNothing) {
    const ChainRow& good = rowNamed("ChainInOrder");
    const auto unreadable =
        TrustAnchors::fromDer({}, "/nowhere", "the system's store of authorities /nowhere cannot be read");
    const ChainFindings findings = validateChain(*unreadable, good.host, presented(good));
    EXPECT_FALSE(findings.validated());
    EXPECT_TRUE(findings.problems.contains("the system's store of authorities /nowhere cannot be read"))
        << findings.problems.join("; ").toStdString();
}

}  // namespace
}  // namespace orvanta::app::transport_tests
