#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QUrl>

#include "exchange/transport/multipart_form.h"

namespace orvanta::app {

// The user-agent value the client sends; the login client sets none of its own.
inline constexpr QByteArrayView kUserAgent = "Mozilla/5.0";

// One request of an exchange: a POST with the login form, or a request
// without a body (a GET after a redirect, or a HEAD that only asks whether
// the endpoint answers).
struct HttpRequest {
    QByteArray method;
    QUrl url;
    // Empty for a request without a body.
    QByteArray contentType;
    QByteArray body;

    bool hasBody() const { return !contentType.isEmpty(); }

    static HttpRequest post(QUrl url, const MultipartForm& form);
    static HttpRequest withoutBody(QByteArray method, QUrl url);
};

// The request's bytes on the wire, head and body in one buffer so that they
// go out in one write: the request line, then only host, user-agent,
// accept-encoding (gzip) and, with a body, content-type and its exact
// content-length. HTTP/1.1 on a persistent connection: no request to close it.
QByteArray encodeRequest(const HttpRequest& request);

}  // namespace orvanta::app
