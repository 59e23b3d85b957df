// A made key and certificate as PEM files, for servers that load their
// identity from files and for the demo centre, which keeps its identity
// across runs.
#pragma once

#include <filesystem>
#include <optional>

#include "test_certificates.h"

namespace orvanta::testing {

// Writes the key and then the certificate, the key readable by its owner
// only, so that a certificate file never exists without its key. Throws
// std::runtime_error when a file cannot be written.
void writePemFiles(const Credential& credential, const std::filesystem::path& certificateFile,
                   const std::filesystem::path& keyFile);

// The certificate and key in these PEM files when both can be read and the
// key is the certificate's; nothing otherwise.
std::optional<Credential> readPemFiles(const std::filesystem::path& certificateFile,
                                       const std::filesystem::path& keyFile);

}  // namespace orvanta::testing
