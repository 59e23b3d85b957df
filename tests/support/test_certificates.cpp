/*
 * Makes keys and X.509 certificates with OpenSSL from a request and gives a certificate out as
 * DER, PEM or a SHA-256 fingerprint. makeCredential() generates the key, and signedCertificate()
 * then fills in the certificate and signs it last, with the issuer's key or, without an issuer,
 * its own. Results handed to check() become exceptions when they show a failure. Key and
 * certificate live in shared pointers that free them through OpenSSL.
 */
#include "test_certificates.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <QCryptographicHash>
#include <array>
#include <stdexcept>

namespace orvanta::testing {

namespace {

// Adds the oldest queued OpenSSL error to the message, if there is one, and empties the rest of
// the queue so that a later failure does not report a stale error.
void check(bool ok, const char* what) {
    if (!ok) {
        std::string reason = std::string("OpenSSL failed: ") + what;
        if (const unsigned long code = ERR_get_error()) {
            std::array<char, 256> text{};
            ERR_error_string_n(code, text.data(), text.size());
            reason += std::string(": ") + text.data();
        }
        ERR_clear_error();
        throw std::runtime_error(reason);
    }
}

// The value is in OpenSSL's configuration syntax, such as "critical,CA:FALSE". The context
// supplies both certificates, since "hash" and "keyid:always" are worked out from them.
void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    check(extension != nullptr, "extension");
    // Position -1 appends. The certificate takes a copy, so the extension made here is still freed
    // below.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// Length -1 makes OpenSSL measure the string up to its terminating null; the last two arguments
// append the entry as a component of its own.
void addNameEntry(X509_NAME* name, const char* field, const std::string& value) {
    check(X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0) == 1,
          field);
}

// For a self-signed certificate issuerCertificate is the certificate itself and hasIssuer is
// false. The public key must be set already, as the subject key identifier is a hash of it.
void addExtensions(X509* certificate, X509* issuerCertificate, const CertificateRequest& request,
                   bool hasIssuer) {
    if (request.isAuthority) {
        // A negative pathLength means no limit; 0 gives "critical,CA:TRUE,pathlen:0", an authority
        // that may issue no further intermediate.
        addExtension(certificate, issuerCertificate, NID_basic_constraints,
                     request.pathLength >= 0
                         ? "critical,CA:TRUE,pathlen:" + std::to_string(request.pathLength)
                         : std::string("critical,CA:TRUE"));
        addExtension(certificate, issuerCertificate, NID_key_usage,
                     request.keyUsage.empty() ? "critical,keyCertSign,cRLSign" : request.keyUsage);
    } else {
        addExtension(certificate, issuerCertificate, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(certificate, issuerCertificate, NID_key_usage,
                     request.keyUsage.empty() ? "critical,digitalSignature" : request.keyUsage);
        if (!request.extendedKeyUsage.empty()) {
            addExtension(certificate, issuerCertificate, NID_ext_key_usage, request.extendedKeyUsage);
        }
    }
    addExtension(certificate, issuerCertificate, NID_subject_key_identifier, "hash");
    if (hasIssuer) {
        addExtension(certificate, issuerCertificate, NID_authority_key_identifier, "keyid:always");
    }
    if (!request.nameConstraints.empty()) {
        addExtension(certificate, issuerCertificate, NID_name_constraints, request.nameConstraints);
    }
    std::string altNames;
    // Names are joined with commas: a.test and b.test give "DNS:a.test,DNS:b.test", and IP
    // addresses follow in the same list.
    for (const std::string& dns : request.dnsNames) {
        altNames += (altNames.empty() ? "" : ",") + std::string("DNS:") + dns;
    }
    for (const std::string& ip : request.ipAddresses) {
        altNames += (altNames.empty() ? "" : ",") + std::string("IP:") + ip;
    }
    if (!altNames.empty()) {
        addExtension(certificate, issuerCertificate, NID_subject_alt_name, altNames);
    } else if (request.emptyAlternativeNames) {
        // An extension that is present but lists nothing, which differs from having none. It is
        // encoded from an empty structure, which stays ours to free.
        GENERAL_NAMES* none = GENERAL_NAMES_new();
        check(X509_add1_ext_i2d(certificate, NID_subject_alt_name, none, 0, X509V3_ADD_DEFAULT) == 1,
              "empty subjectAltName");
        GENERAL_NAMES_free(none);
    }
}

// A random positive serial, so that no two certificates from one issuer,
// even made in different runs, share one.
void setRandomSerial(X509* certificate) {
    std::array<unsigned char, 16> serial{};
    check(RAND_bytes(serial.data(), serial.size()) == 1, "RAND_bytes");
    // Leaves 127 random bits, so the DER integer fits in 16 bytes without a leading zero byte.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial.data(), serial.size(), nullptr);
    // Writes into the certificate's own serial. The result is kept until the number is freed, so
    // that a throw from check() does not leak it.
    const bool set = number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate)) != nullptr;
    BN_free(number);
    check(set, "serial number");
}

