// How a cookie record becomes a cookie of the browser's store. Pure logic:
// no browser, no network.
#pragma once

#include <QNetworkCookie>
#include <QString>
#include <QUrl>
#include <optional>

#include "orvanta/webview_service.h"

namespace orvanta::webview {

// Why the browser would refuse or misread the record, or nothing when it is
// fit to store. The browser drops an unfit cookie without a word, so the
// caller would otherwise wait for a confirmation that never comes.
std::optional<QString> cookieRecordProblem(const CookieRecord& cookie);

// The cookie as the store takes it: host-only (no Domain attribute), so it
// is sent to exactly the record's host and none of its subdomains.
QNetworkCookie toStoreCookie(const CookieRecord& cookie);

// The secure origin the cookie is stored for: https://<domain>/.
QUrl cookieOrigin(const CookieRecord& cookie);

// Whether a cookie that the store reports as added is the record.
bool confirmsRecord(const QNetworkCookie& added, const CookieRecord& cookie);

}  // namespace orvanta::webview
