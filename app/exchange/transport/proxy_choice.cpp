#include "exchange/transport/proxy_choice.h"

#include <algorithm>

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

// The proxy a variable's value names; direct when it is empty.
ProxyChoice proxyNamedBy(const Setting& named, const QString& variable) {
    ProxyChoice choice;
    choice.variable = named.variable;
    QString setting = named.value;
    if (setting.isEmpty()) {
        return choice;
    }
    if (!setting.contains(u"://")) {
        setting.prepend(u"http://");
    }
    const QUrl proxyUrl(setting, QUrl::StrictMode);
    const QString proxyScheme = proxyUrl.scheme().toLower();
    if (!proxyUrl.isValid() || proxyUrl.host().isEmpty() ||
        (!proxyUrl.path().isEmpty() && proxyUrl.path() != u"/")) {
        choice.type = ProxyChoice::Type::Unusable;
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
    if (proxyUrl.port() == 0) {
        choice.type = ProxyChoice::Type::Unusable;
        choice.problem = QStringLiteral("The %1 setting has no usable port").arg(variable);
        return choice;
    }
    choice.host = stripBrackets(proxyUrl.host());
    choice.port = static_cast<quint16>(proxyUrl.port(kDefaultProxyPort));
    choice.user = proxyUrl.userName(QUrl::FullyDecoded);
    choice.password = proxyUrl.password(QUrl::FullyDecoded);
    return choice;
}

QString noProxyList(const EnvironmentLookup& environment) {
    return firstSet(environment, {"no_proxy", "NO_PROXY"}).value;
}

}  // namespace

QStringList noProxyHosts(const QString& noProxyList) {
    QStringList hosts;
    for (QString entry : noProxyList.split(u',', Qt::SkipEmptyParts)) {
        entry = entry.trimmed().toLower();
        if (entry == u"*") {
            hosts << entry;
            continue;
        }
        if (entry.startsWith(u"*.")) {
            entry.remove(0, 1);
        }
        if (entry.startsWith(u'.')) {
            entry.remove(0, 1);
        }
        entry = entryHost(entry);
        if (!entry.isEmpty()) {
            hosts << entry;
        }
    }
    return hosts;
}

bool noProxyMatches(const QString& noProxyList, const QString& host) {
    const QString target = stripBrackets(host).toLower();
    if (target.isEmpty()) {
        return false;
    }
    const QStringList hosts = noProxyHosts(noProxyList);
    return std::any_of(hosts.begin(), hosts.end(), [&target](const QString& entry) {
        return entry == u"*" || target == entry || target.endsWith(u'.' + entry);
    });
}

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
    if (!named.value.isEmpty() && noProxyMatches(noProxyList(environment), url.host())) {
        ProxyChoice direct;
        direct.variable = named.variable;
        return direct;
    }
    return proxyNamedBy(named, variable);
}

HttpsRoute httpsRoute(const EnvironmentLookup& environment) {
    HttpsRoute route;
    route.proxy =
        proxyNamedBy(firstSet(environment, {"https_proxy", "HTTPS_PROXY"}), QStringLiteral("https_proxy"));
    if (route.proxy.type != ProxyChoice::Type::Direct) {
        route.directHosts = noProxyHosts(noProxyList(environment));
    }
    return route;
}

}  // namespace orvanta::app
