/*
 * Classifies a failure as a certificate problem by its kind or, failing that, by two
 * case-sensitive markers in its text.
 */
#include "exchange/cert_error.h"

#include <string_view>

namespace orvanta::app {

bool isCertError(const ExchangeError& error) {
    const std::string_view description = error.what();
    return error.kind() == ExchangeError::Kind::Tls ||
           description.find("CERTIFICATE_VERIFY_FAILED") != std::string_view::npos ||
           description.find("HandshakeException") != std::string_view::npos;
}

}  // namespace orvanta::app
