// How a cookie record becomes a cookie of the web engine's store, and how the
// store's confirmation is recognised.
#pragma once

#include <QNetworkCookie>

#include "orvanta/webview_service.h"

namespace orvanta::webview {

// The cookie as the store takes it: host-only (no Domain attribute), so it
// is sent to exactly the record's host and none of its subdomains.
QNetworkCookie toStoreCookie(const CookieRecord& cookie);

// Whether a cookie that the store reports as added is the record.
bool confirmsRecord(const QNetworkCookie& added, const CookieRecord& cookie);

}  // namespace orvanta::webview
