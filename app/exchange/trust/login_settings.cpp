/*
 * Turns the built-in texts and, unless the build is locked, three environment variables into the
 * settings a login uses. Strict parsers normalize each text and answer empty for a malformed one;
 * the loader starts from the built-in values and replaces them only with what parses. The service
 * host and the fallback hosts are checked as a pair and refused together, while the pins stand
 * alone. A refused value goes to the caller's report function with the reason, and loading carries
 * on.
 */
#include "exchange/trust/login_settings.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <optional>

namespace orvanta::app {

namespace {

constexpr auto kServiceHostVariable = "ORVANTA_SERVICE_HOST";
constexpr auto kFallbackHostsVariable = "ORVANTA_FALLBACK_HOSTS";
constexpr auto kPinnedVariable = "ORVANTA_PINNED_SHA256";

// Whole-text matches: a plain "^...$" would also take a text that ends in a
// line feed, which the configure step's check refuses.
bool matchesWhole(const QRegularExpression& pattern, const QString& text) {
    return pattern.match(text).hasMatch();
}

// A resolver (inet_aton) and the browser's URL parser read a name whose last
// label is a number as an IPv4 address, in decimal, octal or hex and with one
// to four parts: "2130706433" and "0x7f.1" are 127.0.0.1 to them. Of those
// only the plain form, four decimal numbers without leading zeros, names the
// same host everywhere the setting is used (the login's certificate check,
// the pins, the browser's cookie); the others are refused.
bool endsInNumber(const QString& host) {
    // Matches lower-case hex only, so the text must be lower-cased first. A bare "0x" counts as a
    // number too.
    static const QRegularExpression number(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+|0x[0-9a-f]*")));
    return matchesWhole(number, host.section(u'.', -1));
}

bool isPlainIpv4Address(const QString& host) {
    static const QRegularExpression part(
        QRegularExpression::anchoredPattern(QStringLiteral("0|[1-9][0-9]{0,2}")));
    const QStringList parts = host.split(u'.');
    return parts.size() == 4 && std::all_of(parts.begin(), parts.end(), [](const QString& number) {
               return matchesWhole(part, number) && number.toInt() <= 255;
           });
}

// Expects lower-case text, as the label pattern has no capitals. A label has 1 to 63 characters
// and neither starts nor ends with a hyphen; an empty one fails, so "a..b" and a name with a
// trailing dot are refused.
bool isHostName(const QString& host) {
    static const QRegularExpression label(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?")));
    if (host.isEmpty() || host.size() > 253) {
        return false;
    }
    for (const QString& part : host.split(u'.')) {
        if (!matchesWhole(label, part)) {
            return false;
        }
    }
    // Only the last label decides whether the address rule applies: "10.example" passes as a name,
    // while "example.10" would have to be a plain address and is refused.
    return !endsInNumber(host) || isPlainIpv4Address(host);
}

}  // namespace

// Gives the host in lower case, with its port if there was one, or an empty string when either
// part is malformed. The port is rewritten as a plain number: " Example.org:0443 " becomes
// "example.org:443".
QString parseServiceHost(const QString& text) {
    QString host = text.trimmed().toLower();
    // The first colon divides host from port, so an IPv6 address such as "::1" is refused: what
    // follows its first colon holds another colon and is not digits alone.
    const qsizetype colon = host.indexOf(u':');
    if (colon >= 0) {
        static const QRegularExpression digits(
            QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,5}")));
        const QString port = host.mid(colon + 1);
        // Five digits at most keep toInt in range; the bounds then refuse 0 and 65536 to 99999.
        if (!matchesWhole(digits, port) || port.toInt() < 1 || port.toInt() > 65535) {
            return {};
        }
        host.truncate(colon);
        return isHostName(host) ? host + u':' + QString::number(port.toInt()) : QString();
    }
    return isHostName(host) ? host : QString();
}

// All or nothing: three names in the order given, or an empty list. A port is not accepted here,
// because a colon fits no label.
std::vector<QString> parseFallbackHosts(const QString& text) {
    const QStringList names = text.split(u',');
    if (names.size() != 3) {
        return {};
    }
    std::vector<QString> hosts;
    for (const QString& name : names) {
        hosts.push_back(name.trimmed().toLower());
        if (!isHostName(hosts.back())) {
            return {};
        }
    }
    return hosts;
}

// Gives one 32-byte digest for each item, or an empty list if a single item is malformed, so a
// typing error cannot quietly shorten the list. Empty text splits into one empty item and is
// refused as well.
std::vector<QByteArray> parsePinnedSha256(const QString& text) {
    static const QRegularExpression hex(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-fA-F]{64}")));
    // What `openssl x509 -noout -fingerprint -sha256` prints before the
    // digest ("sha256 Fingerprint=", "SHA256 Fingerprint=" before OpenSSL 3).
    static const QRegularExpression opensslLabel(QStringLiteral("^sha256 fingerprint="),
                                                 QRegularExpression::CaseInsensitiveOption);
    std::vector<QByteArray> pins;
    for (QString pin : text.split(u',')) {
        // The length is checked after both removals: a digest written with colons has 95
        // characters, and 64 without them.
        pin = pin.trimmed().remove(opensslLabel).remove(u':');
        if (!matchesWhole(hex, pin)) {
            return {};
        }
        pins.push_back(QByteArray::fromHex(pin.toLatin1()));
    }
    return pins;
}

// Text without a colon comes back whole.
QString serviceHostName(const QString& serviceHost) {
    return serviceHost.section(u':', 0, 0);
}

// The port plays no part, so "app.example.org:8443" matches "app.example.org". The comparison is
// exact and relies on the parsers having lower-cased both sides. An empty service host matches
// nothing, even while the fallback hosts are still empty strings themselves.
bool isAmongFallbackHosts(const QString& serviceHost, const std::array<QString, 3>& fallbackHosts) {
    const QString name = serviceHostName(serviceHost);
    return !name.isEmpty() &&
           std::find(fallbackHosts.begin(), fallbackHosts.end(), name) != fallbackHosts.end();
}

// Looks only for a scheme with "://" at the start, so "example.org:443" is not taken for a URL.
bool looksLikeUrl(const QString& text) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(text.trimmed()).hasMatch();
}

QString LoginSettings::loginEndpoint() const {
    return QStringLiteral("https://%1/center/api/center_login_api.php").arg(serviceHost);
}

QString LoginSettings::defaultDashboardUrl() const {
    return QStringLiteral("https://%1/center/dashboard.php").arg(serviceHost);
}

namespace {

// The built-in values passed the same rules at the configure step, so a
// problem here means the program was built around that check; it is reported
// and leaves the setting empty, which reaches no service and pins nothing.
LoginSettings parseBuiltIn(const LoginSettingsTexts& texts,
                           const std::function<void(const QString& problem)>& report) {
    LoginSettings settings;
    settings.serviceHost = parseServiceHost(texts.serviceHost);
    if (settings.serviceHost.isEmpty()) {
        report(QStringLiteral("the built-in service host is malformed: \"%1\"").arg(texts.serviceHost));
    }
    if (const std::vector<QString> hosts = parseFallbackHosts(texts.fallbackHosts); !hosts.empty()) {
        std::copy(hosts.begin(), hosts.end(), settings.fallbackHosts.begin());
    } else {
        report(QStringLiteral("the built-in fallback hosts are malformed: \"%1\"").arg(texts.fallbackHosts));
    }
    // Compared only when both settings parsed, so a malformed one is not reported again as a
    // mismatch. The first host stands for all three, since the parser gives three names or none. A
    // mismatch is reported but changes neither setting.
    if (!settings.serviceHost.isEmpty() && !settings.fallbackHosts[0].isEmpty() &&
        !isAmongFallbackHosts(settings.serviceHost, settings.fallbackHosts)) {
        report(QStringLiteral("the built-in service host \"%1\" is not one of the built-in fallback hosts")
                   .arg(settings.serviceHost));
    }
    settings.pinnedSha256 = parsePinnedSha256(texts.pinnedSha256);
    if (settings.pinnedSha256.empty()) {
        report(
            QStringLiteral("the built-in pinned fingerprints are malformed: \"%1\"").arg(texts.pinnedSha256));
    }
    return settings;
}

// A refused value as a problem quotes it: without the user information a
// host in it may carry ("user:password@host", up to the last "@" of each
// item), which goes no further than the variable.
QString quotedValue(const QString& value) {
    QStringList items = value.split(u',');
    for (QString& item : items) {
        const qsizetype scheme = item.indexOf(QStringLiteral("://"));
        const qsizetype begin = scheme < 0 ? 0 : scheme + 3;
        const qsizetype at = item.lastIndexOf(u'@');
        if (at >= begin) {
            item = item.left(begin) + QStringLiteral("<credentials removed>") + item.mid(at);
        }
    }
    return u'"' + items.join(u',') + u'"';
}

// What to give instead, for the two mistakes a person makes most.
QString urlHint(const QString& value) {
    if (looksLikeUrl(value)) {
        return QStringLiteral(": give a host name, not a URL");
    }
    // For "2130706433:443" the port is dropped, and the rest ends in a number without being four
    // decimal parts, so the numeric hint applies.
    const QString host = serviceHostName(value.trimmed().toLower());
    if (!host.isEmpty() && endsInNumber(host) && !isPlainIpv4Address(host)) {
        return QStringLiteral(
            ": a resolver reads it as a numeric address; give the host's name, or its address as four "
            "decimal numbers");
    }
    return {};
}

void reportIgnoredInLockedBuild(const std::function<QString(const char* name)>& environment,
                                const std::function<void(const QString& problem)>& report) {
    // The value is neither parsed nor quoted here; it is enough that it is not blank.
    for (const char* name : {kServiceHostVariable, kFallbackHostsVariable, kPinnedVariable}) {
        if (!environment(name).trimmed().isEmpty()) {
            report(QStringLiteral("%1 is ignored: this build's login settings are locked to its built-in "
                                  "values")
                       .arg(QLatin1StringView(name)));
        }
    }
}

}  // namespace

LoadedLoginSettings loadLoginSettingsWithOrigins(const BuiltInLoginSettings& builtIn,
                                                 const std::function<QString(const char* name)>& environment,
                                                 const std::function<void(const QString& problem)>& report) {
    // `settings` refers into `loaded`, so the assignments below change what is returned. The
    // built-in values are parsed first because they are what remains wherever a variable is blank
    // or refused.
    LoadedLoginSettings loaded{parseBuiltIn(builtIn.texts, report)};
    LoginSettings& settings = loaded.settings;
    if (builtIn.locked) {
        reportIgnoredInLockedBuild(environment, report);
        return loaded;
    }

    // Held aside instead of being written to the settings at once, because the pair can be judged
    // only after both variables are read. It stays unset when the variable is blank or malformed.
    std::optional<QString> serviceHost;
    if (const QString value = environment(kServiceHostVariable).trimmed(); !value.isEmpty()) {
        if (const QString host = parseServiceHost(value); !host.isEmpty()) {
            serviceHost = host;
        } else {
            report(QStringLiteral("%1 is not a host name with an optional port: %2%3; using %4")
                       .arg(QLatin1StringView(kServiceHostVariable), quotedValue(value), urlHint(value),
                            settings.serviceHost));
        }
    }

    std::optional<std::array<QString, 3>> fallbackHosts;
    if (const QString value = environment(kFallbackHostsVariable).trimmed(); !value.isEmpty()) {
        if (const std::vector<QString> hosts = parseFallbackHosts(value); !hosts.empty()) {
            fallbackHosts.emplace();
            std::copy(hosts.begin(), hosts.end(), fallbackHosts->begin());
        } else {
            QString hint;
            for (const QString& item : value.split(u',')) {
                // The first item that has a hint supplies it, and later ones add nothing.
                hint = hint.isEmpty() ? urlHint(item.trimmed()) : hint;
            }
            report(QStringLiteral("%1 must be three host names separated by commas: %2%3; keeping the "
                                  "built-in hosts")
                       .arg(QLatin1StringView(kFallbackHostsVariable), quotedValue(value), hint));
        }
    }

    // The pair in force must hold together; a variable that breaks it is
    // refused like a malformed one, and the built-in pair (checked when the
    // program was configured) stays.
    const QString hostInForce = serviceHost.value_or(settings.serviceHost);
    const std::array<QString, 3> hostsInForce = fallbackHosts.value_or(settings.fallbackHosts);
    if ((serviceHost || fallbackHosts) && !isAmongFallbackHosts(hostInForce, hostsInForce)) {
        const QString rule = QStringLiteral(
            "the fallback hosts are the apex domain, its www host and the service "
            "host itself");
        const QString hosts =
            QStringList(hostsInForce.begin(), hostsInForce.end()).join(QStringLiteral(", "));
        if (serviceHost && fallbackHosts) {
            report(QStringLiteral(
                       "%1's host \"%2\" is not one of %3 (%4): %5; keeping the built-in %6 and hosts")
                       .arg(QLatin1StringView(kServiceHostVariable), serviceHostName(hostInForce),
                            QLatin1StringView(kFallbackHostsVariable), hosts, rule, settings.serviceHost));
        } else if (serviceHost) {
            report(QStringLiteral("%1's host \"%2\" is not one of the fallback hosts (%3): %4; using %5")
                       .arg(QLatin1StringView(kServiceHostVariable), serviceHostName(hostInForce), hosts,
                            rule, settings.serviceHost));
        } else {
            report(QStringLiteral(
                       "%1 does not hold the service host \"%2\" (%3): %4; keeping the built-in hosts")
                       .arg(QLatin1StringView(kFallbackHostsVariable), serviceHostName(hostInForce), hosts,
                            rule));
        }
        // Both are dropped, so neither half of a refused pair takes effect, and the origins set
        // below keep their initial values too.
        serviceHost.reset();
        fallbackHosts.reset();
    }
    if (serviceHost) {
        settings.serviceHost = *serviceHost;
        loaded.serviceHost = SettingOrigin::Environment;
    }
    if (fallbackHosts) {
        settings.fallbackHosts = *fallbackHosts;
        loaded.fallbackHosts = SettingOrigin::Environment;
    }

    // The pins do not depend on the pair: they are taken even when the hosts were refused. A valid
    // list replaces the built-in one whole and is not added to it; a malformed one leaves the
    // built-in pins in force.
    if (const QString value = environment(kPinnedVariable).trimmed(); !value.isEmpty()) {
        if (std::vector<QByteArray> pins = parsePinnedSha256(value); !pins.empty()) {
            settings.pinnedSha256 = std::move(pins);
            loaded.pinnedSha256 = SettingOrigin::Environment;
        } else {
            report(QStringLiteral("%1 must be SHA-256 fingerprints in hex separated by commas: %2; no "
                                  "certificate from it is pinned")
                       .arg(QLatin1StringView(kPinnedVariable), quotedValue(value)));
        }
    }
    return loaded;
}

LoginSettings loadLoginSettings(const BuiltInLoginSettings& builtIn,
                                const std::function<QString(const char* name)>& environment,
                                const std::function<void(const QString& problem)>& report) {
    return loadLoginSettingsWithOrigins(builtIn, environment, report).settings;
}

// Takes the program's own built-in values; the overload above lets the caller supply them.
LoginSettings loadLoginSettings(const std::function<QString(const char* name)>& environment,
                                const std::function<void(const QString& problem)>& report) {
    return loadLoginSettings(builtInLoginSettings(), environment, report);
}

}  // namespace orvanta::app
