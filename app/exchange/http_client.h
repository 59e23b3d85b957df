#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrl>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "exchange/exchange_limits.h"
#include "exchange/http_request.h"
#include "exchange/http_response_parser.h"
#include "exchange/multipart_form.h"
#include "exchange/proxy_choice.h"
#include "exchange/trust_policy.h"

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
