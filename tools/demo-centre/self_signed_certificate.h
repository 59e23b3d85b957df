#pragma once

#include <filesystem>
#include <string>

namespace orvanta::demo {

// The centre's TLS identity, kept as cert.pem and key.pem in its state folder.
struct CertificateFiles {
    std::filesystem::path certificate;
    std::filesystem::path privateKey;
    // SHA-256 of the certificate's DER encoding, lower-case hex.
    std::string sha256Hex;
};

// Reuses the certificate in `stateFolder` while it names `hostName` and has
// not expired; otherwise makes a new self-signed one (EC P-256, SAN
// DNS:<hostName> and IP:127.0.0.1, valid for a year) and writes it there,
// the key readable by its owner only. Throws std::runtime_error with
// OpenSSL's reason when that fails.
CertificateFiles ensureSelfSignedCertificate(const std::filesystem::path& stateFolder,
                                             const std::string& hostName);

}  // namespace orvanta::demo
