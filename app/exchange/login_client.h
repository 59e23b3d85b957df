#pragma once

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <memory>

#include "exchange/login_exchange.h"
#include "exchange/http_client.h"
#include "exchange/login_settings.h"
#include "exchange/proxy_choice.h"
#include "exchange/reply_deadlines.h"

namespace orvanta::app {

// Posts the login form over HTTPS. A validating client goes first; only a
// certificate or handshake failure earns exactly one more attempt, with a
// client that accepts a failed certificate only when it is pinned for one of
// the fallback hosts.
class LoginClient : public QObject, public LoginExchange {
    Q_OBJECT

public:
    using Limits = ExchangeLimits;

    // The process's settings, the production limits, the system's roots plus
    // any from ORVANTA_EXTRA_CA_FILE, and the process environment's proxy.
    explicit LoginClient(QObject* parent = nullptr);
    LoginClient(LoginSettings settings, Limits limits, QList<QSslCertificate> extraTrustedRoots,
                EnvironmentLookup environment, QObject* parent = nullptr);

    QCoro::Task<ApiResult> postLogin(QUrl url, FormFields fields) override;

protected:
    // One exchange with the given client, which it closes whatever happens.
    virtual QCoro::Task<ApiResult> attempt(std::unique_ptr<HttpClient> client, QUrl url, FormFields fields);

    std::unique_ptr<HttpClient> secureClient() const;
    std::unique_ptr<HttpClient> fallbackClient() const;

private:
    LoginSettings settings_;
    Limits limits_;
    QSslConfiguration tls_;
    EnvironmentLookup environment_;
};

}  // namespace orvanta::app
