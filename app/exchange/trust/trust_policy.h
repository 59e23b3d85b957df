#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "exchange/api_result.h"
#include "exchange/trust/login_settings.h"

namespace orvanta::app {

// Which client asks about a server certificate.
enum class CertificateCheck {
    // The first attempt: the TLS library's validation, then the names.
    Validating,
    // The one retry: a certificate that fails those may still pass the pin
    // rule.
    Fallback,
};

// What the validation of a certificate chain found (chain_validation.h):
// the one routine the login's connections and the dashboard's pages share.
struct ChainFindings {
    // The first certificate of the chain as the server sent it, whose
    // fingerprint is pinned and reported.
    QByteArray leafDer;
    // Why the chain does not validate for the host, each for a person to
    // read; none when it validates.
    QStringList problems;

    bool validated() const { return problems.isEmpty(); }
};

class AuthorityStore;

// How the certificate of one connection was judged.
struct CertificateVerdict {
    enum class Outcome { Validated, Pinned, Refused };
    Outcome outcome = Outcome::Refused;
    // The host the connection was made to.
    QString host;
    // SHA-256 of the certificate's DER bytes.
    QByteArray sha256;
    // What let it pass, or why it was refused, for a person to read.
    QString reason;

    bool accepted() const { return outcome != Outcome::Refused; }
};

// A certificate's SHA-256 fingerprint as people compare it: upper-case hex
// pairs joined by colons.
QString fingerprintText(const QByteArray& sha256);

// One hop of an exchange as it went: where it went and, once the handshake
// got that far, how the server's certificate was judged.
struct HopRecord {
    QUrl url;
    std::optional<CertificateVerdict> certificate;
};

// Everything that decides which servers the client trusts: the three fallback
// hosts, the pinned certificates and the authorities every chain is
// validated against. Built once at start from the settings (authority_store.h
// makes the application's) and handed to every component that opens a
// connection (the login exchange, the dashboard's browser and the check), so
// the same rule holds everywhere. The rules here are pure; the validation
// itself is chain_validation.h's.
class TrustPolicy {
public:
    // The settings' fallback hosts and pins, and the authorities a chain is
    // validated against (none: every chain is refused).
    explicit TrustPolicy(const LoginSettings& settings, std::shared_ptr<AuthorityStore> authorities = {});

    // May this failure of the validating attempt be retried, once, with the
    // fallback client? Any TLS-layer failure, or a failure whose transport
    // report shows a certificate or handshake problem wrapped inside another
    // error; the description, which may quote the server, is not read.
    bool mayRetryWithFallback(const ExchangeError& error) const;

    // Is a certificate that failed validation acceptable anyway for this
    // host? Only when the host is exactly one of the fallback hosts (no port;
    // names compare case-insensitively) and the SHA-256 of the DER bytes the
    // peer sent is pinned.
    bool acceptsFailedCertificate(const QString& host, const QByteArray& derCertificate) const;

    // The one rule for every certificate of every hop and page: the chain
    // validated for the host; or else, for the fallback client only, the
    // leaf accepted by the pin rule.
    CertificateVerdict judgeCertificate(CertificateCheck check, const QString& host,
                                        const ChainFindings& findings) const;

    // Where the authorities come from; null for a policy that has none.
    const std::shared_ptr<AuthorityStore>& authorities() const { return authorities_; }

private:
    bool isFallbackHost(const QString& host) const;
    bool pinsFingerprint(const QString& host, const QByteArray& sha256) const;

    std::array<QString, 3> fallbackHosts_;
    std::vector<QByteArray> pinnedSha256_;
    std::shared_ptr<AuthorityStore> authorities_;
};

}  // namespace orvanta::app
