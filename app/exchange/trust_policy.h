#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <vector>

#include "exchange/api_result.h"
#include "exchange/login_settings.h"

namespace orvanta::app {

// Everything that decides which servers the client trusts: the three fallback
// hosts, the pinned certificates and the roots the validating client trusts.
// Built once at start from the settings and handed to every component that
// opens a connection (the login exchange and the dashboard's browser), so the
// same rule holds everywhere. Pure: the transport turns it into its TLS
// configuration.
class TrustPolicy {
public:
    // The settings' fallback hosts and pins; the validating client trusts the
    // system's roots.
    explicit TrustPolicy(const LoginSettings& settings);
    // The same, but the validating client trusts exactly the certificate
    // authorities of `rootsPem` (a PEM bundle) instead of the system's. Only
    // tests and benchmarks, which bring their own authority, build one.
    TrustPolicy(const LoginSettings& settings, QByteArray rootsPem);

    // May this failure of the validating attempt be retried, once, with the
    // fallback client? Any TLS-layer failure, or a failure whose text shows a
    // certificate or handshake problem wrapped inside another error.
    bool mayRetryWithFallback(const ExchangeError& error) const;

    // Is a certificate that failed validation acceptable anyway for this
    // host? Only when the host is exactly one of the fallback hosts (no port;
    // names compare case-insensitively) and the SHA-256 of the DER bytes the
    // peer sent is pinned.
    bool acceptsFailedCertificate(const QString& host, const QByteArray& derCertificate) const;

    // The authorities the validating client trusts, as PEM; empty means the
    // system's roots.
    const QByteArray& rootsPem() const { return rootsPem_; }

private:
    std::array<QString, 3> fallbackHosts_;
    std::vector<QByteArray> pinnedSha256_;
    QByteArray rootsPem_;
};

}  // namespace orvanta::app
