// A session cookie record for the cookie tests.
#pragma once

#include "orvanta/webview_service.h"

namespace orvanta::webview::testing {

inline CookieRecord session(QString name, QString value, QString domain, QString path = "/") {
    CookieRecord cookie;
    cookie.name = std::move(name);
    cookie.value = std::move(value);
    cookie.domain = std::move(domain);
    cookie.path = std::move(path);
    return cookie;
}

}  // namespace orvanta::webview::testing
