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
    ExchangeError(Kind kind, const std::string& description, std::string transportReport = {})
        : std::runtime_error(description), kind_(kind), transportReport_(std::move(transportReport)) {}
    Kind kind() const { return kind_; }
    // What the socket and TLS library themselves said about the connection,
    // when they said anything. Never holds bytes the server sent, unlike
    // what(), which may quote a status line or a header value.
    const std::string& transportReport() const { return transportReport_; }

private:
    Kind kind_;
    std::string transportReport_;
};

// How an exchange ends when its owner gave it up before the answer: the
// client closed, the hop dropped or the login screen gone.
inline ExchangeError abandonedError() {
    return ExchangeError(ExchangeError::Kind::Other, "The login was abandoned");
}

}  // namespace orvanta::app
