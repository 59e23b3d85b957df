/*
 * Scripted replacements for starting a process and for posting a login, written as coroutines that
 * can wait on a released signal. A call is recorded first, then finishes from a stored outcome or
 * suspends until the test stores one and emits the signal. Storing has to come before emitting,
 * because a resumed coroutine reads the stored value.
 */
#include "fakes.h"

#include <QPointer>
#include <utility>

#include <qcoro/qcorosignal.h>

namespace orvanta::app::testing {

QCoro::Task<ProcessOutcome> FakeProcessRunner::run(ProcessCommand command) {
    commands.append(std::move(command));
    QPointer self(this);
    if (!outcome_ && !failing_) {
        co_await qCoro(this, &FakeProcessRunner::released);
        // The runner may be destroyed during the wait, so no member may be touched before this
        // check.
        if (!self) {
            throw ProcessStartError("runner gone");
        }
    }
    if (failing_) {
        throw ProcessStartError("cannot start the listing program");
    }
    co_return *outcome_;
}

void FakeProcessRunner::finish(ProcessOutcome outcome) {
    outcome_ = std::move(outcome);
    emit released();
}

void FakeProcessRunner::fail() {
    failing_ = true;
    emit released();
}

QCoro::Task<ApiResult> FakeLoginExchange::postLogin(QUrl url, FormFields fields) {
    calls.append(Call{std::move(url), std::move(fields)});
    if (holding_ || !answer_) {
        QPointer self(this);
        ++waiting;
        co_await qCoro(this, &FakeLoginExchange::released);
        if (!self) {
            throw ExchangeError(ExchangeError::Kind::Other, "exchange gone");
        }
        // Skipped when the exchange is gone, since the counter went with it.
        --waiting;
    }
    co_return deliver(*answer_);
}

ApiResult FakeLoginExchange::deliver(const Answer& answer) {
    if (const auto* description = std::get_if<std::string>(&answer)) {
        throw ExchangeError(ExchangeError::Kind::Connection, *description);
    }
    return std::get<ApiResult>(answer);
}

void FakeLoginExchange::answerWith(ApiResult result) {
    answer_ = std::move(result);
    holding_ = false;
}

void FakeLoginExchange::throwWith(const std::string& description) {
    answer_ = description;
    holding_ = false;
}

void FakeLoginExchange::holdCalls() {
    holding_ = true;
}

// Leaves holding_ as it was, so after holdCalls(), or before any answerWith(), a later call waits
// again although an answer is stored.
void FakeLoginExchange::release(ApiResult result) {
    answer_ = std::move(result);
    emit released();
}

void FakeLoginExchange::releaseWithError(const std::string& description) {
    answer_ = description;
    emit released();
}

QString listingWithEthernetAddress(const QString& address) {
    return QStringLiteral(
               "\"Connection Name\",\"Network Adapter\",\"Physical Address\",\"Transport Name\"\r\n"
               "\"Ethernet\",\"Test Adapter\",\"%1\",\"\\Device\\Tcpip_{0}\"\r\n")
        .arg(address);
}

}  // namespace orvanta::app::testing
