// The dashboard screen's fixed texts and the session cookie it stores: pure
// logic, testable without a window or a browser.
#pragma once

#include <QString>
#include <QUrl>
#include <optional>

#include "exchange/trust/trust_policy.h"
#include "orvanta/https_rule.h"
#include "orvanta/webview_service.h"

namespace orvanta::app {

// Locks the page's zoom: Ctrl + wheel is cancelled and the viewport scale
// is fixed. Run once, right after the dashboard's load request is taken.
QString dashboardPageScript();

QString dashboardReloadScript();

// The notices over the page, in the moderator's words (the technical
// account goes to the support log): the page failed and was loaded again
// without being asked; it failed again soon after; it does not respond; its
// load does not finish. The last three ask for Reload.
QString pageReloadedNotice();
QString pageFailedAgainNotice();
QString pageNotRespondingNotice();
QString pageNotLoadingNotice();

// Shown, after "Exception: ", when no usable browser runtime is present.
QString missingRuntimeMessage();

// Why the URL parser rejected a dashboard address, in words that repeat no
// part of the address (its query, fragment or user information may carry
// secrets).
QString unparsableAddressMessage(const QUrl& rejected);

// The host component of the dashboard URL (no port; empty when the URL has
// none), or why it is refused: unparsableAddressMessage() when the parser
// rejects the text, webview::notHttpsNotice() when it is not an HTTPS
// address.
struct DashboardHost {
    QString host;
    std::optional<QString> rejection;
};
DashboardHost dashboardHost(const QString& dashboardUrl);

// The session cookie: for exactly `host` and every path, HTTPS only, hidden
// from scripts, same-site Lax, gone with the browser session.
webview::CookieRecord sessionCookie(const QString& sessionName, const QString& sessionId,
                                    const QString& host);

// Whether a page's certificate that the browser refused is accepted. The
// login's verdict on the chain (`verdict`, its fallback client's) overrides
// the browser only where the browser's objection is that it does not know
// the authority: the system's authorities may. Any other objection (a name,
// a date, a weak key, a revoked or malformed certificate) stands unless the
// certificate is `pinned` for a fallback host, which overrides every
// objection. The reason is the verdict's own words where the verdict
// refuses, so that the login and the page say the same of one chain.
webview::CertificateDecision pageCertificateDecision(webview::BrowserObjection objection,
                                                     const CertificateVerdict& verdict, bool pinned);

}  // namespace orvanta::app
