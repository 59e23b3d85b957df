#include "cookie_rules.h"

namespace orvanta::webview {

namespace {

// The most the browser stores of a cookie's name and value together, in
// bytes of UTF-8; a longer cookie it drops.
constexpr qsizetype kMaxNamePlusValueBytes = 4096;

bool isControl(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7f;
}

// RFC 6265 cookie-name: an HTTP token.
bool isTokenCharacter(QChar c) {
    static const QString separators = QStringLiteral("()<>@,;:\\\"/[]?={} \t");
    return c.unicode() < 0x80 && !isControl(c) && !separators.contains(c);
}

}  // namespace

std::optional<QString> cookieRecordProblem(const CookieRecord& cookie) {
    if (cookie.name.isEmpty()) {
        return QStringLiteral("The cookie has no name.");
    }
    for (const QChar c : cookie.name) {
        if (!isTokenCharacter(c)) {
            return QStringLiteral("The cookie's name contains a character a cookie cannot carry.");
        }
    }
    // The browser drops a value with a control character inside, and cuts
    // the cookie short at a line break or NUL, losing its attributes.
    for (const QChar c : cookie.value) {
        if (isControl(c) || c == u';') {
            return QStringLiteral("The cookie's value contains a character a cookie cannot carry.");
        }
    }
    // The browser trims spaces at the ends of a value, so it would store,
    // and send, another value than the service gave.
    if (cookie.value.startsWith(u' ') || cookie.value.endsWith(u' ')) {
        return QStringLiteral("The cookie's value begins or ends with a space, which a cookie cannot carry.");
    }
    if (cookie.name.toUtf8().size() + cookie.value.toUtf8().size() > kMaxNamePlusValueBytes) {
        return QStringLiteral("The cookie's name and value are longer than the %1 bytes the browser stores.")
            .arg(kMaxNamePlusValueBytes);
    }
    if (cookie.domain.isEmpty()) {
        return QStringLiteral("The cookie has no host to be stored for.");
    }
    const QUrl origin = cookieOrigin(cookie);
    if (!origin.isValid() || origin.host().compare(cookie.domain, Qt::CaseInsensitive) != 0 ||
        origin.port() != -1) {
        return QStringLiteral("The cookie's host \"%1\" is not a host name.").arg(cookie.domain);
    }
    if (!cookie.path.startsWith(u'/')) {
        return QStringLiteral("The cookie's path must start with \"/\".");
    }
    for (const QChar c : cookie.path) {
        if (isControl(c) || c == u';') {
            return QStringLiteral("The cookie's path contains a character a cookie cannot carry.");
        }
    }
    return std::nullopt;
}

QUrl cookieOrigin(const CookieRecord& cookie) {
    QUrl origin;
    origin.setScheme(QStringLiteral("https"));
    origin.setHost(cookie.domain, QUrl::StrictMode);
    origin.setPath(QStringLiteral("/"));
    return origin;
}

}  // namespace orvanta::webview
