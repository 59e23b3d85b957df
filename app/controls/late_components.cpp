#include "controls/late_components.h"

#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QUrl>

namespace orvanta::app {

namespace {

Q_LOGGING_CATEGORY(lcComponents, "orvanta.engine")

}  // namespace

QObject* LateComponents::create(const QString& url, QQuickItem* parent) {
    QQmlEngine* engine = parent != nullptr ? qmlEngine(parent) : nullptr;
    if (engine == nullptr) {
        return nullptr;
    }
    QQmlComponent*& component = components_[url];
    if (component == nullptr) {
        component = new QQmlComponent(engine, QUrl(url), QQmlComponent::PreferSynchronous, this);
    }
    QObject* object = component->isReady() ? component->beginCreate(qmlContext(parent)) : nullptr;
    if (object == nullptr) {
        for (const QQmlError& error : component->errors()) {
            qCWarning(lcComponents).noquote() << error.toString();
        }
        return nullptr;
    }
    // Before it is complete: a popup takes the item it is made in as the
    // one it opens over, an item takes it as its parent item.
    object->setParent(parent);
    if (auto* item = qobject_cast<QQuickItem*>(object)) {
        item->setParentItem(parent);
    }
    component->completeCreate();
    // Owned as an object made by Qt.createComponent would be, so that it may
    // destroy() itself (a dialog, once closed).
    QQmlEngine::setObjectOwnership(object, QQmlEngine::JavaScriptOwnership);
    return object;
}

}  // namespace orvanta::app
