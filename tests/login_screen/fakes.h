// Stand-ins for what a login screen reaches outside itself: each records what
// it was asked and answers when the test says so.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

#include "discovery/process_runner.h"
#include "exchange/login/login_exchange.h"
#include "login/login_services.h"

namespace orvanta::app::testing {

// A discovery whose outcome the test hands over with finish() or fail(); until
// then the screen stays in its interim state.
class FakeProcessRunner : public QObject, public ProcessRunner {
    Q_OBJECT
public:
    QCoro::Task<ProcessOutcome> run(ProcessCommand command) override;

    // The outcome of the runs that have started and of every later one.
    void finish(ProcessOutcome outcome);
    // The program could not be started, for pending and later runs.
    void fail();

    QList<ProcessCommand> commands;

signals:
    void released();

private:
    std::optional<ProcessOutcome> outcome_;
    bool failing_ = false;
};

// The login exchange. Each call either waits for release() or answers at once
// when an answer has been given beforehand with answerWith()/throwWith().
class FakeLoginExchange : public QObject, public LoginExchange {
    Q_OBJECT
public:
    struct Call {
        QUrl url;
        FormFields fields;
    };

    QCoro::Task<ApiResult> postLogin(QUrl url, FormFields fields) override;

    // Later calls answer at once with this.
    void answerWith(ApiResult result);
    void throwWith(const std::string& description);
    // Calls made from now on wait until release().
    void holdCalls();
    // Lets every waiting call finish with the given answer.
    void release(ApiResult result);
    void releaseWithError(const std::string& description);

    QList<Call> calls;
    int waiting = 0;

signals:
    void released();

private:
    using Answer = std::variant<ApiResult, std::string>;
    static ApiResult deliver(const Answer& answer);

    std::optional<Answer> answer_;
    bool holding_ = true;
};

class FakeClipboard : public Clipboard {
public:
    void setText(const QString& text) override { writes.append(text); }
    QStringList writes;
};

// The first lines of a listing in the adapter listing's CSV form, with one
// Ethernet connection of the given address.
QString listingWithEthernetAddress(const QString& address);

}  // namespace orvanta::app::testing
