#pragma once

#include <QObject>
#include <QSslConfiguration>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "exchange/login/login_exchange.h"
#include "exchange/transport/exchange_limits.h"
#include "exchange/transport/http_client.h"
#include "exchange/transport/proxy_choice.h"
#include "exchange/trust/trust_policy.h"

namespace orvanta::app {

// How one attempt of an exchange in the login's order went.
struct AttemptReport {
    CertificateCheck client = CertificateCheck::Validating;
    // Every hop of the attempt, also after a failure.
    std::vector<HopRecord> hops;
    // The answer's status when it answered; otherwise the error.
    std::optional<qint64> status;
    std::optional<ExchangeError> error;
    // This failure earned the one attempt with the fallback client.
    bool fallbackFollows = false;
};

// Hears each attempt as it ends.
using AttemptListener = std::function<void(const AttemptReport& report)>;

// What one attempt sends through the client it is given; it throws
// ExchangeError when the attempt fails. Called afresh for each attempt.
using Attempt = std::function<QCoro::Task<HttpResponse>(HttpClient& client)>;

// A login's attempt: posts the form, with a boundary of its own each time,
// and says in the support log how it went.
Attempt postingLoginForm(QUrl url, FormFields fields);

// Sends over HTTPS in the login's order. A validating client goes first;
// only a failure the trust policy lets be retried earns exactly one more
// attempt, with a client that accepts a failed certificate only when the
// policy does. The login posts its form this way, and the readiness check
// its request without a body.
class LoginClient : public QObject, public LoginExchange {
    Q_OBJECT

public:
    using Limits = ExchangeLimits;

    // Trusts what `trust` says and takes the proxy from `environment`;
    // `listener`, when given, hears how each attempt went.
    LoginClient(std::shared_ptr<const TrustPolicy> trust, Limits limits, EnvironmentLookup environment,
                AttemptListener listener = {}, QObject* parent = nullptr);

    QCoro::Task<ApiResult> postLogin(QUrl url, FormFields fields) override;

    // Runs `attempt` in the login's order and gives back the answer of the
    // last attempt made, or throws its error.
    QCoro::Task<HttpResponse> inLoginOrder(Attempt attempt);

    // The clients of the two attempts, as the order makes them.
    std::unique_ptr<HttpClient> secureClient() const;
    std::unique_ptr<HttpClient> fallbackClient() const;
    // Loads the TLS library and starts reading the authorities now, not at
    // the first login: both stay out of the client's start, and a
    // moderator's typing is time enough for them.
    void prepare() const;

private:
    // The order, with `heard` told of each attempt besides the listener.
    QCoro::Task<HttpResponse> runInOrder(Attempt attempt, AttemptListener heard);
    const QSslConfiguration& tls() const;

    std::shared_ptr<const TrustPolicy> trust_;
    Limits limits_;
    // Made on first use: making it loads the TLS library.
    mutable std::optional<QSslConfiguration> tls_;
    EnvironmentLookup environment_;
    AttemptListener listener_;
};

}  // namespace orvanta::app
