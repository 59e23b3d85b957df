/*
 * Sends an HTTPS request and follows redirects one hop at a time until there is an answer to
 * deliver or an error to throw. Each round of the loop in send() picks a proxy, runs a hop,
 * records it and lets nextRedirect() decide what comes next; deliver() then undoes the content
 * coding. close() may be called while send() is suspended: it sets closed_ and abandons the
 * current hop, and send() checks for this when it wakes.
 */
#include "exchange/transport/http_client.h"

#include <QDeadlineTimer>

#include <qcoro/qcorosignal.h>

#include "exchange/api_result.h"
#include "exchange/transport/content_decoding.h"
#include "exchange/transport/https_hop.h"
#include "exchange/transport/redirect_rule.h"

namespace orvanta::app {

namespace {

using Kind = ExchangeError::Kind;

}  // namespace

HttpClient::HttpClient(std::shared_ptr<const TrustPolicy> trust, CertificateCheck check,
                       QSslConfiguration tls, EnvironmentLookup environment, ExchangeLimits limits)
    : trust_(std::move(trust)),
      check_(check),
      tls_(tls),  // QSslConfiguration has no move constructor
      environment_(std::move(environment)),
      limits_(limits) {}

HttpClient::~HttpClient() {
    close();
}

void HttpClient::close() {
    // Set before the hop is abandoned, so a send() that wakes because of it already finds the
    // client closed.
    closed_ = true;
    if (currentHop_) {
        currentHop_->abandon();
    }
}

QCoro::Task<HttpResponse> HttpClient::post(QUrl url, MultipartForm form) {
    return send(HttpRequest::post(std::move(url), form));
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) {
    if (closed_) {
        throw ExchangeError(Kind::Other, "The login client is already closed");
    }
    // Checks the first address only; redirect targets are judged by nextRedirect() below.
    if (request.url.scheme() != QLatin1String("https") || request.url.host().isEmpty()) {
        throw ExchangeError(Kind::Protocol, "The login address must use HTTPS");
    }
    // The coroutine can outlive the client, and this pointer turns null when the client is
    // destroyed.
    QPointer self(this);
    // One limit from the start of the send to the final answer's head,
    // across every hop.
    const QDeadlineTimer headDeadline(limits_.responseHead, Qt::PreciseTimer);
    for (int redirects = 0;; ++redirects) {
        // Chosen anew for each hop, because a redirect can lead to an address with a different
        // proxy.
        const ProxyChoice proxy = proxyForUrl(request.url, environment_);
        if (proxy.type == ProxyChoice::Type::Unusable) {
            throw ExchangeError(Kind::Connection, proxy.problem.toStdString());
        }
        // The hop belongs to this frame, so it outlives its own `finished`
        // even when the client goes first.
        auto hop = std::make_unique<HttpsHop>(
            HopSettings{trust_, check_, tls_, proxy, limits_, headDeadline, redirects > 0}, request);
        currentHop_ = hop.get();
        hop->start();
        // A hop may finish within start(). Its signal would then already be past, and waiting for
        // it would never end.
        if (!hop->isFinished()) {
            co_await qCoro(hop.get(), &HttpsHop::finished);
        }
        // Must come before any member is touched, since the client may be gone by now. The hop is
        // a local and still valid.
        if (!self) {
            throw abandonedError();
        }
        // The outcome is moved out before the hop is destroyed.
        HopOutcome outcome = hop->takeOutcome();
        hop.reset();
        // Recorded ahead of the checks below, so a hop that failed or was cut short by close() is
        // listed too.
        hops_.push_back(HopRecord{request.url, outcome.certificate});
        if (closed_) {
            throw abandonedError();
        }
        if (outcome.error) {
            throw *outcome.error;
        }

        // The count holds the redirects followed so far: 0 when the first answer is judged.
        const RedirectStep step = nextRedirect(request.url, request.method, outcome.head.statusCode,
                                               outcome.head.value("location"), redirects);
        switch (step.action) {
            case RedirectStep::Action::Deliver:
                co_return deliver(request.url, outcome.head, std::move(outcome.body));
            case RedirectStep::Action::Refuse:
                throw ExchangeError(Kind::Protocol, step.problem.toStdString());
            case RedirectStep::Action::Follow:
                // The request is changed in place, and the next round sends it as it then stands.
                request.url = step.target;
                request.method = step.method;
                if (!step.keepsBody) {
                    // The content type goes with the body, since it would otherwise describe
                    // content that is no longer sent.
                    request.contentType.clear();
                    request.body.clear();
                }
                break;
        }
    }
}

// Turns the final answer into the response the caller gets. The status code is passed on unjudged;
// only a body that cannot be decoded throws. `url` is the address of the last hop, so errors name
// the host that really answered, not the one first asked.
HttpResponse HttpClient::deliver(const QUrl& url, const HttpResponseHead& head, QByteArray body) const {
    DecodedContent decoded =
        decodeContent(head.value("content-encoding"), std::move(body), limits_.maxBodyBytes);
    switch (decoded.failure) {
        case DecodedContent::Failure::None:
            break;
        case DecodedContent::Failure::Unsupported:
            throw ExchangeError(Kind::Decoding, QStringLiteral("The answer from %1 could not be decoded: %2")
                                                    .arg(url.host(), decoded.problem)
                                                    .toStdString());
        case DecodedContent::Failure::Corrupt:
        // Both cases mean decompression was attempted and failed, and the problem text tells them
        // apart.
        case DecodedContent::Failure::TooLarge:
            throw ExchangeError(Kind::Decoding,
                                QStringLiteral("The answer from %1 could not be decompressed: %2")
                                    .arg(url.host(), decoded.problem)
                                    .toStdString());
    }
    return HttpResponse{head.statusCode, std::move(decoded.body)};
}

}  // namespace orvanta::app
