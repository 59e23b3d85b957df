#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <array>
#include <optional>
#include <vector>

#include "exchange/api_result.h"
#include "exchange/trust/certificate_names.h"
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

// A server certificate as the TLS layer saw it on one connection.
struct PeerCertificate {
    // The leaf certificate's DER bytes as the server sent them.
    QByteArray der;
    CertificateNames names;
    // The TLS library's objections (chain, dates); empty when it validated
    // the certificate. The names are the policy's to check.
    QStringList validationErrors;
    // The certificate says it is a certificate authority's (basic
    // constraints CA:TRUE): no server's certificate validates as one.
    bool leafIsAuthority = false;
};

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
// hosts, the pinned certificates and the roots the validating client trusts.
// Built once at start from the settings and handed to every component that
// opens a connection (the login exchange and the dashboard's browser), so the
// same rule holds everywhere. Pure: the transport turns it into its TLS
// configuration.
class TrustPolicy {
public:
    // The settings' fallback hosts, pins and trusted roots.
    explicit TrustPolicy(const LoginSettings& settings);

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

    // The one rule for every connection of every hop: validated by the
    // library and naming the host; or else, for the fallback client only,
    // accepted by the pin rule.
    CertificateVerdict judgeCertificate(CertificateCheck check, const QString& host,
                                        const PeerCertificate& peer) const;

    // The authorities the validating client trusts, as PEM; empty means the
    // system's roots.
    const QByteArray& rootsPem() const { return rootsPem_; }

private:
    bool isFallbackHost(const QString& host) const;
    bool pinsFingerprint(const QString& host, const QByteArray& sha256) const;

    std::array<QString, 3> fallbackHosts_;
    std::vector<QByteArray> pinnedSha256_;
    QByteArray rootsPem_;
};

}  // namespace orvanta::app
