#pragma once

// Our own HTTPS/1.1 client over QSslSocket, rather than Qt's network access
// manager, because the login needs control that a general client keeps to
// itself:
// - each hop, the request and every redirect it follows, is its own TLS
//   connection whose certificate the trust policy judges under the attempt's
//   rule, and ignoreSslErrors() gets exactly the errors of that connection,
//   so no acceptance carries over to the next hop (Qt keeps that list across
//   redirects);
// - the verdict on every hop's certificate (validated, accepted by a pin,
//   refused, and why) is kept for the support log and orvanta-check, and a
//   certificate failure is an error of its own kind, on which the one pinned
//   fallback attempt is decided;
// - redirects follow our rule (HTTPS only, at most five in a row) and each
//   hop takes the proxy the environment names for its own address;
// - a request carries only the headers we name and never a cookie, and
//   nothing (connection, cookie jar, cache) outlives the attempt: the session
//   the answer names goes only where the login hands it;
// - one deadline covers every hop up to the final answer's head, and the
//   body has a size limit before and after its content coding is undone.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrl>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "exchange/transport/exchange_limits.h"
#include "exchange/transport/http_request.h"
#include "exchange/transport/http_response_parser.h"
#include "exchange/transport/multipart_form.h"
#include "exchange/transport/proxy_choice.h"
#include "exchange/trust/trust_policy.h"

namespace orvanta::app {

class HttpsHop;

// A response whose head and whole body arrived, whatever its status; the
// body with its content coding undone.
struct HttpResponse {
    qint64 statusCode = 0;
    QByteArray body;
};

// One HTTPS client for one attempt. Each hop (the request, then each
// redirect it follows) goes over a new TLS connection through the proxy the
// environment names for that address, and every connection's certificate is
// judged by the one trust policy under the client's rule; nothing outlives
// the attempt.
class HttpClient : public QObject {
    Q_OBJECT

public:
    HttpClient(std::shared_ptr<const TrustPolicy> trust, CertificateCheck check, QSslConfiguration tls,
               EnvironmentLookup environment, ExchangeLimits limits);
    ~HttpClient() override;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Posts the form and waits for the whole answer; throws ExchangeError.
    QCoro::Task<HttpResponse> post(QUrl url, MultipartForm form);
    // Sends any request the same way (a HEAD or GET asks without posting
    // anything); throws ExchangeError.
    QCoro::Task<HttpResponse> send(HttpRequest request);

    // Drops every connection at once, answered or not; a request still
    // under way fails.
    void close();

    // Which rule judges this client's certificates.
    CertificateCheck check() const { return check_; }
    // The hops of the requests so far, also after a failure.
    const std::vector<HopRecord>& hops() const { return hops_; }

private:
    HttpResponse deliver(const QUrl& url, const HttpResponseHead& head, QByteArray body) const;

    std::shared_ptr<const TrustPolicy> trust_;
    CertificateCheck check_;
    QSslConfiguration tls_;
    EnvironmentLookup environment_;
    ExchangeLimits limits_;
    bool closed_ = false;
    QPointer<HttpsHop> currentHop_;
    std::vector<HopRecord> hops_;
};

}  // namespace orvanta::app
