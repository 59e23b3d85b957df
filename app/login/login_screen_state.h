#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "login/login_services.h"

namespace orvanta::app {

// The text behind one text field; owned by the screen's state.
class TextFieldController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged FINAL)
    QML_ELEMENT
    QML_UNCREATABLE("owned by a screen's state")
public:
    using QObject::QObject;
    QString text() const { return text_; }
    void setText(const QString& text) {
        if (text_ != text) {
            text_ = text;
            emit textChanged();
        }
    }
signals:
    void textChanged();

private:
    QString text_;
};

// The login screen's state: the two fields, the adapter address, the busy
// flag and the password's visibility. The screen (LoginScreen.qml) only lays
// these out and forwards presses; every rule lives here.
class LoginScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(orvanta::app::TextFieldController* userIdController READ userIdController CONSTANT FINAL)
    Q_PROPERTY(orvanta::app::TextFieldController* passwordController READ passwordController CONSTANT FINAL)
    Q_PROPERTY(QString macAddress READ macAddress NOTIFY macAddressChanged FINAL)
    Q_PROPERTY(bool macLoading READ macLoading NOTIFY macLoadingChanged FINAL)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged FINAL)
    Q_PROPERTY(bool obscurePassword READ obscurePassword NOTIFY obscurePasswordChanged FINAL)
    // The password field holds the password of a login that failed: when
    // the field gets the keyboard back its text is selected, so that what
    // the moderator types next replaces it. Until the text changes.
    Q_PROPERTY(
        bool selectPasswordOnFocus READ selectPasswordOnFocus NOTIFY selectPasswordOnFocusChanged FINAL)
    // Why the dashboard's browser cannot start on this PC, with what to do;
    // empty when it can. Known before the moderator logs in.
    Q_PROPERTY(QString browserProblem READ browserProblem NOTIFY browserProblemChanged FINAL)

public:
    explicit LoginScreenState(QObject* parent = nullptr);
    ~LoginScreenState() override;

    TextFieldController* userIdController() const { return userIdController_; }
    TextFieldController* passwordController() const { return passwordController_; }
    QString macAddress() const { return macAddress_; }
    bool macLoading() const { return macLoading_; }
    bool loading() const { return loading_; }
    bool obscurePassword() const { return obscurePassword_; }
    QString browserProblem() const { return browserProblem_; }
    bool selectPasswordOnFocus() const { return selectPasswordOnFocus_; }

    // The visibility toggle.
    Q_INVOKABLE void toggleObscurePassword();
    // The LOGIN button and Enter in the password field: either starts a
    // login unless one is running.
    Q_INVOKABLE void startLogin();
    // The copy button: the panel's text to the clipboard, then "MAC Copied".
    Q_INVOKABLE void copyMacAddress();

    // Opens the "Failed" dialog with the message, without waiting for it;
    // nothing happens once the screen has gone.
    void showError(const QString& message);

    // Finds the adapter address once; every outcome ends in the MAC panel.
    QCoro::Task<> getMacAddress();
    // The login action; reports every failure itself.
    QCoro::Task<> login();

    // Takes the services provided to the QML engine that creates the state.
    void classBegin() override;
    // Starts finding the adapter address and asks whether the browser can
    // start here.
    void componentComplete() override;

signals:
    void macAddressChanged();
    void macLoadingChanged();
    void loadingChanged();
    void obscurePasswordChanged();
    void browserProblemChanged();
    void selectPasswordOnFocusChanged();
    void errorDialogRequested(const QString& message);
    void transientMessageRequested(const QString& message);

private:
    // Every change of a field goes through its setter, which tells the
    // screen only when the value changed.
    void setMacAddress(const QString& macAddress);
    void setMacLoading(bool macLoading);
    void setLoading(bool loading);
    void setObscurePassword(bool obscurePassword);
    void setBrowserProblem(const QString& problem);
    void setSelectPasswordOnFocus(bool select);
    // What the login and the dashboard need starts getting ready once the
    // moderator begins to type: it is ready by the time the login is. Once
    // per screen.
    void prepareForLoginOnce();
    // Tells the services whether the screen is idle, when that changed.
    void reportIdle();

    LoginScreenServices services_;
    TextFieldController* userIdController_;
    TextFieldController* passwordController_;
    QString macAddress_;
    bool macLoading_ = true;
    bool loading_ = false;
    bool obscurePassword_ = true;
    bool preparedForLogin_ = false;
    bool selectPasswordOnFocus_ = false;
    std::optional<bool> reportedIdle_;
    QString browserProblem_;
};

}  // namespace orvanta::app
