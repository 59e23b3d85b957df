#include "self_signed_certificate.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace orvanta::demo {
namespace {

template <auto Free>
struct Deleter {
    template <typename T>
    void operator()(T* handle) const {
        Free(handle);
    }
};
using X509Ptr = std::unique_ptr<X509, Deleter<X509_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using ExtensionPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;
using FilePtr = std::unique_ptr<FILE, Deleter<::fclose>>;

[[noreturn]] void fail(const std::string& what) {
    std::string reason = what;
    if (const unsigned long code = ERR_get_error()) {
        std::array<char, 256> text{};
        ERR_error_string_n(code, text.data(), text.size());
        reason += ": ";
        reason += text.data();
    }
    throw std::runtime_error(reason);
}

FilePtr openFile(const std::filesystem::path& path, const char* mode) {
    FilePtr file(std::fopen(path.c_str(), mode));
    if (!file) {
        throw std::runtime_error("cannot open " + path.string());
    }
    return file;
}

X509Ptr readCertificate(const std::filesystem::path& path) {
    FilePtr file = openFile(path, "r");
    return X509Ptr(PEM_read_X509(file.get(), nullptr, nullptr, nullptr));
}

KeyPtr readKey(const std::filesystem::path& path) {
    FilePtr file = openFile(path, "r");
    return KeyPtr(PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr));
}

void addExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    ExtensionPtr extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    if (!extension || X509_add_ext(certificate, extension.get(), -1) != 1) {
        fail("cannot add certificate extension");
    }
}

void makeCertificate(const std::filesystem::path& certificatePath, const std::filesystem::path& keyPath,
                     const std::string& hostName) {
    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key) {
        fail("cannot make a key");
    }
    X509Ptr certificate(X509_new());
    if (!certificate) {
        fail("cannot make a certificate");
    }
    std::array<unsigned char, 16> serial{};
    if (RAND_bytes(serial.data(), serial.size()) != 1) {
        fail("cannot draw a serial number");
    }
    serial[0] &= 0x7f;  // a positive serial
    std::unique_ptr<BIGNUM, Deleter<BN_free>> serialNumber(BN_bin2bn(serial.data(), serial.size(), nullptr));
    X509_set_version(certificate.get(), X509_VERSION_3);
    BN_to_ASN1_INTEGER(serialNumber.get(), X509_get_serialNumber(certificate.get()));
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60L * 60);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 365L * 24 * 60 * 60);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("Demo Centre"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(hostName.c_str()), -1, -1, 0);
    X509_set_issuer_name(certificate.get(), name);
    const std::string alternativeNames = "DNS:" + hostName + ",IP:127.0.0.1";
    addExtension(certificate.get(), NID_subject_alt_name, alternativeNames.c_str());
    addExtension(certificate.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(certificate.get(), NID_key_usage, "critical,digitalSignature");
    addExtension(certificate.get(), NID_ext_key_usage, "serverAuth");
    if (X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0) {
        fail("cannot sign the certificate");
    }

    // The key first, created private, so that a certificate never exists
    // without its key.
    {
        const mode_t previous = umask(077);
        FilePtr keyFile = openFile(keyPath, "w");
        umask(previous);
        if (PEM_write_PrivateKey(keyFile.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
            fail("cannot write " + keyPath.string());
        }
    }
    FilePtr certificateFile = openFile(certificatePath, "w");
    if (PEM_write_X509(certificateFile.get(), certificate.get()) != 1) {
        fail("cannot write " + certificatePath.string());
    }
}

std::string derSha256Hex(X509* certificate) {
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate, &der);
    if (length <= 0) {
        fail("cannot encode the certificate");
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int digestLength = 0;
    const bool digested = EVP_Digest(der, length, digest.data(), &digestLength, EVP_sha256(), nullptr) == 1;
    OPENSSL_free(der);
    if (!digested) {
        fail("cannot digest the certificate");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < digestLength; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0xf];
    }
    return hex;
}

bool usable(const std::filesystem::path& certificatePath, const std::filesystem::path& keyPath,
            const std::string& hostName) {
    if (!std::filesystem::exists(certificatePath) || !std::filesystem::exists(keyPath)) {
        return false;
    }
    const X509Ptr certificate = readCertificate(certificatePath);
    const KeyPtr key = readKey(keyPath);
    return certificate && key && X509_check_private_key(certificate.get(), key.get()) == 1 &&
           X509_check_host(certificate.get(), hostName.data(), hostName.size(), 0, nullptr) == 1 &&
           X509_cmp_current_time(X509_get0_notAfter(certificate.get())) > 0;
}

}  // namespace

CertificateFiles ensureSelfSignedCertificate(const std::filesystem::path& stateFolder,
                                             const std::string& hostName) {
    CertificateFiles files{stateFolder / "cert.pem", stateFolder / "key.pem", {}};
    if (!usable(files.certificate, files.privateKey, hostName)) {
        makeCertificate(files.certificate, files.privateKey, hostName);
    }
    const X509Ptr certificate = readCertificate(files.certificate);
    if (!certificate) {
        fail("cannot read " + files.certificate.string());
    }
    files.sha256Hex = derSha256Hex(certificate.get());
    return files;
}

}  // namespace orvanta::demo
