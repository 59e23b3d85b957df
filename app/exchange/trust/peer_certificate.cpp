/*
 * Turns a server certificate, and what OpenSSL objects to in its chain, into the form the trust
 * policy judges. For a reported chain, judgePresentedChain parses the DER entries, checks their
 * issuing order and hands them to verifyChain, whose callback gathers error codes that become
 * QSslError values. describePeer then reduces the leaf and those errors to names, an authority
 * flag and texts, and the policy gives the verdict. Failures before that point end in
 * refusedChain, so the policy is not asked about a chain that could not be read, ordered or
 * checked.
 */
#include "exchange/trust/peer_certificate.h"

#include "exchange/trust/system_authorities.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <QCryptographicHash>
#include <QSslCertificateExtension>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <vector>

namespace orvanta::app {

namespace {

// Deleters for unique_ptr, so that the early returns below release the OpenSSL objects without
// cleanup code of their own.
struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct StoreFree {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
struct ContextFree {
    void operator()(X509_STORE_CTX* context) const { X509_STORE_CTX_free(context); }
};
// Frees the stack but not its elements: the X509Pointer entries of the chain own those, and
// sk_X509_pop_free here would free them twice.
struct StackFree {
    // The stack only borrows its certificates.
    void operator()(STACK_OF(X509) * stack) const { sk_X509_free(stack); }
};
using X509Pointer = std::unique_ptr<X509, X509Free>;

// Reads the "ca" flag out of the map Qt gives for basicConstraints. A certificate without that
// extension, or without the flag in it, counts as no authority.
bool isAuthority(const QSslCertificate& certificate) {
    for (const QSslCertificateExtension& extension : certificate.extensions()) {
        if (extension.name() == QLatin1String("basicConstraints")) {
            return extension.value().toMap().value(QStringLiteral("ca")).toBool();
        }
    }
    return false;
}

// The TLS library's error for an OpenSSL verification code, as the login's
// socket reports the same code, so that both paths give the same words.
QSslError::SslError sslErrorFor(int code) {
    switch (code) {
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
            return QSslError::UnableToGetIssuerCertificate;
        case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
            return QSslError::UnableToDecryptCertificateSignature;
        case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY:
            return QSslError::UnableToDecodeIssuerPublicKey;
        case X509_V_ERR_CERT_SIGNATURE_FAILURE:
            return QSslError::CertificateSignatureFailed;
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return QSslError::CertificateNotYetValid;
        case X509_V_ERR_CERT_HAS_EXPIRED:
            return QSslError::CertificateExpired;
        case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
            return QSslError::InvalidNotBeforeField;
        case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
            return QSslError::InvalidNotAfterField;
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
            return QSslError::SelfSignedCertificate;
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
            return QSslError::SelfSignedCertificateInChain;
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
            return QSslError::UnableToGetLocalIssuerCertificate;
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
            return QSslError::UnableToVerifyFirstCertificate;
        case X509_V_ERR_CERT_REVOKED:
            return QSslError::CertificateRevoked;
        case X509_V_ERR_INVALID_CA:
            return QSslError::InvalidCaCertificate;
        case X509_V_ERR_PATH_LENGTH_EXCEEDED:
            return QSslError::PathLengthExceeded;
        case X509_V_ERR_INVALID_PURPOSE:
            return QSslError::InvalidPurpose;
        case X509_V_ERR_CERT_UNTRUSTED:
            return QSslError::CertificateUntrusted;
        case X509_V_ERR_CERT_REJECTED:
            return QSslError::CertificateRejected;
        // A code without a counterpart above still has to count as an objection, so it becomes an
        // unspecified error rather than being dropped.
        default:
            return QSslError::UnspecifiedError;
    }
}

// OpenSSL calls this during X509_verify_cert, with ok == 0 for an objection. The context's app
// data must already point to a live vector of int, which verifyChain sets before it starts the
// verification.
int collectEveryError(int ok, X509_STORE_CTX* context) {
    if (ok == 0) {
        auto* codes = static_cast<std::vector<int>*>(X509_STORE_CTX_get_app_data(context));
        codes->push_back(X509_STORE_CTX_get_error(context));
    }
    // Go on, as the login's socket does, so that every objection is heard.
    return 1;
}

// The objections of the TLS library to `chain` (leaf first) against the
// authorities the policy trusts; empty when it validates.
std::optional<QList<QSslError>> verifyChain(const TrustPolicy& trust, const std::vector<X509Pointer>& chain) {
    std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
    std::unique_ptr<X509_STORE_CTX, ContextFree> context(X509_STORE_CTX_new());
    std::unique_ptr<STACK_OF(X509), StackFree> untrusted(sk_X509_new_null());
    // No value means that the check could not be set up, which the caller must keep apart from an
    // empty list, the sign of a chain without objections.
    if (!store || !context || !untrusted) {
        return std::nullopt;
    }
    if (trust.rootsPem().isEmpty()) {
        // The system's store, read afresh: a root installed or removed a
        // moment ago counts as it does for the login's next connection.
        if (!addSystemAuthorities(store.get())) {
            return std::nullopt;
        }
    } else {
        for (const QSslCertificate& root : QSslCertificate::fromData(trust.rootsPem(), QSsl::Pem)) {
            const QByteArray der = root.toDer();
            const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
            X509Pointer parsed(d2i_X509(nullptr, &bytes, der.size()));
            if (parsed) {
                // The store takes its own reference, so the certificate outlives `parsed`. A root
                // that does not parse is skipped, and the others still count.
                X509_STORE_add_cert(store.get(), parsed.get());
            }
        }
    }
    // Starts at 1 because the leaf is passed to the init call on its own. The rest are only
    // candidates for building the path: being sent by the server does not make them trusted. The
    // stack holds bare pointers, so `chain` must outlive the verification.
    for (std::size_t i = 1; i < chain.size(); ++i) {
        sk_X509_push(untrusted.get(), chain[i].get());
    }
    if (X509_STORE_CTX_init(context.get(), store.get(), chain.front().get(), untrusted.get()) != 1) {
        return std::nullopt;
    }
    // The purpose the login's TLS client checks a server's chain for.
    X509_STORE_CTX_set_default(context.get(), "ssl_server");
    // The vector and the callback are attached after X509_STORE_CTX_init, which sets the context
    // up afresh, and before X509_verify_cert, which uses both. One code may arrive several times,
    // once for each certificate it concerns.
    std::vector<int> codes;
    X509_STORE_CTX_set_app_data(context.get(), &codes);
    X509_STORE_CTX_set_verify_cb(context.get(), collectEveryError);
    X509_verify_cert(context.get());
    QList<QSslError> errors;
    for (const int code : codes) {
        errors.append(QSslError(sslErrorFor(code)));
    }
    return errors;
}

// The outcome is left at the verdict's default, Refused. The digest is taken over the leaf's bytes
// as given, so it can be reported even for a leaf that does not parse.
CertificateVerdict refusedChain(const QString& host, const QByteArray& leafDer, const QString& reason) {
    CertificateVerdict verdict;
    verdict.host = host;
    verdict.sha256 = QCryptographicHash::hash(leafDer, QCryptographicHash::Sha256);
    verdict.reason = reason;
    return verdict;
}

}  // namespace

PeerCertificate describePeer(const QSslCertificate& leaf, const QList<QSslError>& errors) {
    PeerCertificate peer;
    peer.der = leaf.toDer();
    const auto alternativeNames = leaf.subjectAlternativeNames();
    peer.names.dnsNames = alternativeNames.values(QSsl::DnsEntry);
    peer.names.ipAddresses = alternativeNames.values(QSsl::IpAddressEntry);
    peer.names.commonNames = leaf.subjectInfo(QSslCertificate::CommonName);
    peer.leafIsAuthority = isAuthority(leaf);
    for (const QSslError& error : errors) {
        if (error.error() == QSslError::HostNameMismatch) {
            continue;
        }
        const QString text = error.errorString();
        // Repeated texts are kept once, in order of first appearance: an expired leaf under an
        // expired intermediate gives the same error twice but one line in the reason.
        if (!peer.validationErrors.contains(text)) {
            peer.validationErrors.append(text);
        }
    }
    return peer;
}

CertificateVerdict judgePresentedChain(const TrustPolicy& trust, CertificateCheck check, const QString& host,
                                       const QList<QByteArray>& derChain) {
    if (derChain.isEmpty()) {
        return refusedChain(host, {}, QStringLiteral("no certificate was given"));
    }
    std::vector<X509Pointer> chain;
    for (qsizetype i = 0; i < derChain.size(); ++i) {
        const QByteArray& der = derChain[i];
        const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
        // d2i_X509 moves `bytes` past what it has read, so the pointer must end exactly at the end
        // of the buffer. Empty input is refused without calling it.
        X509Pointer parsed(der.isEmpty() ? nullptr : d2i_X509(nullptr, &bytes, der.size()));
        // Trailing bytes after one certificate are not a certificate either.
        if (!parsed || bytes != reinterpret_cast<const unsigned char*>(der.constData()) + der.size()) {
            return refusedChain(host, derChain.front(),
                                QStringLiteral("certificate %1 of the chain cannot be read").arg(i + 1));
        }
        chain.push_back(std::move(parsed));
    }
    // Each neighbouring pair is checked, issuer as the first argument. With three certificates, i
    // = 0 asks whether the second issued the first and i = 1 whether the third issued the second;
    // a lone leaf skips the loop. The messages count from 1, hence i + 2 and i + 1.
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        if (X509_check_issued(chain[i + 1].get(), chain[i].get()) != X509_V_OK) {
            return refusedChain(
                host, derChain.front(),
                QStringLiteral("the chain is not in order: certificate %1 did not issue certificate %2")
                    .arg(i + 2)
                    .arg(i + 1));
        }
    }
    const std::optional<QList<QSslError>> errors = verifyChain(trust, chain);
    // Without this refusal, a check that never ran could pass for one that found nothing wrong.
    if (!errors) {
        return refusedChain(host, derChain.front(),
                            QStringLiteral("the chain could not be checked against the trusted roots"));
    }
    const QSslCertificate leaf(derChain.front(), QSsl::Der);
    return trust.judgeCertificate(check, host, describePeer(leaf, *errors));
}

}  // namespace orvanta::app
