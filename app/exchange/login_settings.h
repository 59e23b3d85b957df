#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <functional>
#include <vector>

namespace orvanta::app {

// Where the centre's service lives and which certificates the fallback may
// accept. Read once at start-up by the application's entry routine, which
// builds the trust policy from them; fixed for the life of the process.
struct LoginSettings {
    // Host name, optionally with ":port".
    QString serviceHost;
    // The apex domain, its www host and the service host; names only, no port.
    std::array<QString, 3> fallbackHosts;
    // SHA-256 digests (32 raw bytes each) of pinned DER certificates.
    std::vector<QByteArray> pinnedSha256;

    // https://<serviceHost>/center/api/center_login_api.php
    QString loginEndpoint() const;
    // https://<serviceHost>/center/dashboard.php
    QString defaultDashboardUrl() const;
};

// Reads the settings from the given environment lookup on top of the
// compiled-in defaults. A malformed value is reported through `report` and
// the default stays: a bad value never widens what is trusted.
LoginSettings loadLoginSettings(const std::function<QString(const char* name)>& environment,
                                const std::function<void(const QString& problem)>& report);

}  // namespace orvanta::app
