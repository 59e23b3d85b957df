/*
 * Works out from environment variables how a URL is to be reached. The scheme selects the
 * variable, the no-proxy list may overrule it, and the remaining value is parsed strictly into a
 * proxy type, address and credentials. A value that fails a check gives an Unusable choice with a
 * reason instead of a direct connection.
 */
#include "exchange/transport/proxy_choice.h"

namespace orvanta::app {

namespace {

// Applies to both proxy types, so an HTTP proxy given without a port is also contacted on 1080,
// not on 80.
constexpr quint16 kDefaultProxyPort = 1080;

struct Setting {
    QString variable;
    QString value;
};

// Earlier names win. A value of nothing but spaces counts as unset, so the search goes on to the
// next name.
Setting firstSet(const EnvironmentLookup& environment, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        QString value = environment(name).trimmed();
        if (!value.isEmpty()) {
            return {QString::fromLatin1(name), std::move(value)};
        }
    }
    return {};
}

QString stripBrackets(QString host) {
    if (host.startsWith(u'[') && host.endsWith(u']')) {
        return host.mid(1, host.size() - 2);
    }
    return host;
}

// "host:port" or "[v6]:port" -> host; a bare IPv6 address stays whole.
QString entryHost(QString entry) {
    if (entry.startsWith(u'[')) {
        const qsizetype close = entry.indexOf(u']');
        return close < 0 ? entry : entry.mid(1, close - 1);
    }
    if (entry.count(u':') == 1) {
        entry.truncate(entry.indexOf(u':'));
    }
    return entry;
}

}  // namespace

bool noProxyMatches(const QString& noProxyList, const QString& host) {
    const QString target = stripBrackets(host).toLower();
    if (target.isEmpty()) {
        return false;
    }
    for (QString entry : noProxyList.split(u',', Qt::SkipEmptyParts)) {
        entry = entry.trimmed().toLower();
        if (entry == u"*") {
            return true;
        }
        // Takes two steps: "*.example.org" becomes ".example.org" here and "example.org" below.
        if (entry.startsWith(u"*.")) {
            entry.remove(0, 1);
        }
        if (entry.startsWith(u'.')) {
            entry.remove(0, 1);
        }
        entry = entryHost(entry);
        // An entry such as ":80" or "." is empty by now. Left in, it would match any host that
        // ends in a dot.
        if (entry.isEmpty()) {
            continue;
        }
        // The added dot keeps the match on whole labels: "example.org" covers "shop.example.org"
        // but not "myexample.org".
        if (target == entry || target.endsWith(u'.' + entry)) {
            return true;
        }
    }
    return false;
}

// Other schemes than http and https have no variable here and go direct. Host, port and
// credentials are filled in only after the last check, so an unusable choice carries none of them.
ProxyChoice proxyForUrl(const QUrl& url, const EnvironmentLookup& environment) {
    const QString scheme = url.scheme().toLower();
    Setting named;
    QString variable;
    if (scheme == u"http") {
        variable = QStringLiteral("http_proxy");
        named = firstSet(environment, {"http_proxy"});
    } else if (scheme == u"https") {
        variable = QStringLiteral("https_proxy");
        named = firstSet(environment, {"https_proxy", "HTTPS_PROXY"});
    }
    ProxyChoice choice;
    choice.variable = named.variable;
    QString setting = named.value;
    if (setting.isEmpty() ||
        noProxyMatches(firstSet(environment, {"no_proxy", "NO_PROXY"}).value, url.host())) {
        return choice;
    }

    // Without a scheme, "proxy:3128" would be read as a URL whose scheme is "proxy".
    if (!setting.contains(u"://")) {
        setting.prepend(u"http://");
    }
    const QUrl proxyUrl(setting, QUrl::StrictMode);
    const QString proxyScheme = proxyUrl.scheme().toLower();
    if (!proxyUrl.isValid() || proxyUrl.host().isEmpty() ||
        (!proxyUrl.path().isEmpty() && proxyUrl.path() != u"/")) {
        choice.type = ProxyChoice::Type::Unusable;
        // The text names the variable, not its value, which may contain a password.
        choice.problem = QStringLiteral("The %1 setting is not a proxy address").arg(variable);
        return choice;
    }
    if (proxyScheme == u"http") {
        choice.type = ProxyChoice::Type::Http;
    } else if (proxyScheme == u"socks5" || proxyScheme == u"socks5h") {
        choice.type = ProxyChoice::Type::Socks5;
    } else {
        choice.type = ProxyChoice::Type::Unusable;
        choice.problem = QStringLiteral("The %1 setting names an unsupported proxy type \"%2\"")
                             .arg(variable, proxyScheme);
        return choice;
    }
    // Catches just an explicit 0; a missing port reads as -1 and gets the default below.
    if (proxyUrl.port() == 0) {
        choice.type = ProxyChoice::Type::Unusable;
        choice.problem = QStringLiteral("The %1 setting has no usable port").arg(variable);
        return choice;
    }
    choice.host = stripBrackets(proxyUrl.host());
    choice.port = static_cast<quint16>(proxyUrl.port(kDefaultProxyPort));
    // Decoded, because the proxy expects the real characters: "p%40ss" is sent as "p@ss".
    choice.user = proxyUrl.userName(QUrl::FullyDecoded);
    choice.password = proxyUrl.password(QUrl::FullyDecoded);
    return choice;
}

}  // namespace orvanta::app
