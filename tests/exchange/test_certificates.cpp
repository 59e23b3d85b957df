#include "test_certificates.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <QCryptographicHash>
#include <stdexcept>

namespace orvanta::app::testing {

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("OpenSSL failed: ") + what);
    }
}

void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    check(extension != nullptr, "extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

}  // namespace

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
    const long length = BIO_get_mem_data(bio, &data);
    QByteArray result(data, static_cast<qsizetype>(length));
    BIO_free(bio);
    return result;
}

QString Credential::sha256Hex() const {
    return QString::fromLatin1(QCryptographicHash::hash(der(), QCryptographicHash::Sha256).toHex());
}

Credential makeCredential(const CertificateRequest& request, const Credential* issuer) {
    Credential made;
    made.key.reset(EVP_EC_gen("P-256"), EVP_PKEY_free);
    check(made.key != nullptr, "EVP_EC_gen");
    made.certificate.reset(X509_new(), X509_free);
    X509* certificate = made.certificate.get();
    X509_set_version(certificate, 2);
    static long serial = 1;
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial++);
    X509_gmtime_adj(X509_getm_notBefore(certificate), request.notBefore);
    X509_gmtime_adj(X509_getm_notAfter(certificate), request.notAfter);
    X509_set_pubkey(certificate, made.key.get());
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(request.commonName.c_str()), -1, -1, 0);
    X509* issuerCertificate = issuer ? issuer->certificate.get() : certificate;
    X509_set_issuer_name(certificate, X509_get_subject_name(issuerCertificate));

    if (request.isAuthority) {
        addExtension(certificate, issuerCertificate, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(certificate, issuerCertificate, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(certificate, issuerCertificate, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(certificate, issuerCertificate, NID_ext_key_usage, "serverAuth");
    }
    addExtension(certificate, issuerCertificate, NID_subject_key_identifier, "hash");
    if (issuer) {
        addExtension(certificate, issuerCertificate, NID_authority_key_identifier, "keyid:always");
    }
    std::string altNames;
    for (const std::string& dns : request.dnsNames) {
        altNames += (altNames.empty() ? "" : ",") + std::string("DNS:") + dns;
    }
    for (const std::string& ip : request.ipAddresses) {
        altNames += (altNames.empty() ? "" : ",") + std::string("IP:") + ip;
    }
    if (!altNames.empty()) {
        addExtension(certificate, issuerCertificate, NID_subject_alt_name, altNames);
    }
    EVP_PKEY* signingKey = issuer ? issuer->key.get() : made.key.get();
    check(X509_sign(certificate, signingKey, EVP_sha256()) > 0, "X509_sign");
    return made;
}

}  // namespace orvanta::app::testing
