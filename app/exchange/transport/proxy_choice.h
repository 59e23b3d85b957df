#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace orvanta::app {

// Reads one environment variable; an empty text means "not set".
using EnvironmentLookup = std::function<QString(const char* name)>;

// How a request to one URL reaches its server.
struct ProxyChoice {
    enum class Type { Direct, Http, Socks5, Unusable };
    Type type = Type::Direct;
    QString host;
    quint16 port = 0;
    QString user;
    QString password;
    // Why a configured proxy cannot be used; never holds its credentials.
    QString problem;
    // The variable that named a proxy for the URL's scheme (the lower-case
    // one wins), also when `no_proxy` then sent the request direct; empty
    // when none is set.
    QString variable;
};

// The proxy for `url` from the usual variables: `<scheme>_proxy` (also in
// upper case, except HTTP_PROXY which a web server may set from a request
// header) unless `no_proxy`/`NO_PROXY` names the host. A proxy that is set
// but unusable is reported rather than skipped, so a required proxy is never
// bypassed silently.
ProxyChoice proxyForUrl(const QUrl& url, const EnvironmentLookup& environment);

// Whether a `no_proxy` list names the host: "*", the host itself, or a domain
// it lies under (a leading "." or "*." is optional). Ports in entries are
// ignored.
bool noProxyMatches(const QString& noProxyList, const QString& host);

// The hosts of a `no_proxy` list as noProxyMatches reads them: each names
// itself and every host under it (in lower case, without a leading "." or
// "*.", a port or brackets); "*" names all.
QStringList noProxyHosts(const QString& noProxyList);

// How HTTPS requests to any host go, by the same variables and rules as
// proxyForUrl: through `proxy`, except to the hosts `directHosts` names.
// The dashboard's pages go this way, as the login does.
struct HttpsRoute {
    ProxyChoice proxy;
    QStringList directHosts;
};
HttpsRoute httpsRoute(const EnvironmentLookup& environment);

}  // namespace orvanta::app
