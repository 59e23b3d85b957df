#include "controls/late_components.h"

#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QUrl>
#include <QVariant>

namespace orvanta::app {

namespace {

Q_LOGGING_CATEGORY(lcComponents, "orvanta.engine")

}  // namespace

QQmlComponent* LateComponents::componentFor(const QString& url, QQuickItem* item) {
    QQmlEngine* engine = item != nullptr ? qmlEngine(item) : nullptr;
    if (engine == nullptr) {
        return nullptr;
    }
    QQmlComponent*& component = components_[url];
    if (component == nullptr) {
        component = new QQmlComponent(engine, QUrl(url), QQmlComponent::PreferSynchronous, this);
        logErrorsOf(*component);
    }
    return component;
}

void LateComponents::logErrorsOf(const QQmlComponent& component) {
    for (const QQmlError& error : component.errors()) {
        qCWarning(lcComponents).noquote() << error.toString();
    }
}

void LateComponents::prepare(const QString& url, QQuickItem* item) {
    componentFor(url, item);
}

QObject* LateComponents::create(const QString& url, QQuickItem* parent) {
    QQmlComponent* component = componentFor(url, parent);
    // A component with errors said why as it loaded.
    if (component == nullptr || !component->isReady()) {
        return nullptr;
    }
    QObject* object = component->beginCreate(qmlContext(parent));
    if (object == nullptr) {
        logErrorsOf(*component);
        return nullptr;
    }
    // Before it is complete, so that its bindings see it from the first: an
    // item takes `parent` as its parent item, a popup as the item it opens
    // over (which it would otherwise take only once complete).
    object->setParent(parent);
    if (auto* item = qobject_cast<QQuickItem*>(object)) {
        item->setParentItem(parent);
    } else if (object->metaObject()->indexOfProperty("parent") >= 0) {
        object->setProperty("parent", QVariant::fromValue(parent));
    }
    component->completeCreate();
    // Owned as an object made by Qt.createComponent would be, so that it may
    // destroy() itself (a dialog, once closed).
    QQmlEngine::setObjectOwnership(object, QQmlEngine::JavaScriptOwnership);
    return object;
}

}  // namespace orvanta::app
