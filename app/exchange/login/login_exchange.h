#pragma once

#include <QUrl>

#include <qcoro/qcorotask.h>

#include "exchange/api_result.h"

namespace orvanta::app {

// Posts a login form and gives back the answer; throws ExchangeError. The
// login screen reaches the HTTPS client only through this.
class LoginExchange {
public:
    virtual ~LoginExchange() = default;
    virtual QCoro::Task<ApiResult> postLogin(QUrl url, FormFields fields) = 0;
};

}  // namespace orvanta::app
