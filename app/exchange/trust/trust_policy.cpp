#include "exchange/trust/trust_policy.h"

#include <QCryptographicHash>
#include <algorithm>
#include <string_view>
#include <utility>

namespace orvanta::app {

QString fingerprintText(const QByteArray& sha256) {
    return QString::fromLatin1(sha256.toHex(':').toUpper());
}

TrustPolicy::TrustPolicy(const LoginSettings& settings, std::shared_ptr<AuthorityStore> authorities)
    : fallbackHosts_(settings.fallbackHosts),
      pinnedSha256_(settings.pinnedSha256),
      authorities_(std::move(authorities)) {}

bool TrustPolicy::mayRetryWithFallback(const ExchangeError& error) const {
    // The markers are exact and case-sensitive: they catch a TLS failure that
    // reaches us wrapped inside another error of the HTTP client. They are
    // looked for only in what the transport reported itself: a server that
    // passed validation must not earn the password a second time by writing
    // a marker into its status line or a header.
    const std::string_view report = error.transportReport();
    return error.kind() == ExchangeError::Kind::Tls ||
           report.find("CERTIFICATE_VERIFY_FAILED") != std::string_view::npos ||
           report.find("HandshakeException") != std::string_view::npos;
}

CertificateVerdict TrustPolicy::judgeCertificate(CertificateCheck check, const QString& host,
                                                 const ChainFindings& findings) const {
    CertificateVerdict verdict;
    verdict.host = host;
    verdict.sha256 = QCryptographicHash::hash(findings.leafDer, QCryptographicHash::Sha256);

    QStringList problems = findings.problems;
    if (problems.isEmpty()) {
        verdict.outcome = CertificateVerdict::Outcome::Validated;
        verdict.reason = QStringLiteral("validated against the trusted roots");
        return verdict;
    }
    if (check == CertificateCheck::Fallback) {
        if (!findings.leafDer.isEmpty() && pinsFingerprint(host, verdict.sha256)) {
            verdict.outcome = CertificateVerdict::Outcome::Pinned;
            verdict.reason = QStringLiteral("pinned for the fallback host %1").arg(host);
            return verdict;
        }
        problems.append(isFallbackHost(host)
                            ? QStringLiteral("its SHA-256 fingerprint %1 is not pinned")
                                  .arg(fingerprintText(verdict.sha256))
                            : QStringLiteral("%1 is not one of the fallback hosts").arg(host));
    }
    verdict.outcome = CertificateVerdict::Outcome::Refused;
    verdict.reason = problems.join(QStringLiteral("; "));
    return verdict;
}

bool TrustPolicy::isFallbackHost(const QString& host) const {
    return !host.isEmpty() &&
           std::find(fallbackHosts_.cbegin(), fallbackHosts_.cend(), host.toLower()) != fallbackHosts_.cend();
}

bool TrustPolicy::acceptsFailedCertificate(const QString& host, const QByteArray& derCertificate) const {
    return !derCertificate.isEmpty() &&
           pinsFingerprint(host, QCryptographicHash::hash(derCertificate, QCryptographicHash::Sha256));
}

bool TrustPolicy::pinsFingerprint(const QString& host, const QByteArray& sha256) const {
    return isFallbackHost(host) &&
           std::find(pinnedSha256_.cbegin(), pinnedSha256_.cend(), sha256) != pinnedSha256_.cend();
}

}  // namespace orvanta::app
