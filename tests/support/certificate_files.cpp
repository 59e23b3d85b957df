/*
 * Moves a key and its certificate between memory and two PEM files, using stdio streams that
 * OpenSSL reads and writes. Writing finishes and closes the key file before it opens the
 * certificate's, and reports failure by throwing. Reading hands back a credential only when both
 * files parse and belong together. Both directions empty OpenSSL's error queue after a failure, so
 * a later caller does not find stale errors there.
 */
#include "certificate_files.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

namespace orvanta::testing {

namespace {

// The result of fclose is dropped here, so the writers flush first to learn of a failed write.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

FilePtr openFile(const std::filesystem::path& path, const char* mode) {
    FilePtr file(std::fopen(path.c_str(), mode));
    if (!file) {
        throw std::runtime_error("cannot open " + path.string());
    }
    return file;
}

void checkWritten(bool ok, const std::filesystem::path& path) {
    if (!ok) {
        ERR_clear_error();
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace

void writePemFiles(const Credential& credential, const std::filesystem::path& certificateFile,
                   const std::filesystem::path& keyFile) {
    {
        // Made private, and made private again if it was there already.
        const int fd = ::open(keyFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // Once fdopen succeeds the stream owns the descriptor; when it fails the descriptor is
        // still open and is closed below.
        FilePtr file(fd >= 0 ? ::fdopen(fd, "w") : nullptr);
        if (!file) {
            if (fd >= 0) {
                ::close(fd);
            }
            throw std::runtime_error("cannot open " + keyFile.string());
        }
        // The mode given to open applies only to a file it creates, so fchmod covers an existing
        // one, before any key bytes are written.
        checkWritten(::fchmod(fd, 0600) == 0 &&
                         PEM_write_PrivateKey(file.get(), credential.key.get(), nullptr, nullptr, 0, nullptr,
                                              nullptr) == 1 &&
                         std::fflush(file.get()) == 0,
                     keyFile);
    }
    FilePtr file = openFile(certificateFile, "w");
    checkWritten(
        PEM_write_X509(file.get(), credential.certificate.get()) == 1 && std::fflush(file.get()) == 0,
        certificateFile);
}

std::optional<Credential> readPemFiles(const std::filesystem::path& certificateFile,
                                       const std::filesystem::path& keyFile) {
    std::error_code ignored;
    if (!std::filesystem::exists(certificateFile, ignored) || !std::filesystem::exists(keyFile, ignored)) {
        return std::nullopt;
    }
    Credential read;
    // The temporary stream lives until the end of the statement, so the file is closed right after
    // it is read.
    read.certificate.reset(PEM_read_X509(openFile(certificateFile, "r").get(), nullptr, nullptr, nullptr),
                           X509_free);
    read.key.reset(PEM_read_PrivateKey(openFile(keyFile, "r").get(), nullptr, nullptr, nullptr),
                   EVP_PKEY_free);
    const bool belongTogether =
        read.certificate && read.key && X509_check_private_key(read.certificate.get(), read.key.get()) == 1;
    ERR_clear_error();
    if (!belongTogether) {
        return std::nullopt;
    }
    return read;
}

}  // namespace orvanta::testing