// "RSA:2048" gives a 2048-bit RSA key; a kind without that prefix is taken as a curve's name, such
// as "P-256". A size that is no number makes std::stoul throw.
std::shared_ptr<EVP_PKEY> makeKey(const std::string& kind) {
    EVP_PKEY* key = nullptr;
    if (kind.rfind("RSA:", 0) == 0) {
        key = EVP_RSA_gen(static_cast<unsigned int>(std::stoul(kind.substr(4))));
    } else {
        key = EVP_EC_gen(kind.c_str());
    }
    check(key != nullptr, "key generation");
    return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
}

// The order matters: subject and public key come before the issuer name and extensions that may be
// read from them, and the signature comes last because it covers them all.
Credential signedCertificate(const CertificateRequest& request, std::shared_ptr<EVP_PKEY> key,
                             const Credential* issuer) {
    Credential made;
    made.key = std::move(key);
    made.certificate.reset(X509_new(), X509_free);
    check(made.certificate != nullptr, "X509_new");
    X509* certificate = made.certificate.get();
    X509_set_version(certificate, request.version1 ? X509_VERSION_1 : X509_VERSION_3);
    setRandomSerial(certificate);
    // Both dates are offsets in seconds from now, and negative ones lie in the past.
    X509_gmtime_adj(X509_getm_notBefore(certificate), request.notBefore);
    X509_gmtime_adj(X509_getm_notAfter(certificate), request.notAfter);
    X509_set_pubkey(certificate, made.key.get());
    X509_NAME* name = X509_get_subject_name(certificate);
    if (!request.organization.empty()) {
        addNameEntry(name, "O", request.organization);
    }
    addNameEntry(name, "CN", request.commonName);
    // Without an issuer the certificate stands in as its own, so the subject filled in above is
    // copied as issuer name.
    X509* issuerCertificate = issuer ? issuer->certificate.get() : certificate;
    X509_set_issuer_name(certificate, X509_get_subject_name(issuerCertificate));
    // Extensions belong to version 3, so a version 1 request's names, usages and constraints are
    // left out.
    if (!request.version1) {
        addExtensions(certificate, issuerCertificate, request, issuer != nullptr);
    }
    EVP_PKEY* signingKey = issuer ? issuer->key.get() : made.key.get();
    // X509_sign returns the signature's size, or 0 on failure.
    check(X509_sign(certificate, signingKey, EVP_get_digestbyname(request.digest.c_str())) > 0, "X509_sign");
    return made;
}

}  // namespace

// Given a null buffer, i2d_X509 allocates one, which is copied and then released with
// OPENSSL_free.
QByteArray Credential::der() const {
    unsigned char* buffer = nullptr;
    const int length = i2d_X509(certificate.get(), &buffer);
    check(length > 0, "i2d_X509");
    QByteArray result(reinterpret_cast<const char*>(buffer), length);
    OPENSSL_free(buffer);
    return result;
}

QByteArray Credential::pem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate.get());
    char* data = nullptr;
    // The data still belongs to the BIO, so it is copied before the BIO is freed.
    const long length = BIO_get_mem_data(bio, &data);
    QByteArray result(data, static_cast<qsizetype>(length));
    BIO_free(bio);
    return result;
}

// Hashes the whole DER encoding, signature included, and gives 64 lower-case hex digits.
QString Credential::sha256Hex() const {
    return QString::fromLatin1(QCryptographicHash::hash(der(), QCryptographicHash::Sha256).toHex());
}

// A null issuer makes a self-signed certificate. The issuer is only read during the call, so it
// need not outlive it.
Credential makeCredential(const CertificateRequest& request, const Credential* issuer) {
    return signedCertificate(request, makeKey(request.key), issuer);
}

}  // namespace orvanta::testing
