// Which addresses the page may open. Pure logic: no browser, no network.
#pragma once

#include <QUrl>

#include "orvanta/https_rule.h"

namespace orvanta::webview {

// Whether the page may open `url` in one of its frames: an HTTPS address
// (isHttpsAddress, whose notice says why any other is refused), or one of
// the browser's own schemes that reach no network. Any other scheme (a mail
// or custom one) would hand the address to another program.
bool pageMayOpen(const QUrl& url);

}  // namespace orvanta::webview
