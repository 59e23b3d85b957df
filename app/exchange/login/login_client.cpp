#include "exchange/login/login_client.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPointer>

#include "exchange/transport/multipart_form.h"
#include "exchange/transport/strict_utf8.h"
#include "exchange/trust/authority_store.h"

namespace orvanta::app {

namespace {

using Kind = ExchangeError::Kind;

Q_LOGGING_CATEGORY(lcLogin, "orvanta.login")
Q_LOGGING_CATEGORY(lcTrust, "orvanta.trust")

QString clientName(CertificateCheck check) {
    return check == CertificateCheck::Validating ? QStringLiteral("validating client")
                                                 : QStringLiteral("fallback client");
}

// An address as the support log keeps it: a redirect's query or fragment
// may carry a token, and user information a password.
QString addressForLog(const QUrl& url) {
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

QString verdictText(const CertificateVerdict& verdict) {
    switch (verdict.outcome) {
        case CertificateVerdict::Outcome::Validated:
            return QStringLiteral("validated");
        case CertificateVerdict::Outcome::Pinned:
            return QStringLiteral("accepted by a pin");
        case CertificateVerdict::Outcome::Refused:
            break;
    }
    return QStringLiteral("refused");
}

// Where one attempt went and how each certificate on the way was judged.
void logHops(const HttpClient& client) {
    int number = 0;
    for (const HopRecord& hop : client.hops()) {
        ++number;
        if (!hop.certificate) {
            qCInfo(lcTrust).noquote() << QStringLiteral("hop %1 to %2: no certificate was judged")
                                             .arg(number)
                                             .arg(addressForLog(hop.url));
            continue;
        }
        const CertificateVerdict& verdict = *hop.certificate;
        qCInfo(lcTrust).noquote() << QStringLiteral("hop %1 to %2: the certificate of %3 (SHA-256 %4) %5: %6")
                                         .arg(number)
                                         .arg(addressForLog(hop.url), verdict.host,
                                              fingerprintText(verdict.sha256), verdictText(verdict),
                                              verdict.reason);
    }
}

QString kindText(Kind kind) {
    switch (kind) {
        case Kind::Tls:
            return QStringLiteral("tls");
        case Kind::Timeout:
            return QStringLiteral("time-out");
        case Kind::Connection:
            return QStringLiteral("connection");
        case Kind::Protocol:
            return QStringLiteral("protocol");
        case Kind::Decoding:
            return QStringLiteral("decoding");
        case Kind::Other:
            break;
    }
    return QStringLiteral("other");
}

// The TLS both clients use. The chain the server presents is judged by the
// validation the dashboard's pages share, against the authorities it read
// off the GUI thread, and by nothing else. The TLS layer is given no
// authority of its own (it would look roots up on disk during the
// handshake, by rules of its own), so it objects to every chain; the hop
// then asks the shared validation and lets the handshake go on only for a
// chain that validates, or that the fallback's pin rule accepts. A refused
// chain ends the handshake before any byte of the request is sent.
QSslConfiguration loginTls() {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::SecureProtocols);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setCaCertificates({});
    tls.setAllowedNextProtocols({QByteArray(QSslConfiguration::NextProtocolHttp1_1)});
    return tls;
}

// A login's attempt: the form posted through `client`, with a boundary of
// its own, and how it went in the support log.
QCoro::Task<HttpResponse> postForm(HttpClient& client, QUrl url, FormFields fields) {
    const QString attemptName =
        QStringLiteral("login attempt with the %1 to %2").arg(clientName(client.check()), addressForLog(url));
    qCInfo(lcLogin).noquote() << attemptName << "starts";
    QElapsedTimer elapsed;
    elapsed.start();
    HttpResponse response;
    try {
        response = co_await client.post(std::move(url), encodeMultipartForm(fields, makeBoundary()));
    } catch (const ExchangeError& error) {
        logHops(client);
        // Not a warning yet: a refused certificate is how every login through
        // a pin begins. The login's own outcome says whether it failed.
        qCInfo(lcLogin).noquote() << QStringLiteral("%1 failed after %2 ms (%3): %4")
                                         .arg(attemptName)
                                         .arg(elapsed.elapsed())
                                         .arg(kindText(error.kind()), QString::fromUtf8(error.what()));
        throw;
    }
    logHops(client);
    qCInfo(lcLogin).noquote() << QStringLiteral("%1 answered HTTP %2 in %3 ms, %4 bytes")
                                     .arg(attemptName)
                                     .arg(response.statusCode)
                                     .arg(elapsed.elapsed())
                                     .arg(response.body.size());
    co_return response;
}

// What the support log says of the order's one decision.
void logDecision(const AttemptReport& report) {
    if (!report.error || report.client != CertificateCheck::Validating) {
        return;
    }
    if (report.fallbackFollows) {
        qCInfo(lcLogin) << "the failure is retried once with the fallback client";
    } else {
        qCInfo(lcLogin) << "the failure is not one the fallback may retry; the login ends";
    }
}

}  // namespace

Attempt postingLoginForm(QUrl url, FormFields fields) {
    return [url = std::move(url), fields = std::move(fields)](HttpClient& client) {
        return postForm(client, url, fields);
    };
}

LoginClient::LoginClient(std::shared_ptr<const TrustPolicy> trust, Limits limits,
                         EnvironmentLookup environment, AttemptListener listener, QObject* parent)
    : QObject(parent),
      trust_(std::move(trust)),
      limits_(limits),
      environment_(std::move(environment)),
      listener_(std::move(listener)) {}

void LoginClient::prepare() const {
    tls();
    if (trust_->authorities()) {
        trust_->authorities()->prepare();
    }
}

const QSslConfiguration& LoginClient::tls() const {
    if (!tls_) {
        tls_ = loginTls();
    }
    return *tls_;
}

std::unique_ptr<HttpClient> LoginClient::secureClient() const {
    return std::make_unique<HttpClient>(trust_, CertificateCheck::Validating, tls(), environment_, limits_);
}

std::unique_ptr<HttpClient> LoginClient::fallbackClient() const {
    return std::make_unique<HttpClient>(trust_, CertificateCheck::Fallback, tls(), environment_, limits_);
}

QCoro::Task<ApiResult> LoginClient::postLogin(QUrl url, FormFields fields) {
    const HttpResponse response =
        co_await runInOrder(postingLoginForm(std::move(url), std::move(fields)), logDecision);
    std::optional<QString> text = decodeStrictUtf8(response.body);
    if (!text) {
        throw ExchangeError(Kind::Decoding, "The answer from the login service is not valid UTF-8 text");
    }
    co_return ApiResult{response.statusCode, std::move(*text)};
}

QCoro::Task<HttpResponse> LoginClient::inLoginOrder(Attempt attempt) {
    return runInOrder(std::move(attempt), {});
}

QCoro::Task<HttpResponse> LoginClient::runInOrder(Attempt attempt, AttemptListener heard) {
    QPointer self(this);
    // The failure is judged even when this client went while it waited.
    const std::shared_ptr<const TrustPolicy> trust = trust_;
    std::unique_ptr<HttpClient> client = secureClient();
    for (;;) {
        AttemptReport report;
        report.client = client->check();
        std::optional<HttpResponse> response;
        try {
            response = co_await attempt(*client);
            report.status = response->statusCode;
        } catch (const ExchangeError& error) {
            report.error = error;
            // One more attempt, and never a third.
            report.fallbackFollows =
                report.client == CertificateCheck::Validating && trust->mayRetryWithFallback(error);
        }
        client->close();
        report.hops = client->hops();
        if (heard) {
            heard(report);
        }
        if (self && listener_) {
            listener_(report);
        }
        if (report.error && !report.fallbackFollows) {
            throw *report.error;
        }
        if (!self) {
            throw abandonedError();
        }
        if (!report.fallbackFollows) {
            co_return *std::move(response);
        }
        client = fallbackClient();
    }
}

}  // namespace orvanta::app
