// Which addresses the page may open. Pure logic: no browser, no network.
#pragma once

#include <QString>
#include <QUrl>

namespace orvanta::webview {

// Whether the page may open `url` in one of its frames. The session cookie
// and the dashboard travel over HTTPS only: a page opened over plain HTTP
// would show in clear text, and the browser treats a loopback host as
// secure, so there it would even send the Secure cookie in clear. Besides
// HTTPS, only the browser's own schemes that reach no network are allowed;
// any other scheme (a mail or custom one) would hand the address to another
// program.
bool pageMayOpen(const QUrl& url);

// What the moderator is told when the page's own navigation was refused; the
// page stays as it was. It does not repeat the address, which the page chose
// and which may carry the session.
QString refusedNavigationNotice();

}  // namespace orvanta::webview
