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
    // The certificate authorities (a PEM bundle) the validating client
    // trusts in place of the system's store; empty, the system's. No
    // setting of the program fills it: the centre's roots belong in the
    // system's store, and a test brings its own authority here.
    QByteArray trustedRootsPem;

    // https://<serviceHost>/center/api/center_login_api.php
    QString loginEndpoint() const;
    // https://<serviceHost>/center/dashboard.php
    QString defaultDashboardUrl() const;
};

// The settings as texts, in the form of the environment variables
// ORVANTA_SERVICE_HOST, ORVANTA_FALLBACK_HOSTS and ORVANTA_PINNED_SHA256.
struct LoginSettingsTexts {
    QString serviceHost;
    QString fallbackHosts;
    QString pinnedSha256;
};

// The centre's settings built into the program by the configure step (the
// CMake cache variables of the same names), which checked them with the same
// rules as the parsers below. A locked build never reads the environment.
struct BuiltInLoginSettings {
    LoginSettingsTexts texts;
    bool locked = false;
};

// What this program was built with.
BuiltInLoginSettings builtInLoginSettings();

// The parsers shared by the built-in values and the environment; each gives
// an empty result for a malformed text.
// "host" or "host:port", lower-cased.
QString parseServiceHost(const QString& text);
// Exactly three comma-separated host names, lower-cased.
std::vector<QString> parseFallbackHosts(const QString& text);
// One or more comma-separated hex SHA-256 digests, colons allowed; none at
// all when one of them is malformed.
std::vector<QByteArray> parsePinnedSha256(const QString& text);

// The host name of a service host, without its port.
QString serviceHostName(const QString& serviceHost);
// Whether the service host's name (its port aside) is one of the fallback
// hosts: they are the apex domain, its www host and the service host itself,
// so a service host outside them could never be reached through a pin.
bool isAmongFallbackHosts(const QString& serviceHost, const std::array<QString, 3>& fallbackHosts);
// Whether a text given for a host is a URL ("https://centre.example.org/"),
// which gets its own hint.
bool looksLikeUrl(const QString& text);

// Where a setting in force came from.
enum class SettingOrigin { BuiltIn, Environment };

// The settings with where each came from, for the readiness check's report.
struct LoadedLoginSettings {
    LoginSettings settings;
    SettingOrigin serviceHost = SettingOrigin::BuiltIn;
    SettingOrigin fallbackHosts = SettingOrigin::BuiltIn;
    SettingOrigin pinnedSha256 = SettingOrigin::BuiltIn;
};

// Reads the settings: the built-in values and, unless the build is locked,
// the environment over them. A malformed environment value is reported
// through `report` and the built-in value stays: a bad value never widens what
// is trusted. So does one that leaves the service host outside the fallback
// hosts. In a locked build a variable that is set is reported as ignored.
LoginSettings loadLoginSettings(const BuiltInLoginSettings& builtIn,
                                const std::function<QString(const char* name)>& environment,
                                const std::function<void(const QString& problem)>& report);

// The same, telling where each setting came from.
LoadedLoginSettings loadLoginSettingsWithOrigins(const BuiltInLoginSettings& builtIn,
                                                 const std::function<QString(const char* name)>& environment,
                                                 const std::function<void(const QString& problem)>& report);

// The same with this program's built-in values.
LoginSettings loadLoginSettings(const std::function<QString(const char* name)>& environment,
                                const std::function<void(const QString& problem)>& report);

}  // namespace orvanta::app
