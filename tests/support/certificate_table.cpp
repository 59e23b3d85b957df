/*
 * Makes a chain of certificates for each row of the table and records whether it should be
 * accepted and, if not, part of the refusal's words. makeTable() drives one TableMaker, whose
 * helpers sign a server's certificate, pick what is sent with it and which roots are trusted, and
 * append the row through add(). Rows share one root and intermediate, except where the fault lies
 * in the authority itself and the helper signs a new one. certificateTable() keeps the finished
 * rows and hands the same ones to later callers.
 */
#include "certificate_table.h"

#include <functional>

namespace orvanta::testing {

namespace {

// The label "expired" becomes "expired.table.test". Constraints and reasons in makeTable() spell
// such hosts out, so a label that changes must change there too.
std::string hostOf(const std::string& label) {
    return label + "." + kTableDomain;
}

// The name becomes the common name, which the refusals of weak roots quote. The key is a curve's
// name or "RSA:" and a size in bits, as makeKey() reads it.
CertificateRequest authorityRequest(const std::string& name, const std::string& key = "P-256") {
    CertificateRequest request;
    request.commonName = name;
    request.organization = "Orvanta table";
    request.isAuthority = true;
    request.key = key;
    return request;
}

// The host is both the common name and a DNS name, so a shape that clears dnsNames leaves the
// common name alone to name it.
CertificateRequest serverRequest(const std::string& host) {
    CertificateRequest request;
    request.commonName = host;
    request.dnsNames = {host};
    return request;
}

// The authority most rows share: a root and an intermediate below it.
struct Authority {
    Credential root = makeCredential(authorityRequest("Orvanta table root"));
    // Must stay below root: members are initialised in the order of their declaration, and this
    // one is signed with root's key.
    Credential intermediate = makeCredential(authorityRequest("Orvanta table intermediate"), &root);
};

// Collects the rows and holds the authorities they share. Credentials are copied into the rows,
// and the copies share key and certificate through shared pointers, so the rows can outlive the
// maker.
class TableMaker {
public:
    std::vector<ChainRow> rows;

    // A row whose server's certificate the shared intermediate issues, sent
    // with it; `shape` changes the request before it is signed.
    void issued(const std::string& name, const std::string& label, bool accepted, const QString& reason,
                const std::function<void(CertificateRequest&)>& shape = {}) {
        CertificateRequest request = serverRequest(hostOf(label));
        // An empty function tests false, so a row given no shape keeps the plain request.
        if (shape) {
            shape(request);
        }
        // The host to judge comes from the label and not from the request, so a shape that takes
        // the name out of the certificate leaves the question the same.
        add(name, hostOf(label), makeCredential(request, &authority_.intermediate), {authority_.intermediate},
            {authority_.root}, accepted, reason);
    }

    // A row whose intermediate has name constraints; the server's
    // certificate names "*.<label>" and is judged for "bar.<label>".
    void constrained(const std::string& name, const std::string& label, const std::string& constraints,
                     bool accepted, const QString& reason) {
        // The label keeps the subjects of the constrained intermediates apart, as the same root
        // issues them.
        CertificateRequest ca = authorityRequest("Constrained intermediate " + label);
        ca.nameConstraints = constraints;
        const Credential intermediate = makeCredential(ca, &authority_.root);
        // For the label "excluded" this names "*.excluded.table.test", which covers the judged
        // host "bar.excluded.table.test"; the name itself matches, so the constraints decide the
        // row.
        CertificateRequest request = serverRequest("*." + hostOf(label));
        const Credential leaf = makeCredential(request, &intermediate);
        add(name, "bar." + hostOf(label), leaf, {intermediate}, {authority_.root}, accepted, reason);
    }

    // A row with a root of its own, which issues the server's certificate
    // directly.
    void ownRoot(const std::string& name, const std::string& label, const std::string& rootName,
                 const std::string& rootKey, bool accepted, const QString& reason) {
        const Credential root = makeCredential(authorityRequest(rootName, rootKey));
        // Nothing is sent after the leaf, because its issuer is itself the trusted root.
        add(name, hostOf(label), makeCredential(serverRequest(hostOf(label)), &root), {}, {root}, accepted,
            reason);
    }

