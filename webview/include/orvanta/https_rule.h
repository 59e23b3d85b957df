// The dashboard's one rule for the addresses it opens, and what the
// moderator is told when it refuses one: the application applies it to the
// dashboard's address before any cookie is stored, the browser to every page
// the dashboard goes on to open.
#pragma once

#include <QString>
#include <QUrl>

namespace orvanta::webview {

// Whether `url` is an HTTPS address. The session cookie and the dashboard
// travel over HTTPS only: a page opened over plain HTTP would show in clear
// text, and the browser treats a loopback host as secure, so there it would
// even send the Secure cookie in clear.
inline bool isHttpsAddress(const QUrl& url) {
    return url.isValid() && url.scheme() == QLatin1String("https");
}

// Why an address that is not HTTPS was refused; the page shown, if any,
// stays as it was. It does not repeat the address, which may carry the
// session.
inline QString notHttpsNotice() {
    return QStringLiteral(
        "A page that is not an HTTPS address was not opened: the dashboard opens pages over HTTPS only.");
}

}  // namespace orvanta::webview
