/*
 * Posts a login form over HTTPS with Qt's network manager and returns the complete answer or
 * throws ExchangeError. post() checks the address and proxy, starts the request and waits;
 * meanwhile the proxy factory answers for each host, and certificate errors go to the caller's
 * hook. Afterwards post() looks first for an abandoned request, then for a tripped limit, and last
 * at Qt's status and error. close() may come during the wait, so nothing in the client may be used
 * after it until that has been checked.
 */
#include "exchange/http_client.h"

#include <QNetworkProxyFactory>
#include <QSslCertificate>
#include <chrono>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotimer.h>

#include "exchange/api_result.h"

namespace orvanta::app {

namespace {

using Kind = ExchangeError::Kind;

// Going past this count ends the reply with TooManyRedirectsError, which kindOf() reports as
// Kind::Protocol.
constexpr int kMaxRedirects = 5;

// Takes the proxy from the environment for every host a request reaches,
// redirects included, instead of whatever Qt would read on its own.
class EnvironmentProxyFactory : public QNetworkProxyFactory {
public:
    explicit EnvironmentProxyFactory(EnvironmentLookup environment) : environment_(std::move(environment)) {}

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        // The environment is consulted again for each query, so a redirect to another host can get
        // a different proxy or none.
        const ProxyChoice choice = proxyForUrl(query.url(), environment_);
        switch (choice.type) {
            case ProxyChoice::Type::Direct:
                return {QNetworkProxy(QNetworkProxy::NoProxy)};
            case ProxyChoice::Type::Http:
                return {QNetworkProxy(QNetworkProxy::HttpProxy, choice.host, choice.port, choice.user,
                                      choice.password)};
            case ProxyChoice::Type::Socks5:
                return {QNetworkProxy(QNetworkProxy::Socks5Proxy, choice.host, choice.port, choice.user,
                                      choice.password)};
            case ProxyChoice::Type::Unusable:
                break;
        }
        // A proxy is required but unusable: fail rather than go direct.
        return {QNetworkProxy(QNetworkProxy::HttpProxy, QString(), 0)};
    }

private:
    EnvironmentLookup environment_;
};

// Sorts Qt's error codes into the kinds callers branch on. post() uses it just for failures; an
// HTTP error status with a complete answer does not get here.
Kind kindOf(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::SslHandshakeFailedError:
            return Kind::Tls;
        case QNetworkReply::TimeoutError:
        case QNetworkReply::ProxyTimeoutError:
            return Kind::Timeout;
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::HostNotFoundError:
        // This is what an aborted reply carries, which is why post() looks at the tripped limits
        // before it asks for a kind.
        case QNetworkReply::OperationCanceledError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyAuthenticationRequiredError:
        case QNetworkReply::UnknownProxyError:
            return Kind::Connection;
        case QNetworkReply::TooManyRedirectsError:
        case QNetworkReply::InsecureRedirectError:
        case QNetworkReply::ProtocolUnknownError:
        case QNetworkReply::ProtocolInvalidOperationError:
        case QNetworkReply::ProtocolFailure:
            return Kind::Protocol;
        default:
            return Kind::Other;
    }
}

// The error Qt reports alongside a complete answer with this status.
QNetworkReply::NetworkError errorForStatus(qint64 status) {
    switch (status) {
        case 400:
        case 418:
            return QNetworkReply::ProtocolInvalidOperationError;
        case 401:
            return QNetworkReply::AuthenticationRequiredError;
        case 403:
            return QNetworkReply::ContentAccessDenied;
        case 404:
            return QNetworkReply::ContentNotFoundError;
        case 405:
            return QNetworkReply::ContentOperationNotPermittedError;
        case 407:
            // Together with a 407 status this is an answer; without a status the same error
            // becomes Kind::Connection.
            return QNetworkReply::ProxyAuthenticationRequiredError;
        case 409:
            return QNetworkReply::ContentConflictError;
        case 410:
            return QNetworkReply::ContentGoneError;
        case 500:
            return QNetworkReply::InternalServerError;
        case 501:
            return QNetworkReply::OperationNotImplementedError;
        case 503:
            return QNetworkReply::ServiceUnavailableError;
        default:
            // 500, 501 and 503 are handled above, so 502 and 504 end up here.
            if (status > 500) {
                return QNetworkReply::UnknownServerError;
            }
            if (status >= 400) {
                return QNetworkReply::UnknownContentError;
            }
            return QNetworkReply::NoError;
    }
}

// Qt flags an HTTP error status as a reply error too, though the answer is
// complete: that is a result. Any other error (a broken transfer, a body that
// failed to decompress) is a failure, whatever the status line said.
bool isCompleteAnswer(QNetworkReply::NetworkError error, qint64 status) {
    // Status 404 with ContentNotFoundError is a result. Status 200 with RemoteHostClosedError is
    // not, because 200 maps to NoError: the connection broke before the body was complete.
    return error == QNetworkReply::NoError || error == errorForStatus(status);
}

}  // namespace

