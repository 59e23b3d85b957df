/*
 * Hands the login screens' services from the composition root to QML through the engine: one side
 * gives it a provider, the other looks that provider up. A lookup that finds none logs a critical
 * message and returns null or empty services.
 */
#include "login/login_services.h"

#include <QLoggingCategory>
#include <QQmlEngine>

#include "controls/engine_provided.h"

namespace orvanta::app {

namespace {

Q_LOGGING_CATEGORY(lcLogin, "orvanta.login")

void reportMissing(const char* who) {
    qCCritical(lcLogin,
               "%s was created without login screen services: the composition root provides them to "
               "the QML engine (LoginServicesProvider::provide) before any login screen is made",
               who);
}

}  // namespace

void LoginServicesProvider::provide(QQmlEngine& engine, LoginServicesProvider* provider) {
    provideTo(engine, provider);
}

LoginServicesProvider* LoginServicesProvider::create(QQmlEngine* engine, QJSEngine* /*scriptEngine*/) {
    LoginServicesProvider* provider = providedTo<LoginServicesProvider>(engine);
    if (provider == nullptr) {
        reportMissing("The login screen");
    }
    return provider;
}

LoginScreenServices providedLoginScreenServices(const QObject& state) {
    if (const LoginServicesProvider* provider = providedTo<LoginServicesProvider>(qmlEngine(&state))) {
        // Returns a copy, but its raw pointers still name the shared objects.
        return provider->services();
    }
    reportMissing(state.metaObject()->className());
    return {};
}

}  // namespace orvanta::app
