/*
 * Supplies the demo server's certificate and key: it reads the pair kept in the state folder and
 * writes a new pair when none can be read or the kept one no longer serves. The fingerprint comes
 * from whichever pair is used in the end.
 */
#include "self_signed_certificate.h"

#include <openssl/x509v3.h>

#include <optional>

#include "certificate_files.h"
#include "test_certificates.h"

namespace orvanta::demo {
namespace {

using testing::Credential;

// A kept certificate serves while it names the host and has not expired.
bool stillServes(const Credential& credential, const std::string& hostName) {
    X509* certificate = credential.certificate.get();
    // X509_check_host can also return a negative error, so only 1 counts as a match.
    // X509_cmp_current_time returns 0 on error, which counts as expired.
    return X509_check_host(certificate, hostName.data(), hostName.size(), 0, nullptr) == 1 &&
           X509_cmp_current_time(X509_get0_notAfter(certificate)) > 0;
}

Credential makeSelfSigned(const std::string& hostName) {
    testing::CertificateRequest request;
    request.organization = "Demo Centre";
    request.commonName = hostName;
    request.dnsNames = {hostName};
    request.ipAddresses = {"127.0.0.1"};
    // The start lies 3600 seconds back, so a client whose clock runs a little behind still accepts
    // a new certificate.
    request.notBefore = -60L * 60;
    request.notAfter = 365L * 24 * 60 * 60;
    return testing::makeCredential(request);
}

}  // namespace

CertificateFiles ensureSelfSignedCertificate(const std::filesystem::path& stateFolder,
                                             const std::string& hostName) {
    CertificateFiles files{stateFolder / "cert.pem", stateFolder / "key.pem", {}};
    std::optional<Credential> credential = testing::readPemFiles(files.certificate, files.privateKey);
    // A start with another host name also lands here, and the fingerprint then changes.
    if (!credential || !stillServes(*credential, hostName)) {
        credential = makeSelfSigned(hostName);
        testing::writePemFiles(*credential, files.certificate, files.privateKey);
    }
    files.sha256Hex = credential->sha256Hex().toStdString();
    return files;
}

}  // namespace orvanta::demo
