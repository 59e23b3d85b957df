/*
 * Builds the login settings in two layers: compiled-in defaults first, then three environment
 * variables that may each replace one field. Each variable is trimmed, checked by its own parser
 * and taken whole or not at all. A rejected value is reported and the field stays as it was, while
 * an unset or blank variable is passed over without a report. The endpoint and dashboard addresses
 * are put together from the host on each call, so they follow whatever was loaded.
 */
#include "exchange/login_settings.h"

#include <QRegularExpression>
#include <optional>

namespace orvanta::app {

namespace {

constexpr auto kServiceHostVariable = "ORVANTA_SERVICE_HOST";
constexpr auto kFallbackHostsVariable = "ORVANTA_FALLBACK_HOSTS";
constexpr auto kPinnedVariable = "ORVANTA_PINNED_SHA256";
constexpr qsizetype kSha256Length = 32;

// Our own values under a domain reserved for examples; a deployment sets the
// real ones through the environment.
LoginSettings compiledInDefaults() {
    LoginSettings settings;
    settings.serviceHost = QStringLiteral("centre.orvanta.example");
    settings.fallbackHosts = {QStringLiteral("orvanta.example"), QStringLiteral("www.orvanta.example"),
                              QStringLiteral("centre.orvanta.example")};
    // A placeholder that no certificate hashes to, so nothing is pinned until
    // a deployment names its certificate.
    settings.pinnedSha256 = {QByteArray(kSha256Length, '\0')};
    return settings;
}

bool isHostName(const QString& host) {
    // One label has 1 to 63 characters and neither starts nor ends with a hyphen: "a" and "a-1"
    // match, "-a" and "a-" do not. Capitals do not match, so callers lower-case the name first.
    static const QRegularExpression label(QStringLiteral("^[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?$"));
    if (host.isEmpty() || host.size() > 253) {
        return false;
    }
    // The split keeps empty parts, so "a..b" and a name with a trailing dot yield an empty label
    // and are refused.
    for (const QString& part : host.split(u'.')) {
        if (!label.match(part).hasMatch()) {
            return false;
        }
    }
    return true;
}

// "host" or "host:port", host lower-cased; empty when malformed.
QString parseServiceHost(const QString& value) {
    QString host = value.toLower();
    // The first colon splits host from port. An IPv6 literal such as "[::1]" is refused, because
    // what follows its first colon is not a plain number.
    const qsizetype colon = host.indexOf(u':');
    if (colon >= 0) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
        const QString port = host.mid(colon + 1);
        // Five digits at most keep toInt() from overflowing; the range check then drops 0 and
        // 65536 to 99999.
        if (!digits.match(port).hasMatch() || port.toInt() < 1 || port.toInt() > 65535) {
            return {};
        }
        host.truncate(colon);
        // Writing the port back from its number drops leading zeros: "Host:00443" becomes
        // "host:443".
        return isHostName(host) ? host + u':' + QString::number(port.toInt()) : QString();
    }
    return isHostName(host) ? host : QString();
}

std::optional<std::array<QString, 3>> parseFallbackHosts(const QString& value) {
    const QStringList names = value.split(u',');
    // Empty entries count too, so a trailing comma after three names makes four and the whole
    // value is refused.
    if (names.size() != 3) {
        return std::nullopt;
    }
    std::array<QString, 3> hosts;
    for (qsizetype i = 0; i < 3; ++i) {
        hosts[i] = names[i].trimmed().toLower();
        // A port is refused here, since a colon cannot be part of a label.
        if (!isHostName(hosts[i])) {
            return std::nullopt;
        }
    }
    return hosts;
}

std::optional<std::vector<QByteArray>> parsePins(const QString& value) {
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    std::vector<QByteArray> pins;
    for (QString pin : value.split(u',')) {
        // Fingerprints may be written with colons between the bytes, as "AB:CD:..."; without them
        // exactly 64 hex digits must remain, which decode to 32 raw bytes. One bad or empty entry
        // discards the whole list, so a typing error cannot leave half of it in force.
        pin = pin.trimmed().remove(u':');
        if (!hex.match(pin).hasMatch()) {
            return std::nullopt;
        }
        pins.push_back(QByteArray::fromHex(pin.toLatin1()));
    }
    return pins;
}

}  // namespace

QString LoginSettings::loginEndpoint() const {
    return QStringLiteral("https://%1/center/api/center_login_api.php").arg(serviceHost);
}

QString LoginSettings::defaultDashboardUrl() const {
    return QStringLiteral("https://%1/center/dashboard.php").arg(serviceHost);
}

LoginSettings loadLoginSettings(const std::function<QString(const char* name)>& environment,
                                const std::function<void(const QString& problem)>& report) {
    LoginSettings settings = compiledInDefaults();

    if (const QString value = environment(kServiceHostVariable).trimmed(); !value.isEmpty()) {
        if (const QString host = parseServiceHost(value); !host.isEmpty()) {
            // Only serviceHost changes here. The fallback hosts are a separate setting and do not
            // follow it.
            settings.serviceHost = host;
        } else {
            report(QStringLiteral("%1 is not a host name with an optional port: \"%2\"; using %3")
                       .arg(QLatin1StringView(kServiceHostVariable), value, settings.serviceHost));
        }
    }

    if (const QString value = environment(kFallbackHostsVariable).trimmed(); !value.isEmpty()) {
        if (const auto hosts = parseFallbackHosts(value)) {
            settings.fallbackHosts = *hosts;
        } else {
            report(QStringLiteral("%1 must be three host names separated by commas: \"%2\"; keeping the "
                                  "built-in hosts")
                       .arg(QLatin1StringView(kFallbackHostsVariable), value));
        }
    }

    if (const QString value = environment(kPinnedVariable).trimmed(); !value.isEmpty()) {
        if (auto pins = parsePins(value)) {
            // The list replaces the default one rather than adding to it.
            settings.pinnedSha256 = std::move(*pins);
        } else {
            report(QStringLiteral("%1 must be SHA-256 fingerprints in hex separated by commas: \"%2\"; no "
                                  "certificate from it is pinned")
                       .arg(QLatin1StringView(kPinnedVariable), value));
        }
    }
    return settings;
}

}  // namespace orvanta::app
