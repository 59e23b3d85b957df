/*
 * Decides whether a failed first attempt earns the fallback retry, and whether a certificate that
 * failed validation passes by host and pin. Both answers rest on copies taken from the settings at
 * construction and change nothing, so calls need no order.
 */
#include "exchange/trust_policy.h"

#include <QCryptographicHash>
#include <algorithm>
#include <string_view>
#include <utility>

namespace orvanta::app {

TrustPolicy::TrustPolicy(const LoginSettings& settings) : TrustPolicy(settings, QByteArray()) {}

TrustPolicy::TrustPolicy(const LoginSettings& settings, QByteArray rootsPem)
    : fallbackHosts_(settings.fallbackHosts),
      pinnedSha256_(settings.pinnedSha256),
      rootsPem_(std::move(rootsPem)) {}

bool TrustPolicy::mayRetryWithFallback(const ExchangeError& error) const {
    // The markers are exact and case-sensitive: they catch a TLS failure that
    // reaches us wrapped inside another error of the HTTP client.
    const std::string_view description = error.what();
    return error.kind() == ExchangeError::Kind::Tls ||
           description.find("CERTIFICATE_VERIFY_FAILED") != std::string_view::npos ||
           description.find("HandshakeException") != std::string_view::npos;
}

bool TrustPolicy::acceptsFailedCertificate(const QString& host, const QByteArray& derCertificate) const {
    // Empty bytes have a SHA-256 too, so they are refused before any pin is compared.
    if (host.isEmpty() || derCertificate.isEmpty()) {
        return false;
    }
    // Only the host is lowered, so the entries of fallbackHosts_ must already be lower-case to
    // match.
    const QString name = host.toLower();
    if (std::find(fallbackHosts_.cbegin(), fallbackHosts_.cend(), name) == fallbackHosts_.cend()) {
        return false;
    }
    // This is the raw 32-byte digest; a pin held as hex text would never equal it.
    const QByteArray fingerprint = QCryptographicHash::hash(derCertificate, QCryptographicHash::Sha256);
    return std::find(pinnedSha256_.cbegin(), pinnedSha256_.cend(), fingerprint) != pinnedSha256_.cend();
}

}  // namespace orvanta::app
