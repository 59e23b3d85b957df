#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <QByteArray>
#include <QString>
#include <memory>
#include <string>
#include <vector>

namespace orvanta::testing {

// A key and its certificate, made with OpenSSL when a test, a benchmark or the
// demo centre runs. certificate_files.h writes and reads them as PEM files.
struct Credential {
    std::shared_ptr<EVP_PKEY> key;
    std::shared_ptr<X509> certificate;

    QByteArray der() const;
    QByteArray pem() const;
    // Hex SHA-256 of the DER encoding, as a deployment would pin it.
    QString sha256Hex() const;
};

struct CertificateRequest {
    std::string commonName;
    // The subject's organisation; none when empty.
    std::string organization;
    std::vector<std::string> dnsNames;
    std::vector<std::string> ipAddresses;
    bool isAuthority = false;
    // Validity relative to now, in seconds.
    long notBefore = -3600;
    long notAfter = 24 * 3600;
    // The key: an elliptic curve by name ("P-256", "P-192", "P-384") or
    // "RSA:<bits>".
    std::string key = "P-256";
    // Signed with this digest ("SHA256", "SHA1").
    std::string digest = "SHA256";
    // A version 1 certificate: no extensions at all.
    bool version1 = false;
    // Key usage in OpenSSL's configuration form, in place of the usual one
    // ("critical,keyCertSign,cRLSign" for an authority,
    // "critical,digitalSignature" for a server).
    std::string keyUsage;
    // Name constraints in that form ("critical,excluded;DNS:bar.example.com").
    std::string nameConstraints;
    // An authority's path length; none when negative.
    int pathLength = -1;
    // A subject alternative names extension that lists no name (malformed).
    bool emptyAlternativeNames = false;
    // The server's extended key usage; empty for none at all.
    std::string extendedKeyUsage = "serverAuth";
};

// A key and a certificate for it with a random serial, signed by `issuer`,
// or self-signed when there is none. Throws std::runtime_error with
// OpenSSL's reason when that fails.
Credential makeCredential(const CertificateRequest& request, const Credential* issuer = nullptr);

}  // namespace orvanta::testing
