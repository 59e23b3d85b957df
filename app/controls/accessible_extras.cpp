#include "controls/accessible_extras.h"

#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qquickitem_p.h>
#include <QtQuick/private/qquicktextinput_p.h>
#include <QAccessible>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>

// The build generates it with the module (qt_add_qml_module).
void qml_register_types_Orvanta_Controls();

namespace orvanta::app {

namespace {

// Qt Quick's own interface for the item, with the extras laid over it.
class ItemWithExtrasAccessible final : public QAccessibleQuickItem {
public:
    ItemWithExtrasAccessible(QQuickItem* item, AccessibleExtras* extras)
        : QAccessibleQuickItem(item), extras_(extras) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleQuickItem::state();
        if (hidesItsText()) {
            state.passwordEdit = true;
        }
        if (extras_ && extras_->busy()) {
            state.busy = true;
        }
        // Qt 6.4 leaves a disabled item enabled for assistive technology.
        if (!item()->isEnabled()) {
            state.disabled = true;
        }
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && extras_ && !extras_->name().isEmpty()) {
            return extras_->name();
        }
        // Qt reads a field's text out as typed, also where the field hides
        // it; a password field reads out what it shows instead, its bullets.
        if (kind == QAccessible::Value && hidesItsText()) {
            return item()->property("displayText").toString();
        }
        return QAccessibleQuickItem::text(kind);
    }

private:
    // Told from the field itself: Qt marks a password field as one only
    // when a screen reader was already on as its echo mode was set.
    bool hidesItsText() const {
        const auto* field = qobject_cast<const QQuickTextInput*>(item());
        return field != nullptr && field->echoMode() != QQuickTextInput::Normal;
    }

    QPointer<AccessibleExtras> extras_;
};

QAccessibleInterface* itemWithExtrasFactory(const QString&, QObject* object) {
    auto* item = qobject_cast<QQuickItem*>(object);
    if (item == nullptr || !QQuickItemPrivate::get(item)->isAccessible) {
        return nullptr;
    }
    AccessibleExtras* extras = AccessibleExtras::of(item);
    return extras ? new ItemWithExtrasAccessible(item, extras) : nullptr;
}

}  // namespace

AccessibleExtras::AccessibleExtras(QObject* item) : QObject(item) {}

AccessibleExtras* AccessibleExtras::qmlAttachedProperties(QObject* item) {
    return new AccessibleExtras(item);
}

AccessibleExtras* AccessibleExtras::of(const QObject* item) {
    return qobject_cast<AccessibleExtras*>(qmlAttachedPropertiesObject<AccessibleExtras>(item, false));
}

void AccessibleExtras::setBusy(bool busy) {
    if (busy_ == busy) {
        return;
    }
    busy_ = busy;
    emit busyChanged();
    QAccessible::State changed;
    changed.busy = true;
    QAccessibleStateChangeEvent event(parent(), changed);
    QAccessible::updateAccessibility(&event);
}

void AccessibleExtras::setName(const QString& name) {
    if (name_ == name) {
        return;
    }
    name_ = name;
    emit nameChanged();
    QAccessibleEvent event(parent(), QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void registerControls() {
    static const bool registered = [] {
        qml_register_types_Orvanta_Controls();
        QAccessible::installFactory(itemWithExtrasFactory);
        return true;
    }();
    Q_UNUSED(registered);
}

void addModuleImportPath(QQmlEngine& engine) {
    engine.addImportPath(QStringLiteral(":/qt/qml"));
}

}  // namespace orvanta::app
