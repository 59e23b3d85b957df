#pragma once

#include <QString>
#include <QtGlobal>
#include <stdexcept>
#include <utility>
#include <vector>

namespace orvanta::app {

// The outcome of one login exchange: any status code is a result.
struct ApiResult {
    qint64 statusCode = 0;
    QString body;
};

// Form fields in the order they are sent.
using FormFields = std::vector<std::pair<QString, QString>>;

// A transport failure of the exchange. what() is the text shown to the user;
// kind() lets callers branch without reading the words.
class ExchangeError : public std::runtime_error {
public:
    enum class Kind { Tls, Timeout, Connection, Protocol, Decoding, Other };
    ExchangeError(Kind kind, const std::string& description) : std::runtime_error(description), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

}  // namespace orvanta::app
