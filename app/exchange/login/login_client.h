#pragma once

#include <QObject>
#include <QSslConfiguration>
#include <memory>
#include <optional>

#include "exchange/login/login_exchange.h"
#include "exchange/transport/exchange_limits.h"
#include "exchange/transport/http_client.h"
#include "exchange/transport/proxy_choice.h"
#include "exchange/trust/trust_policy.h"

namespace orvanta::app {

// Posts the login form over HTTPS. A validating client goes first; only a
// failure the trust policy lets be retried earns exactly one more attempt,
// with a client that accepts a failed certificate only when the policy does.
class LoginClient : public QObject, public LoginExchange {
    Q_OBJECT

public:
    using Limits = ExchangeLimits;

    // Trusts what `trust` says and takes the proxy from `environment`.
    LoginClient(std::shared_ptr<const TrustPolicy> trust, Limits limits, EnvironmentLookup environment,
                QObject* parent = nullptr);

    QCoro::Task<ApiResult> postLogin(QUrl url, FormFields fields) override;

    // The clients of the two attempts, as a login makes them: the readiness
    // check sends its request without a body through the same ones, in the
    // same order.
    std::unique_ptr<HttpClient> secureClient() const;
    std::unique_ptr<HttpClient> fallbackClient() const;
    // Loads the TLS library now, not at the first login: it stays out of
    // the client's start, and a moderator's typing is time enough for it.
    void prepare() const;

protected:
    // One exchange with the given client, which it closes whatever happens.
    virtual QCoro::Task<ApiResult> attempt(std::unique_ptr<HttpClient> client, QUrl url, FormFields fields);

private:
    std::shared_ptr<const TrustPolicy> trust_;
    const QSslConfiguration& tls() const;

    Limits limits_;
    // Made on first use: making it loads the TLS library.
    mutable std::optional<QSslConfiguration> tls_;
    EnvironmentLookup environment_;
};

}  // namespace orvanta::app
