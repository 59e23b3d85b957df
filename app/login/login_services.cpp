#include "login/login_services.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QVariant>

namespace orvanta::app {

namespace {

const QString kContextProperty = QStringLiteral("loginScreenServices");

}  // namespace

void provideLoginScreenServices(QQmlContext& context, const LoginScreenServices& services) {
    context.setContextProperty(kContextProperty, QVariant::fromValue(services));
}

LoginScreenServices providedLoginScreenServices(const QObject& state) {
    const QQmlContext* context = qmlContext(&state);
    const QVariant provided = context ? context->contextProperty(kContextProperty) : QVariant();
    if (provided.metaType() != QMetaType::fromType<LoginScreenServices>()) {
        qFatal(
            "%s was created without login screen services: provide them on the QML engine's root "
            "context (provideLoginScreenServices) before any login screen is made",
            state.metaObject()->className());
    }
    return provided.value<LoginScreenServices>();
}

}  // namespace orvanta::app
