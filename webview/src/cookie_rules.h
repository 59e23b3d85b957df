// Which cookie records the browser's store takes, and for which origin.
// Pure logic: no browser, no network.
#pragma once

#include <QString>
#include <QUrl>
#include <optional>

#include "orvanta/webview_service.h"

namespace orvanta::webview {

// Why the browser would refuse or misread the record, or nothing when it is
// fit to store. The browser drops an unfit cookie without a word, so the
// caller would otherwise wait for a confirmation that never comes.
std::optional<QString> cookieRecordProblem(const CookieRecord& cookie);

// The secure origin the cookie is stored for: https://<domain>/.
QUrl cookieOrigin(const CookieRecord& cookie);

}  // namespace orvanta::webview
