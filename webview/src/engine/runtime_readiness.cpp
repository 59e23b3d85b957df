#include "runtime_readiness.h"

#include <QSet>
#include <algorithm>
#include <utility>

namespace orvanta::webview {

namespace {

constexpr char kQuietSwitch[] = "--log-level=3";

// "--Proxy-Server=x" -> "proxy-server"; empty for what is no switch.
QString switchName(QStringView browserSwitch) {
    if (!browserSwitch.startsWith(u'-')) {
        return {};
    }
    browserSwitch = browserSwitch.mid(browserSwitch.startsWith(u"--") ? 2 : 1);
    const qsizetype equals = browserSwitch.indexOf(u'=');
    return (equals < 0 ? browserSwitch : browserSwitch.left(equals)).toString().toLower();
}

// Each named for what it would let in; the browser has many more switches,
// and these are the ones that loosen its trust or move its traffic.
const QSet<QString>& trustWideningSwitches() {
    static const QSet<QString> names{
        // How certificates are checked, and the TLS they guard.
        QStringLiteral("ignore-certificate-errors"),
        QStringLiteral("ignore-certificate-errors-spki-list"),
        QStringLiteral("ignore-ssl-errors"),
        QStringLiteral("allow-insecure-localhost"),
        QStringLiteral("ignore-urlfetcher-cert-requests"),
        QStringLiteral("ssl-version-min"),
        QStringLiteral("ssl-version-max"),
        QStringLiteral("cipher-suite-blacklist"),
        QStringLiteral("ssl-key-log-file"),
        // Where the pages go: the proxy is the login's, the resolver the system's.
        QStringLiteral("no-proxy-server"),
        QStringLiteral("winhttp-proxy-resolver"),
        QStringLiteral("host-resolver-rules"),
        QStringLiteral("host-rules"),
        // The sandbox's trust in the browser's processes (--no-sandbox, which
        // QTWEBENGINE_DISABLE_SANDBOX does as well, is the user's to decide).
        QStringLiteral("single-process"),
        QStringLiteral("in-process-gpu"),
        QStringLiteral("no-zygote"),
        QStringLiteral("disable-setuid-sandbox"),
        QStringLiteral("disable-namespace-sandbox"),
        QStringLiteral("disable-seccomp-filter-sandbox"),
        QStringLiteral("disable-gpu-sandbox"),
        QStringLiteral("allow-sandbox-debugging"),
        QStringLiteral("renderer-cmd-prefix"),
        QStringLiteral("utility-cmd-prefix"),
        QStringLiteral("gpu-launcher"),
        QStringLiteral("browser-subprocess-path"),
        // The rules between origins, and the features that carry many of them.
        QStringLiteral("disable-web-security"),
        QStringLiteral("disable-site-isolation-trials"),
        QStringLiteral("unsafely-treat-insecure-origin-as-secure"),
        QStringLiteral("allow-running-insecure-content"),
        QStringLiteral("allow-file-access-from-files"),
        QStringLiteral("enable-features"),
        QStringLiteral("disable-features"),
        QStringLiteral("force-fieldtrials"),
        QStringLiteral("force-fieldtrial-params"),
        // The profile it keeps (the client's is in memory only), and who else
        // may drive the page and read its session.
        QStringLiteral("user-data-dir"),
        QStringLiteral("remote-debugging-port"),
        QStringLiteral("remote-debugging-pipe"),
        QStringLiteral("remote-debugging-address"),
        QStringLiteral("remote-allow-origins"),
        QStringLiteral("auto-open-devtools-for-tabs"),
        QStringLiteral("load-extension"),
    };
    return names;
}

// A host of a no_proxy entry as the browser's bypass rules take it; nothing
// for one that holds anything no host name or address does (a ";" would
// start another rule).
std::optional<QString> bypassHost(const QString& host) {
    if (host.isEmpty()) {
        return std::nullopt;
    }
    for (const QChar character : host) {
        if (!(character.isLetterOrNumber() && character.unicode() < 0x80) && character != u'.' &&
            character != u'-' && character != u':' && character != u'_') {
            return std::nullopt;
        }
    }
    return host.contains(u':') ? u'[' + host + u']' : host;
}

}  // namespace

QStringList splitBrowserSwitches(const QString& flags) {
    QStringList switches;
    QString current;
    bool quoted = false;
    bool started = false;
    for (const QChar character : flags) {
        if (character == u'"') {
            quoted = !quoted;
            started = true;
        } else if (character == u' ' && !quoted) {
            if (started) {
                switches.append(std::exchange(current, {}));
                started = false;
            }
        } else {
            current.append(character);
            started = true;
        }
    }
    if (started) {
        switches.append(current);
    }
    return switches;
}

QString joinBrowserSwitches(const QStringList& switches) {
    QStringList written;
    for (const QString& browserSwitch : switches) {
        written << (browserSwitch.contains(u' ') || browserSwitch.isEmpty() ? u'"' + browserSwitch + u'"'
                                                                            : browserSwitch);
    }
    return written.join(u' ');
}

bool widensTheBrowsersTrust(const QString& browserSwitch) {
    const QString name = switchName(browserSwitch);
    return name.startsWith(QLatin1String("proxy-")) || trustWideningSwitches().contains(name);
}

OutsideSwitches screenOutsideSwitches(const std::optional<QString>& chromiumFlags, bool lockedBuild) {
    OutsideSwitches outside;
    if (!chromiumFlags) {
        return outside;
    }
    if (lockedBuild) {
        outside.ignored = true;
        return outside;
    }
    for (const QString& browserSwitch : splitBrowserSwitches(*chromiumFlags)) {
        (widensTheBrowsersTrust(browserSwitch) ? outside.refused : outside.kept).append(browserSwitch);
    }
    return outside;
}

bool namesLoggingSwitch(const QStringList& switches) {
    return std::any_of(switches.begin(), switches.end(), [](const QString& browserSwitch) {
        const QString name = switchName(browserSwitch);
        return name == u"log-level" || name == u"enable-logging" || name == u"v";
    });
}

QStringList pageProxySwitches(const PageProxy& proxy) {
    QString scheme;
    QString host = proxy.host.contains(u':') ? u'[' + proxy.host + u']' : proxy.host;
    quint16 port = proxy.port;
    switch (proxy.type) {
        case PageProxy::Type::Direct:
            return {QStringLiteral("--no-proxy-server")};
        case PageProxy::Type::Http:
            scheme = QStringLiteral("http");
            break;
        case PageProxy::Type::Socks5:
            scheme = QStringLiteral("socks5");
            break;
        case PageProxy::Type::Unusable:
            // A name that never resolves (RFC 6761): every page fails there.
            scheme = QStringLiteral("http");
            host = QStringLiteral("unusable-proxy.invalid");
            port = 9;
            break;
    }
    QStringList bypass{QStringLiteral("<-loopback>")};
    for (const QString& entry : proxy.directHosts) {
        if (entry == u"*") {
            return {QStringLiteral("--no-proxy-server")};
        }
        if (const std::optional<QString> direct = bypassHost(entry)) {
            bypass << *direct << QStringLiteral("*.") + *direct;
        }
    }
    return {QStringLiteral("--proxy-server=%1://%2:%3").arg(scheme, host).arg(port),
            QStringLiteral("--proxy-bypass-list=") + bypass.join(u';')};
}

QStringList switchesForTheBrowser(bool quiet, const OutsideSwitches& outside, const PageProxy& proxy) {
    QStringList switches;
    if (quiet && !namesLoggingSwitch(outside.kept)) {
        switches << QString::fromLatin1(kQuietSwitch);
    }
    switches << outside.kept << pageProxySwitches(proxy);
    return switches;
}

bool sandboxIsOff(const EngineSurroundings& surroundings) {
    if (surroundings.sandboxVariableSet) {
        return true;
    }
    // The browser takes a switch with one dash or two, and ignores a value.
    for (const QString& browserSwitch : surroundings.browserSwitches) {
        QStringView name(browserSwitch);
        // Without an equals sign indexOf gives -1, and left then keeps the whole text. With one,
        // --no-sandbox=0 is cut to --no-sandbox and still counts as off.
        name = name.left(name.indexOf(u'='));
        if (name == u"--no-sandbox" || name == u"-no-sandbox") {
            return true;
        }
    }
    return false;
}

// The first problem found is the one reported, so a missing helper hides missing resources until
// it is put right.
std::optional<QString> whyTheEngineCannotStart(const EngineSurroundings& surroundings) {
    if (!surroundings.helperExecutable) {
        return QStringLiteral(
                   "The web engine cannot start: its helper program %1 is missing. Install the web engine's "
                   "packages (on Debian: libqt6webenginecore6-bin) or point QTWEBENGINEPROCESS_PATH at it.")
            .arg(surroundings.helperPath);
    }
    if (!surroundings.resourcesPresent) {
        return QStringLiteral(
                   "The web engine cannot start: its resources are missing from %1. Install the web engine's "
                   "packages (on Debian: libqt6webengine6-data) or point QTWEBENGINE_RESOURCES_PATH at them.")
            .arg(surroundings.resourcesFolder);
    }
    if (surroundings.superuser && !sandboxIsOff(surroundings)) {
        // The browser would end the whole process, not only fail to start.
        return QStringLiteral(
            "The web engine cannot start as root with its sandbox on. Run orvanta as an ordinary user, or, "
            "knowing the browser then runs without its sandbox, set QTWEBENGINE_DISABLE_SANDBOX=1.");
    }
    return std::nullopt;
}

}  // namespace orvanta::webview
