#include "login/login_screen_state.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <exception>
#include <utility>
#include <variant>

#include "discovery/adapter_listing.h"
#include "discovery/adapter_listing_command.h"
#include "discovery/process_runner.h"
#include "exchange/login/login_exchange.h"
#include "login/answer/body_mask.h"
#include "login/answer/login_answer.h"

namespace orvanta::app {

namespace {

Q_LOGGING_CATEGORY(lcDiscovery, "orvanta.discovery")
Q_LOGGING_CATEGORY(lcLogin, "orvanta.login")

const QString kFetchingMacText = QStringLiteral("Fetching MAC Address...");
const QString kMacCopiedMessage = QStringLiteral("MAC Copied");

// Texts of the MAC panel that are no adapter address. "MAC Error" is sent on
// purpose: the service decides what to make of it.
bool isRefusedMacText(const QString& macText) {
    // The placeholder shown while the lookup runs contains "Fetching", so a login cannot go out
    // before the lookup has ended. The comparison is case-sensitive.
    for (const char* marker : {"Not Found", "Fetching", "Required"}) {
        if (macText.contains(QLatin1String(marker))) {
            return true;
        }
    }
    return false;
}

}  // namespace

LoginScreenState::LoginScreenState(QObject* parent)
    : QObject(parent),
      userIdController_(new TextFieldController(this)),
      passwordController_(new TextFieldController(this)),
      macAddress_(kFetchingMacText) {
    for (TextFieldController* field : {userIdController_, passwordController_}) {
        connect(field, &TextFieldController::textChanged, this, [this, field] {
            if (!field->text().isEmpty()) {
                prepareForLoginOnce();
            }
            reportIdle();
        });
    }
    connect(this, &LoginScreenState::loadingChanged, this, &LoginScreenState::reportIdle);
    connect(passwordController_, &TextFieldController::textChanged, this,
            [this] { setSelectPasswordOnFocus(false); });
}

void LoginScreenState::setSelectPasswordOnFocus(bool select) {
    if (selectPasswordOnFocus_ != select) {
        selectPasswordOnFocus_ = select;
        emit selectPasswordOnFocusChanged();
    }
}

LoginScreenState::~LoginScreenState() {
    if (services_.reportIdle && reportedIdle_.value_or(false)) {
        services_.reportIdle(this, false);
    }
}

void LoginScreenState::reportIdle() {
    const bool idle =
        userIdController_->text().isEmpty() && passwordController_->text().isEmpty() && !loading_;
    if (services_.reportIdle && reportedIdle_ != idle) {
        reportedIdle_ = idle;
        services_.reportIdle(this, idle);
    }
}

void LoginScreenState::classBegin() {
    services_ = providedLoginScreenServices(*this);
}

void LoginScreenState::componentComplete() {
    reportIdle();
    getMacAddress();
    // On the next turn of the event loop: the browser's plug-in registers
    // once the shell is up, and the first frame does not wait for this.
    QTimer::singleShot(0, this, [this] {
        if (services_.browserProblem) {
            setBrowserProblem(services_.browserProblem().value_or(QString()));
        }
    });
}

void LoginScreenState::setBrowserProblem(const QString& problem) {
    if (browserProblem_ != problem) {
        // Stored before the signal goes out, so a handler that reads the property sees the new
        // value. The other setters keep the same order.
        browserProblem_ = problem;
        emit browserProblemChanged();
    }
}

void LoginScreenState::setMacAddress(const QString& macAddress) {
    if (macAddress_ != macAddress) {
        macAddress_ = macAddress;
        emit macAddressChanged();
    }
}

void LoginScreenState::setMacLoading(bool macLoading) {
    if (macLoading_ != macLoading) {
        macLoading_ = macLoading;
        emit macLoadingChanged();
    }
}

void LoginScreenState::setLoading(bool loading) {
    if (loading_ != loading) {
        loading_ = loading;
        emit loadingChanged();
    }
}

void LoginScreenState::setObscurePassword(bool obscurePassword) {
    if (obscurePassword_ != obscurePassword) {
        obscurePassword_ = obscurePassword;
        emit obscurePasswordChanged();
    }
}

void LoginScreenState::prepareForLoginOnce() {
    // The flag is set only when the service exists, and before the call, so a change of text
    // during the call cannot start the preparation twice.
    if (!preparedForLogin_ && services_.prepareForLogin) {
        preparedForLogin_ = true;
        services_.prepareForLogin();
    }
}

void LoginScreenState::toggleObscurePassword() {
    setObscurePassword(!obscurePassword_);
}

void LoginScreenState::startLogin() {
    // login() sets the flag before its first suspension, so a second press during the exchange
    // finds it set and is ignored.
    if (!loading_) {
        login();
    }
}

void LoginScreenState::copyMacAddress() {
    // A failed clipboard write is not reported: the message shows regardless.
    if (services_.clipboard) {
        // Copies the panel's text as it stands, which may be a placeholder or an error text
        // instead of an address.
        services_.clipboard->setText(macAddress_);
    }
    emit transientMessageRequested(kMacCopiedMessage);
}

void LoginScreenState::showError(const QString& message) {
    // The field keeps the refused password; typing the right one replaces it.
    setSelectPasswordOnFocus(!passwordController_->text().isEmpty());
    emit errorDialogRequested(message);
}

QCoro::Task<> LoginScreenState::getMacAddress() {
    // Becomes null when the screen is destroyed while the listing runs; the coroutine itself keeps
    // going.
    QPointer self(this);
    QString outcome = kMacNotFound.toString();
    QElapsedTimer elapsed;
    elapsed.start();
    try {
        if (services_.processRunner == nullptr) {
            // Thrown inside the try so that a missing runner takes the same path as a listing that
            // failed to start, and the panel still gets a text.
            throw ProcessStartError("no process runner");
        }
        const ProcessOutcome result = co_await services_.processRunner->run(adapterListingCommand());
        outcome = interpretAdapterListing(result.standardOutput, result.exitCode);
        qCInfo(lcDiscovery).noquote()
            << QStringLiteral("adapter address: %1 (the listing ended with %2 in %3 ms)")
                   .arg(outcome)
                   .arg(result.exitCode)
                   .arg(elapsed.elapsed());
    } catch (const std::exception& error) {
        outcome = kMacError.toString();
        qCWarning(lcDiscovery).noquote()
            << QStringLiteral("adapter address: %1 (the listing failed after %2 ms: %3)")
                   .arg(outcome)
                   .arg(elapsed.elapsed())
                   .arg(QString::fromUtf8(error.what()));
    } catch (...) {
        outcome = kMacError.toString();
        qCWarning(lcDiscovery).noquote() << "adapter address:" << outcome << "(the listing failed)";
    }
    // From the await down to here only locals are used. The members may be gone by now, so the
    // setters must stay below this check.
    if (!self) {
        co_return;
    }
    setMacAddress(outcome);
    setMacLoading(false);
}

QCoro::Task<> LoginScreenState::login() {
    const QString userId = userIdController_->text().trimmed();
    const QString password = passwordController_->text().trimmed();
    if (userId.isEmpty() || password.isEmpty()) {
        showError(kEnterCredentialsMessage);
        co_return;
    }
    const QString macText = macAddress_;
    if (isRefusedMacText(macText)) {
        showError(kMacNotFoundMessage);
        co_return;
    }
    setLoading(true);
    // Not the user id: a password typed into its field by mistake would
    // stay in the log.
    qCInfo(lcLogin).noquote() << QStringLiteral("login starts from %1").arg(macText);
    QElapsedTimer elapsed;
    elapsed.start();

    QPointer self(this);
    // The services outlive every screen; a copy keeps them reachable after
    // this screen has gone.
    const LoginScreenServices services = services_;
    try {
        if (services.loginExchange == nullptr) {
            throw std::runtime_error("no login service configured");
        }
        FormFields fields{{QStringLiteral("user_id"), userId},
                          {QStringLiteral("password"), password},
                          {QStringLiteral("mac_address"), macText}};
        const ApiResult result =
            co_await services.loginExchange->postLogin(QUrl(services.loginEndpoint), std::move(fields));
        if (services.debugPrint) {
            for (const QString& line : loginDiagnosticLines(result, password)) {
                services.debugPrint(line);
            }
        }
        const auto verdict = interpretLoginAnswer(result, services.defaultDashboardUrl);
        if (const auto* failure = std::get_if<LoginFailure>(&verdict)) {
            // The dialog shows the centre's words as they came; the log gets
            // them masked like the BODY line. The message may be a whole
            // error page, which the BODY line has in full.
            constexpr qsizetype kLoggedCharacters = 300;
            qCInfo(lcLogin).noquote()
                << QStringLiteral("login refused after %1 ms: %2")
                       .arg(elapsed.elapsed())
                       .arg(maskedForLog(failure->message, password, kLoggedCharacters));
            if (self) {
                self->showError(failure->message);
            }
        } else if (self && services.openDashboard) {
            qCInfo(lcLogin).noquote()
                << QStringLiteral("login granted after %1 ms: the dashboard opens").arg(elapsed.elapsed());
            services.openDashboard(std::get<SessionHandoff>(verdict));
        }
    } catch (const std::exception& error) {
        qCWarning(lcLogin).noquote() << QStringLiteral("login failed after %1 ms: %2")
                                            .arg(elapsed.elapsed())
                                            .arg(maskedForLog(QString::fromUtf8(error.what()), password));
        if (self) {
            self->showError(apiErrorMessage(QString::fromUtf8(error.what())));
        }
    } catch (...) {
        if (self) {
            self->showError(apiErrorMessage(QStringLiteral("unknown error")));
        }
    }
    if (self) {
        self->setLoading(false);
    }
}

}  // namespace orvanta::app
