/*
 * Checks which exchange errors count as certificate errors. A Tls error does whatever its text
 * says, even with none. An error of another kind does when its text contains
 * CERTIFICATE_VERIFY_FAILED or HandshakeException in exactly that spelling, which catches a TLS
 * failure wrapped in some other error.
 */
#include <gtest/gtest.h>

#include "exchange/cert_error.h"

namespace orvanta::app {
namespace {

using Kind = ExchangeError::Kind;

struct CertCase {
    // Becomes part of the test's name, so it has to be unique within the table and consist of
    // letters, digits or underscores.
    const char* name;
    Kind kind;
    const char* text;
    bool expected;
};

class IsCertErrorTable : public ::testing::TestWithParam<CertCase> {};

TEST_P(IsCertErrorTable, Classifies) {
    const CertCase& c = GetParam();
    EXPECT_EQ(isCertError(ExchangeError(c.kind, c.text)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IsCertErrorTable,
    ::testing::Values(CertCase{"AnyTlsError", Kind::Tls, "SSL handshake failed", true},
                      CertCase{"TlsErrorWithoutText", Kind::Tls, "", true},
                      CertCase{"WrappedVerifyFailure", Kind::Connection,
                               "wrapped: CERTIFICATE_VERIFY_FAILED: self signed", true},
                      CertCase{"WrappedHandshake", Kind::Other, "HandshakeException: alert", true},
                      CertCase{"MarkerIsCaseSensitive", Kind::Protocol, "certificate_verify_failed", false},
                      CertCase{"HandshakeMarkerIsCaseSensitive", Kind::Protocol, "handshakeexception", false},
                      CertCase{"RefusedConnection", Kind::Connection, "Connection refused", false},
                      CertCase{"TimeOut", Kind::Timeout, "no response head within 30 s", false},
                      CertCase{"BadBody", Kind::Decoding, "not UTF-8", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvanta::app
