#include "exchange/login_client.h"

#include <QPointer>
#include <QSslCertificate>

#include "exchange/multipart_form.h"
#include "exchange/strict_utf8.h"

namespace orvanta::app {

namespace {

using Kind = ExchangeError::Kind;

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
            throw;
        }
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
    HttpResponse response =
        co_await client->post(std::move(url), encodeMultipartForm(fields, makeBoundary()));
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
