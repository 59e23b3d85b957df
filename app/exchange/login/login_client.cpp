#include "exchange/login/login_client.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPointer>
#include <QSslCertificate>

#include "exchange/transport/multipart_form.h"
#include "exchange/transport/strict_utf8.h"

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

// The TLS both clients use: validation against the policy's roots, which
// are the system's (loaded by Qt on demand) unless the policy names its own.
QSslConfiguration tlsTrusting(const TrustPolicy& trust) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::SecureProtocols);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setAllowedNextProtocols({QByteArray(QSslConfiguration::NextProtocolHttp1_1)});
    if (!trust.rootsPem().isEmpty()) {
        // Exactly these, in place of the system's: a bundle without a
        // readable certificate trusts nothing rather than everything.
        tls.setCaCertificates(QSslCertificate::fromData(trust.rootsPem(), QSsl::Pem));
    }
    return tls;
}

ExchangeError abandoned() {
    return ExchangeError(Kind::Other, "The login was abandoned");
}

}  // namespace

LoginClient::LoginClient(std::shared_ptr<const TrustPolicy> trust, Limits limits,
                         EnvironmentLookup environment, QObject* parent)
    : QObject(parent), trust_(std::move(trust)), limits_(limits), environment_(std::move(environment)) {}

void LoginClient::prepare() const {
    tls();
}

const QSslConfiguration& LoginClient::tls() const {
    if (!tls_) {
        tls_ = tlsTrusting(*trust_);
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
    QPointer self(this);
    // The failure is judged even when this client went while it waited.
    const std::shared_ptr<const TrustPolicy> trust = trust_;
    try {
        ApiResult result = co_await attempt(secureClient(), url, fields);
        if (!self) {
            throw abandoned();
        }
        co_return result;
    } catch (const ExchangeError& error) {
        if (!trust->mayRetryWithFallback(error)) {
            qCInfo(lcLogin) << "the failure is not one the fallback may retry; the login ends";
            throw;
        }
        qCInfo(lcLogin) << "the failure is retried once with the fallback client";
    }
    if (!self) {
        throw abandoned();
    }
    ApiResult result = co_await attempt(fallbackClient(), std::move(url), std::move(fields));
    if (!self) {
        throw abandoned();
    }
    co_return result;
}

QCoro::Task<ApiResult> LoginClient::attempt(std::unique_ptr<HttpClient> client, QUrl url, FormFields fields) {
    QPointer self(this);
    const QString attemptName = QStringLiteral("login attempt with the %1 to %2")
                                    .arg(clientName(client->check()), addressForLog(url));
    qCInfo(lcLogin).noquote() << attemptName << "starts";
    QElapsedTimer elapsed;
    elapsed.start();
    HttpResponse response;
    try {
        response = co_await client->post(std::move(url), encodeMultipartForm(fields, makeBoundary()));
    } catch (const ExchangeError& error) {
        logHops(*client);
        // Not a warning yet: a refused certificate is how every login through
        // a pin begins. The login's own outcome says whether it failed.
        qCInfo(lcLogin).noquote() << QStringLiteral("%1 failed after %2 ms (%3): %4")
                                         .arg(attemptName)
                                         .arg(elapsed.elapsed())
                                         .arg(kindText(error.kind()), QString::fromUtf8(error.what()));
        throw;
    }
    logHops(*client);
    qCInfo(lcLogin).noquote() << QStringLiteral("%1 answered HTTP %2 in %3 ms, %4 bytes")
                                     .arg(attemptName)
                                     .arg(response.statusCode)
                                     .arg(elapsed.elapsed())
                                     .arg(response.body.size());
    client->close();
    if (!self) {
        throw abandoned();
    }
    std::optional<QString> text = decodeStrictUtf8(response.body);
    if (!text) {
        throw ExchangeError(Kind::Decoding, "The answer from the login service is not valid UTF-8 text");
    }
    co_return ApiResult{response.statusCode, std::move(*text)};
}

}  // namespace orvanta::app
