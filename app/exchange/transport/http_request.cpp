/*
 * Turns a request into the bytes sent over the connection. The two factories fill in the method,
 * address and body, and encodeRequest() then writes the request line, header fields and body,
 * taking both the target and the Host field from the one URL. A non-empty content type is what
 * makes it write the two body headers.
 */
#include "exchange/transport/http_request.h"

namespace orvanta::app {

namespace {

constexpr int kHttpsPort = 443;

// The host as sent on the wire: its ASCII form, an IPv6 address in
// brackets, and the port when it is not HTTPS's own.
QByteArray hostField(const QUrl& url) {
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // QUrl gives an IPv6 host without brackets, so ::1 on port 8443 becomes [::1]:8443.
    if (host.contains(':')) {
        host = '[' + host + ']';
    }
    const int port = url.port(kHttpsPort);
    if (port != kHttpsPort) {
        host += ':' + QByteArray::number(port);
    }
    return host;
}

QByteArray requestTarget(const QUrl& url) {
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    // The request line needs a path: an address with none and the query a=1 gives /?a=1.
    if (target.isEmpty()) {
        target = "/";
    }
    if (url.hasQuery()) {
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    }
    return target;
}

}  // namespace

HttpRequest HttpRequest::post(QUrl url, const MultipartForm& form) {
    return HttpRequest{"POST", std::move(url), form.contentType, form.body};
}

HttpRequest HttpRequest::withoutBody(QByteArray method, QUrl url) {
    return HttpRequest{std::move(method), std::move(url), {}, {}};
}

QByteArray encodeRequest(const HttpRequest& request) {
    QByteArray bytes;
    bytes.reserve(256 + request.body.size());
    bytes += request.method + ' ' + requestTarget(request.url) + " HTTP/1.1\r\n";
    bytes += "Host: " + hostField(request.url) + "\r\n";
    bytes += "User-Agent: " + kUserAgent.toByteArray() + "\r\n";
    bytes += "Accept-Encoding: gzip\r\n";
    if (request.hasBody()) {
        bytes += "content-type: " + request.contentType + "\r\n";
        bytes += "content-length: " + QByteArray::number(request.body.size()) + "\r\n";
    }
    bytes += "\r\n";
    bytes += request.body;
    return bytes;
}

}  // namespace orvanta::app
