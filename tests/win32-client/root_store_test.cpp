// The one chain validation with the Windows ROOT store as the system's
// authorities (the Windows body of the system's store): the same verdicts,
// in the same words, as on Linux with Debian's store
// (tests/exchange/trust_verdict_test.cpp's rows), with the test's authority
// put into the Wine prefix's ROOT store and taken out.
#include <gtest/gtest.h>
#include <windows.h>

#include <wincrypt.h>

#include <QCryptographicHash>

#include "exchange/trust/authority_store.h"
#include "exchange/trust/chain_validation.h"
#include "exchange/trust/system_authorities.h"
#include "exchange/trust/win32/root_store.h"
#include "test_certificates.h"
#include "test_support.h"

namespace orvanta::app {
namespace {

using Outcome = CertificateVerdict::Outcome;
using testing::CertificateRequest;
using testing::Credential;
using testing::makeCredential;

struct Authority {
    Credential root;
    Credential server;
    Credential selfSigned;
};

const Authority& authority() {
    static const Authority made = [] {
        Authority pki;
        CertificateRequest root;
        root.commonName = "orvanta test root";
        root.isAuthority = true;
        CertificateRequest server;
        server.commonName = "localhost";
        server.dnsNames = {"localhost"};
        pki.root = makeCredential(root);
        pki.server = makeCredential(server, &pki.root);
        pki.selfSigned = makeCredential(server);
        return pki;
    }();
    return made;
}

// The user's own ROOT store, where an administrator's installing for the
// user puts a centre's root; the ROOT store the client reads includes it.
HCERTSTORE openUsersRoots() {
    return ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
}

// The authority in the ROOT store for a scope.
class InstalledRoot {
public:
    explicit InstalledRoot(const QByteArray& der) : der_(der) {
        const HCERTSTORE store = openUsersRoots();
        if (store == nullptr) {
            return;
        }
        installed_ = ::CertAddEncodedCertificateToStore(
                         store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.constData()),
                         static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr) != FALSE;
        ::CertCloseStore(store, 0);
    }
    ~InstalledRoot() {
        // Taken out where the user's store keeps it, a registry key named by
        // the certificate's SHA-1 thumbprint (Wine's store answers a delete
        // through its API, but keeps the certificate).
        const QString key =
            QStringLiteral("Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\") +
            QString::fromLatin1(QCryptographicHash::hash(der_, QCryptographicHash::Sha1).toHex().toUpper());
        ::RegDeleteTreeW(HKEY_CURRENT_USER, reinterpret_cast<const wchar_t*>(key.utf16()));
    }
    InstalledRoot(const InstalledRoot&) = delete;
    InstalledRoot& operator=(const InstalledRoot&) = delete;

    bool installed() const { return installed_; }

private:
    QByteArray der_;
    bool installed_ = false;
};

// The policy the client builds, over a store of the system's authorities of
// its own, read as the client reads it.
TrustPolicy systemRootsPolicy(std::shared_ptr<AuthorityStore> authorities) {
    LoginSettings settings;
    settings.serviceHost = QStringLiteral("localhost");
    settings.fallbackHosts = {QStringLiteral("example.org"), QStringLiteral("www.example.org"),
                              QStringLiteral("localhost")};
    // Nothing pinned that these certificates hash to.
    settings.pinnedSha256 = {QByteArray(32, '\0')};
    return TrustPolicy(settings, std::move(authorities));
}

std::shared_ptr<AuthorityStore> freshSystemStore() {
    return std::make_shared<AuthorityStore>(systemAuthoritySource());
}

bool storeHolds(const QByteArray& der) {
    const auto roots = windowsRootCertificates();
    return roots && roots->contains(der);
}

TEST(WindowsRootStore, ItsCertificatesAreRead) {
    const auto roots = windowsRootCertificates();
    ASSERT_TRUE(roots);
    EXPECT_FALSE(storeHolds(authority().root.der()));
    {
        const InstalledRoot installed(authority().root.der());
        ASSERT_TRUE(installed.installed());
        EXPECT_TRUE(storeHolds(authority().root.der()));
    }
    EXPECT_FALSE(storeHolds(authority().root.der()));
}

TEST(WindowsRootStore, AChainIsJudgedAsOnLinux) {
    struct Row {
        const char* what;
        QList<QByteArray> chain;
        bool rootInstalled;
        Outcome outcome;
        // As Linux words it.
        QString reason;
    };
    const Row rows[] = {
        {"the centre's own authority, installed",
         {authority().server.der()},
         true,
         Outcome::Validated,
         QStringLiteral("validated against the trusted roots")},
        {"the same authority, not installed",
         {authority().server.der()},
         false,
         Outcome::Refused,
         QStringLiteral("The issuer certificate of a locally looked up certificate could not be found")},
        {"self-signed, unpinned",
         {authority().selfSigned.der()},
         true,
         Outcome::Refused,
         QStringLiteral("The certificate is self-signed, and untrusted")},
    };
    for (const Row& row : rows) {
        std::optional<InstalledRoot> installed;
        if (row.rootInstalled) {
            installed.emplace(authority().root.der());
            ASSERT_TRUE(installed->installed()) << row.what;
        }
        const TrustPolicy trust = systemRootsPolicy(freshSystemStore());
        const CertificateVerdict verdict =
            judgePresentedChain(trust, CertificateCheck::Validating, QStringLiteral("localhost"), row.chain);
        EXPECT_EQ(verdict.outcome, row.outcome) << row.what << ": " << verdict.reason.toStdString();
        EXPECT_TRUE(verdict.reason.contains(row.reason)) << row.what << ": " << verdict.reason.toStdString();
    }
}

// A centre's root installed while the client runs counts for its next
// login, as on Linux: the store tells its reader of the change.
TEST(WindowsRootStore, ARootInstalledWhileRunningCounts) {
    const TrustPolicy trust = systemRootsPolicy(freshSystemStore());
    const auto judged = [&] {
        return judgePresentedChain(trust, CertificateCheck::Validating, QStringLiteral("localhost"),
                                   {authority().server.der()})
            .outcome;
    };
    ASSERT_EQ(judged(), Outcome::Refused);
    {
        const InstalledRoot installed(authority().root.der());
        ASSERT_TRUE(installed.installed());
        EXPECT_TRUE(test::waitFor([&] { return judged() == Outcome::Validated; }, 20'000));
    }
    EXPECT_TRUE(test::waitFor([&] { return judged() == Outcome::Refused; }, 20'000));
}

}  // namespace
}  // namespace orvanta::app
