#include "exchange/login_client.h"

#include <QPointer>
#include <cstdio>

#include "exchange/cert_error.h"
#include "exchange/multipart_form.h"
#include "exchange/strict_utf8.h"
#include "exchange/trusted_roots.h"

namespace orvanta::app {

namespace {

using Kind = ExchangeError::Kind;

QString processEnvironment(const char* name) {
    return qEnvironmentVariable(name);
}

QSslConfiguration tlsWithRoots(const QList<QSslCertificate>& extraTrustedRoots) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::SecureProtocols);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!extraTrustedRoots.isEmpty()) {
        // Qt loads the system's roots on demand only while the list is
        // untouched; adding to it needs the system's roots spelt out.
        // Reading them is slow, and they do not change while the process runs.
        static const QList<QSslCertificate> systemRoots = QSslConfiguration::systemCaCertificates();
        tls.setCaCertificates(systemRoots + extraTrustedRoots);
    }
    return tls;
}

ExchangeError abandoned() {
    return ExchangeError(Kind::Other, "The login was abandoned");
}

}  // namespace

LoginClient::LoginClient(QObject* parent)
    : LoginClient(LoginSettings::current(), Limits{},
                  loadExtraTrustedRoots(
                      processEnvironment,
                      [](const QString& problem) { std::fprintf(stderr, "%s\n", qUtf8Printable(problem)); }),
                  processEnvironment, parent) {}

LoginClient::LoginClient(LoginSettings settings, Limits limits, QList<QSslCertificate> extraTrustedRoots,
                         EnvironmentLookup environment, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      limits_(limits),
      tls_(tlsWithRoots(extraTrustedRoots)),
      environment_(std::move(environment)) {}

std::unique_ptr<HttpClient> LoginClient::secureClient() const {
    return std::make_unique<HttpClient>(tls_, environment_, limits_);
}

std::unique_ptr<HttpClient> LoginClient::fallbackClient() const {
    return std::make_unique<HttpClient>(
        tls_, environment_, limits_, [settings = settings_](const QString& host, int, const QByteArray& der) {
            return acceptsPinnedCertificate(settings, host, der);
        });
}

QCoro::Task<ApiResult> LoginClient::postLogin(QUrl url, FormFields fields) {
    QPointer self(this);
    try {
        ApiResult result = co_await attempt(secureClient(), url, fields);
        if (!self) {
            throw abandoned();
        }
        co_return result;
    } catch (const ExchangeError& error) {
        if (!isCertError(error)) {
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
