/*
 * Translates a cookie record into the form the engine's store takes, and recognises that record
 * again in what the store reports as added.
 */
#include "store_cookie.h"

namespace orvanta::webview {

namespace {

QNetworkCookie::SameSite toStoreSameSite(SameSite mode) {
    switch (mode) {
        case SameSite::Strict:
            return QNetworkCookie::SameSite::Strict;
        case SameSite::None:
            return QNetworkCookie::SameSite::None;
        // Lax leaves the switch for the final return, which also catches a value outside the
        // enumeration.
        case SameSite::Lax:
            break;
    }
    return QNetworkCookie::SameSite::Lax;
}

QString withoutLeadingDot(const QString& domain) {
    return domain.startsWith(u'.') ? domain.mid(1) : domain;
}

}  // namespace

// No domain is set on the cookie; the host reaches the store through the origin passed beside it.
// A record without an expiry becomes a session cookie.
QNetworkCookie toStoreCookie(const CookieRecord& cookie) {
    QNetworkCookie stored(cookie.name.toUtf8(), cookie.value.toUtf8());
    stored.setPath(cookie.path);
    if (cookie.expiry) {
        stored.setExpirationDate(*cookie.expiry);
    }
    stored.setSecure(cookie.secure);
    stored.setHttpOnly(cookie.httpOnly);
    stored.setSameSitePolicy(toStoreSameSite(cookie.sameSite));
    return stored;
}

// The expiry, the flags and the same-site mode are not compared, so a difference there does not
// prevent a match.
bool confirmsRecord(const QNetworkCookie& added, const CookieRecord& cookie) {
    return added.name() == cookie.name.toUtf8() && added.value() == cookie.value.toUtf8() &&
           added.path() == cookie.path &&
           withoutLeadingDot(added.domain()).compare(cookie.domain, Qt::CaseInsensitive) == 0;
}

}  // namespace orvanta::webview