HttpClient::HttpClient(QSslConfiguration tls, EnvironmentLookup environment, ExchangeLimits limits,
                       CertificateHook certificateHook)
    : tls_(std::move(tls)),
      environment_(std::move(environment)),
      limits_(limits),
      certificateHook_(std::move(certificateHook)),
      manager_(std::make_unique<QNetworkAccessManager>()) {
    // The manager takes ownership of the factory. The factory gets its own copy of the lookup, as
    // post() needs one too for its early check.
    manager_->setProxyFactory(new EnvironmentProxyFactory(environment_));
    manager_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    // A finished reply must stay readable, since post() takes its status and body after the wait.
    // It is deleted along with the manager at the latest.
    manager_->setAutoDeleteReplies(false);
}

HttpClient::~HttpClient() {
    close();
}

// Ends the client for good: manager_ stays null, and a later post() is refused. Calling it again
// does no harm, so the destructor can call it after an explicit close.
void HttpClient::close() {
    // Aborting makes the reply finish while it still exists, before the manager that owns it is
    // destroyed.
    if (reply_) {
        reply_->abort();
    }
    // The manager owns the connection pool; destroying it closes every
    // socket, including a kept-alive one after a complete answer.
    manager_.reset();
}

// Runs when Qt's own check of the certificate found errors, so a chain that passes does not reach
// the hook. Returning without ignoreSslErrors() lets the handshake fail, which post() reports as
// Kind::Tls.
void HttpClient::onSslErrors(QNetworkReply* reply, const ReplyDeadlines* deadlines,
                             const QList<QSslError>& errors) {
    if (!certificateHook_) {
        return;
    }
    // After a redirect the certificate belongs to the new host, so the hook must be given the
    // current address and not the one first posted to.
    const QUrl connected = deadlines->currentUrl();
    const QByteArray der = reply->sslConfiguration().peerCertificate().toDer();
    // port(443) fills in the default when the address names no port.
    if (certificateHook_(connected.host(), connected.port(443), der)) {
        reply->ignoreSslErrors(errors);
    }
}

// The address and form are taken by value, so they live in the coroutine's frame and outlast the
// caller's own copies during the waits.
QCoro::Task<HttpResponse> HttpClient::post(QUrl url, MultipartForm form) {
    if (!manager_) {
        throw ExchangeError(Kind::Other, "The login client is already closed");
    }
    if (url.scheme() != QLatin1String("https")) {
        throw ExchangeError(Kind::Protocol, "The login address must use HTTPS");
    }
    // Asked here as well as in the factory because only this check can pass on the reason in
    // words; for a redirect's host the factory's unusable proxy simply makes the connection fail.
    if (const ProxyChoice proxy = proxyForUrl(url, environment_); proxy.type == ProxyChoice::Type::Unusable) {
        throw ExchangeError(Kind::Connection, proxy.problem.toStdString());
    }

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Must be set before the request is posted, as the connection takes its TLS settings from it.
    request.setSslConfiguration(tls_);
    request.setRawHeader("content-type", form.contentType);
    request.setRawHeader("content-length", QByteArray::number(form.contentLength));

    QNetworkReply* reply = manager_->post(request, form.body);
    reply_ = reply;
    const auto* deadlines = new ReplyDeadlines(reply, limits_);
    // The handler has to run directly inside the signal, because ignoreSslErrors() has no effect
    // once the handshake has been given up. A queued connection would come too late.
    connect(reply, &QNetworkReply::sslErrors, this, [this, reply, deadlines](const QList<QSslError>& errors) {
        onSslErrors(reply, deadlines, errors);
    });

    // The client may be destroyed during the waits, and the coroutine would still resume. This
    // guard tells it whether members can be touched.
    QPointer self(this);
    co_await qCoro(reply).waitForFinished();
    // The reply may have finished inside one of its own signals; continue
    // from the event loop so closing cannot pull objects from under it.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // self is tested first, since reply_ is itself a member of the client.
    if (!self || !reply_) {
        throw ExchangeError(Kind::Other, "The login was abandoned");
    }

    const QString host = deadlines->currentUrl().host();
    // A limit that was hit takes precedence over the reply's error, so a time-out keeps its own
    // kind and text.
    switch (deadlines->trip()) {
        case ReplyDeadlines::Trip::Connection:
            throw ExchangeError(Kind::Timeout,
                                QStringLiteral("Connection time-out: no connection to %1 within %2")
                                    .arg(host, describeLimit(limits_.connection))
                                    .toStdString());
        case ReplyDeadlines::Trip::ResponseHead:
            throw ExchangeError(Kind::Timeout,
                                QStringLiteral("Response time-out: no answer from %1 within %2 of sending")
                                    .arg(host, describeLimit(limits_.responseHead))
                                    .toStdString());
        case ReplyDeadlines::Trip::BodyTooLarge:
            throw ExchangeError(Kind::Protocol, QStringLiteral("The answer from %1 is larger than %2 bytes")
                                                    .arg(host)
                                                    .arg(limits_.maxBodyBytes)
                                                    .toStdString());
        case ReplyDeadlines::Trip::None:
            break;
    }

    // There is no status when no response head arrived, for example after a failed handshake; then
    // the reply's error alone describes the failure.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && isCompleteAnswer(reply->error(), status.toLongLong())) {
        co_return HttpResponse{status.toLongLong(), reply->readAll()};
    }
    throw ExchangeError(kindOf(reply->error()), reply->errorString().toStdString());
}

}  // namespace orvanta::app
