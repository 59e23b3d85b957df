#include "dashboard/dashboard_rules.h"

#include <QUrl>

namespace orvanta::app {

QString dashboardPageScript() {
    return QStringLiteral(
        "        document.addEventListener('wheel', e => { if(e.ctrlKey) e.preventDefault(); }, "
        "{passive:false});\n"
        "        var m=document.createElement('meta'); m.name='viewport'; m.content='width=device-width, "
        "initial-scale=1.0, maximum-scale=1.0, user-scalable=no'; document.head.appendChild(m);\n"
        "      ");
}

QString dashboardReloadScript() {
    return QStringLiteral("window.location.reload();");
}

QString pageReloadedNotice() {
    return QStringLiteral(
        "The page stopped working and was loaded again. Anything typed into it since it last loaded has to "
        "be entered again.");
}

QString pageFailedAgainNotice() {
    return QStringLiteral("The page stopped working again. To load it again, press Reload.");
}

QString pageNotRespondingNotice() {
    return QStringLiteral("The page is not responding. To load it again, press Reload.");
}

QString pageNotLoadingNotice() {
    return QStringLiteral("The page has not finished loading. To load it again, press Reload.");
}

QString missingRuntimeMessage() {
    return QStringLiteral("WebView2 Runtime not installed");
}

QString unparsableAddressMessage(const QUrl& rejected) {
    // The parser's own text goes on to quote the whole address ("source
    // was ...") and the part it choked on, either of which may hold the
    // session or a password; only its first clause, which names the kind of
    // fault, is repeated.
    const QString parserText = rejected.errorString();
    const QString fault = parserText.left(parserText.indexOf(u';')).trimmed();
    if (fault.isEmpty()) {
        return QStringLiteral("The dashboard address is not a valid URL.");
    }
    return QStringLiteral("The dashboard address is not a valid URL: %1.").arg(fault);
}

DashboardHost dashboardHost(const QString& dashboardUrl) {
    const QUrl url(dashboardUrl);
    if (!url.isValid()) {
        return {QString(), unparsableAddressMessage(url)};
    }
    // The dashboard's own rule for every page it opens, applied before the
    // session cookie is stored.
    if (!webview::isHttpsAddress(url)) {
        return {QString(), webview::notHttpsNotice()};
    }
    // The encoded form is the name the browser sends and matches cookies on.
    return {url.host(QUrl::EncodeUnicode), std::nullopt};
}

webview::CookieRecord sessionCookie(const QString& sessionName, const QString& sessionId,
                                    const QString& host) {
    webview::CookieRecord cookie;
    cookie.name = sessionName;
    cookie.value = sessionId;
    cookie.domain = host;
    cookie.path = QStringLiteral("/");
    cookie.expiry = std::nullopt;
    cookie.secure = true;
    cookie.httpOnly = true;
    cookie.sameSite = webview::SameSite::Lax;
    return cookie;
}

webview::CertificateDecision pageCertificateDecision(webview::BrowserObjection objection,
                                                     const CertificateVerdict& verdict, bool pinned) {
    if (verdict.outcome == CertificateVerdict::Outcome::Pinned) {
        return {true, verdict.reason};
    }
    if (objection == webview::BrowserObjection::UnknownAuthority || !verdict.accepted()) {
        return {verdict.accepted(), verdict.reason};
    }
    if (pinned) {
        return {true, QStringLiteral("pinned for the fallback host %1").arg(verdict.host)};
    }
    return {false, QStringLiteral("the browser's own objection stands: the trusted roots answer only an "
                                  "authority it does not know, and only a pin overrides any other")};
}

}  // namespace orvanta::app
