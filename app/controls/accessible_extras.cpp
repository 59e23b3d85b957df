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

    QAccessible::Role role() const override {
        if (extras_ && extras_->role() != QAccessible::NoRole) {
            return static_cast<QAccessible::Role>(extras_->role());
        }
        return QAccessibleQuickItem::role();
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleQuickItem::state();
        if (hidesItsText()) {
            state.passwordEdit = true;
        }
        // A busy control keeps the keyboard, so that the focus stays on
        // something named, and takes no press meanwhile.
        if (extras_ && extras_->busy()) {
            state.busy = true;
            state.disabled = true;
        }
        // Qt 6.4 leaves a disabled item enabled for assistive technology.
        if (!item()->isEnabled()) {
            state.disabled = true;
        }
        return state;
    }

    // Qt 6.4 names a button's press action once for the role and again for
    // the QML handler that answers it; a screen reader would list both.
    QStringList actionNames() const override {
        QStringList names = QAccessibleQuickItem::actionNames();
        names.removeDuplicates();
        return names;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && extras_ && !extras_->name().isEmpty()) {
            return extras_->name();
        }
        if (kind == QAccessible::Description && extras_ && !extras_->description().isEmpty()) {
            return extras_->description();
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
    if (item == nullptr) {
        return nullptr;
    }
    // A popup's item is not marked accessible, yet stands for the popup.
    AccessibleExtras* extras = AccessibleExtras::of(item);
    if (extras != nullptr && item->inherits("QQuickPopupItem")) {
        return new ItemWithExtrasAccessible(item, extras);
    }
    if (!QQuickItemPrivate::get(item)->isAccessible) {
        return nullptr;
    }
    if (extras == nullptr && !item->inherits("QQuickAbstractButton") &&
        !item->inherits("orvanta::app::PressableItem")) {
        return nullptr;
    }
    return new ItemWithExtrasAccessible(item, extras);
}

// An item may have met assistive technology before QML set its extras (a
// label announces its text as it is set): Qt then holds its own interface
// for it. That one goes, so that the next query makes ours.
void replaceQtsInterface(QObject* item) {
    if (qobject_cast<QQuickItem*>(item) == nullptr) {
        return;
    }
    QAccessibleInterface* current = QAccessible::queryAccessibleInterface(item);
    if (current != nullptr && dynamic_cast<ItemWithExtrasAccessible*>(current) == nullptr) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(current));
    }
}

}  // namespace

AccessibleExtras::AccessibleExtras(QObject* item) : QObject(item) {
    // A popup's item takes its content when the popup is complete: the
    // description goes there by the time the popup shows.
    if (qobject_cast<QQuickItem*>(item) == nullptr &&
        item->metaObject()->indexOfSignal("aboutToShow()") >= 0) {
        connect(item, SIGNAL(aboutToShow()), this, SLOT(passToPopupItem()));
    }
}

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
    replaceQtsInterface(parent());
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
    replaceQtsInterface(parent());
    emit nameChanged();
    QAccessibleEvent event(parent(), QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void AccessibleExtras::setRole(int role) {
    if (role_ == role) {
        return;
    }
    role_ = role;
    replaceQtsInterface(parent());
    emit roleChanged();
}

void AccessibleExtras::setDescription(const QString& description) {
    if (description_ == description) {
        return;
    }
    description_ = description;
    replaceQtsInterface(parent());
    passToPopupItem();
    emit descriptionChanged();
    if (qobject_cast<QQuickItem*>(parent()) != nullptr) {
        QAccessibleEvent event(parent(), QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void AccessibleExtras::passToPopupItem() {
    if (qobject_cast<QQuickItem*>(parent()) != nullptr) {
        return;
    }
    auto* content = parent()->property("contentItem").value<QQuickItem*>();
    QQuickItem* popupItem = content ? content->parentItem() : nullptr;
    if (popupItem == nullptr) {
        return;
    }
    auto* extras =
        qobject_cast<AccessibleExtras*>(qmlAttachedPropertiesObject<AccessibleExtras>(popupItem, true));
    extras->setDescription(description_);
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