    // Signs the leaf with the shared intermediate and trusts only the shared root, so what `sent`
    // returns decides whether the gap between the two can be bridged.
    void sentAs(
        const std::string& name, const std::string& label, bool accepted, const QString& reason,
        const std::function<std::vector<Credential>(const Authority&, const Credential& stranger)>& sent) {
        const Credential leaf = makeCredential(serverRequest(hostOf(label)), &authority_.intermediate);
        add(name, hostOf(label), leaf, sent(authority_, stranger_), {authority_.root}, accepted, reason);
    }

private:
    void add(const std::string& name, const std::string& host, Credential leaf, std::vector<Credential> sent,
             std::vector<Credential> roots, bool accepted, const QString& reason) {
        rows.push_back(ChainRow{name, QString::fromStdString(host), std::move(leaf), std::move(sent),
                                std::move(roots), accepted, reason});
    }

    Authority authority_;
    // An authority no row trusts, whose certificate a server may send along.
    Credential stranger_ = makeCredential(authorityRequest("Orvanta table stranger"));
};

// Rows keep the order of these calls. An accepted row passes {} as its reason, a null QString,
// since there is no refusal to match.
std::vector<ChainRow> makeTable() {
    TableMaker table;
    const QString nameForbidden =
        QStringLiteral("the certificate's authority may not issue certificates for ");
    const QString commonNameOnly = QStringLiteral("the certificate names no host; only its common name does");

    // A wildcard cannot reach a name its authority's constraints exclude,
    // and a permitted subtree keeps it inside.
    table.constrained("WildcardPastAnExcludedName", "excluded",
                      "critical,excluded;DNS:bar.excluded.table.test", false,
                      nameForbidden + "bar.excluded.table.test");
    // The wildcard could also stand for the excluded "baz", but the host judged is "bar", which
    // the constraint leaves alone.
    table.constrained("WildcardBesideAnExcludedName", "excluded-other",
                      "critical,excluded;DNS:baz.excluded-other.table.test", true, {});
    // Only "foo" and names below it are permitted, so "bar.permitted.table.test" falls outside.
    table.constrained("WildcardOutsideAPermittedName", "permitted",
                      "critical,permitted;DNS:foo.permitted.table.test", false,
                      QStringLiteral("may not issue certificates for"));
    // A permitted DNS name takes in the names below it, so "bar.permitted-all.table.test" is
    // inside.
    table.constrained("WildcardInsideAPermittedName", "permitted-all",
                      "critical,permitted;DNS:permitted-all.table.test", true, {});
    // The DNS entry by itself would permit the host, which leaves the registered ID entry as the
    // cause of the refusal.
    table.constrained("ConstraintOfAFormThatCannotBeChecked", "unknown-form",
                      "critical,permitted;RID:1.2.3.4,permitted;DNS:unknown-form.table.test", false,
                      QStringLiteral("are of a form that cannot be checked"));

    // Only subject alternative names name a host.
    table.issued("OnlyTheCommonNameNamesTheHost", "common-name", false, commonNameOnly,
                 [](CertificateRequest& request) { request.dnsNames.clear(); });
    table.issued("TheCommonNameAndAnAlternativeName", "common-name-and-san", true, {});
    // The request still has its DNS name, but signedCertificate() writes no extensions into a
    // version 1 certificate, so only the common name is left and the reason is the same as above.
    table.issued("VersionOneCertificate", "version-one", false, commonNameOnly,
                 [](CertificateRequest& request) { request.version1 = true; });
    table.issued("EmptyAlternativeNames", "empty-san", false,
                 QStringLiteral("the certificate's list of subject alternative names is empty"),
                 [](CertificateRequest& request) {
                     // Both changes are needed: addExtensions() writes the empty list only when
                     // the request holds no alternative name.
                     request.dnsNames.clear();
                     request.emptyAlternativeNames = true;
                 });
    table.issued("TooManyAlternativeNames", "many-names", false,
                 QStringLiteral("the certificate lists 1001 subject alternative names"),
                 [](CertificateRequest& request) {
                     // The host itself is already in the list, so 1000 more make the 1001 that the
                     // reason counts.
                     for (int i = 1; i <= 1000; ++i) {
                         request.dnsNames.push_back("name" + std::to_string(i) + ".many-names.table.test");
                     }
                 });

    // No key on the path below the TLS library's default security level.
    table.ownRoot(
        "Rsa1024Root", "rsa1024-root", "Orvanta weak RSA root", "RSA:1024", false,
        QStringLiteral("the key of the certificate of Orvanta weak RSA root is too weak (1024-bit RSA)"));
    table.ownRoot("Rsa2048Root", "rsa2048-root", "Orvanta RSA root", "RSA:2048", true, {});
    table.ownRoot("P192Root", "p192-root", "Orvanta weak curve root", "P-192", false,
                  QStringLiteral("the key of the certificate of Orvanta weak curve root is too weak "
                                 "(192-bit elliptic curve P-192)"));
    table.ownRoot("P256Root", "p256-root", "Orvanta curve root", "P-256", true, {});
    // Here the weak key is the leaf's own; the shared root and intermediate keep their P-256 keys.
    table.issued(
        "Rsa1024Server", "rsa1024-server", false,
        QStringLiteral("the key of the certificate of rsa1024-server.table.test is too weak (1024-bit RSA)"),
        [](CertificateRequest& request) { request.key = "RSA:1024"; });
    table.issued("Rsa2048Server", "rsa2048-server", true, {},
                 [](CertificateRequest& request) { request.key = "RSA:2048"; });
    // The digest applies to the signature on the leaf alone, as the request shapes no other
    // certificate.
    table.issued(
        "Sha1Signature", "sha1-signature", false,
        QStringLiteral("the certificate of sha1-signature.table.test is signed with a digest that is too "
                       "weak (SHA-1)"),
        [](CertificateRequest& request) { request.digest = "SHA1"; });

    // A server's certificate may not sign certificates.
    table.issued(
        "ServerMaySignCertificates", "key-cert-sign", false,
        QStringLiteral("the certificate may sign other certificates, which a server's may not"),
        [](CertificateRequest& request) { request.keyUsage = "critical,digitalSignature,keyCertSign"; });
    table.issued("ServerMaySignOnlyItsHandshakes", "digital-signature", true, {},
                 [](CertificateRequest& request) { request.keyUsage = "critical,digitalSignature"; });
    table.issued("ServerIsAnAuthority", "authority", false,
                 QStringLiteral("the certificate is a certificate authority's, not a server's"),
                 [](CertificateRequest& request) {
                     // This makes addExtensions() write CA:TRUE. The key usage is given as well,
                     // because an authority's default there lacks digitalSignature.
                     request.isAuthority = true;
                     request.keyUsage = "critical,digitalSignature,keyCertSign";
                 });

    // A chain in any order and with extra certificates, as the server sends it.
    table.sentAs("ChainInOrder", "in-order", true, {}, [](const Authority& authority, const Credential&) {
        return std::vector{authority.intermediate};
    });
    table.sentAs("ChainOutOfOrderWithTheRoot", "out-of-order", true, {},
                 [](const Authority& authority, const Credential&) {
                     // The root comes before the intermediate and is one the judge already trusts,
                     // so the row covers both a wrong order and a needless certificate.
                     return std::vector{authority.root, authority.intermediate};
                 });
    table.sentAs("ChainWithAStrangersCertificate", "extra-certificate", true, {},
                 [](const Authority& authority, const Credential& stranger) {
                     // The stranger stands where the leaf's issuer would be expected, so the path
                     // has to be found by issuer and not by position.
                     return std::vector{stranger, authority.intermediate};
                 });
    // With an empty list nothing links the leaf to the trusted root, which did not sign it.
    table.sentAs(
        "ChainWithoutItsIntermediate", "no-intermediate", false,
        QStringLiteral("The issuer certificate of a locally looked up certificate could not be found"),
        [](const Authority&, const Credential&) { return std::vector<Credential>{}; });

    // Dates.
    table.issued("Expired", "expired", false, QStringLiteral("The certificate has expired"),
                 [](CertificateRequest& request) {
                     // Offsets in seconds from the moment of signing: valid from two hours ago
                     // until one hour ago, so the certificate is past its end and not merely
                     // before its start.
                     request.notBefore = -7200;
                     request.notAfter = -3600;
                 });
    // rows is a member of a local object, which a plain return would copy; the move avoids that.
    return std::move(table.rows);
}

}  // namespace

// The static is initialised on the first call, and threads that arrive meanwhile wait for it. If
// makeTable() throws, the next call tries again.
const std::vector<ChainRow>& certificateTable() {
    static const std::vector<ChainRow> table = makeTable();
    return table;
}

}  // namespace orvanta::testing
