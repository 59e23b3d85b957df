#pragma once

#include <QtQml/qqml.h>
#include <QObject>
#include <QString>

class QQmlEngine;

namespace orvanta::app {

// What a control tells assistive technology beyond Qt Quick's own Accessible
// properties, set from QML as attached properties:
//   AccessibleExtras.busy: a control works in the background (a login runs);
//   AccessibleExtras.name: the control's name, kept for a password field too,
//     whose Accessible.name Qt 6.4 blanks together with its text;
//   AccessibleExtras.role: the role screen readers get, where Qt 6.4 puts a
//     control's own over the one QML sets (a Label's heading, a Page's pane);
//   AccessibleExtras.description: what a screen reader says after the name
//     and role, also for a popup (a dialog), where Qt 6.4's Accessible
//     cannot be attached: it goes to the item that stands for the popup.
// Items that carry them, and every button, answer the platform bridge
// (AT-SPI on Linux) through an interface of our own, which also mends gaps
// of Qt 6.4's: a disabled or busy item is exposed as disabled, a password
// field reads out its bullets, not the password, and a button offers its
// press action once. Every other item keeps Qt's interface.
class AccessibleExtras : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY busyChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    // A QAccessible::Role; 0 (NoRole) leaves Qt's.
    Q_PROPERTY(int role READ role WRITE setRole NOTIFY roleChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
    QML_ELEMENT
    QML_UNCREATABLE("an attached property of items")
    // Qualified, so that the module's type description names the attached type
    // as it names the class, and tools reading it can resolve it.
    QML_ATTACHED(orvanta::app::AccessibleExtras)

public:
    explicit AccessibleExtras(QObject* item);

    bool busy() const { return busy_; }
    void setBusy(bool busy);
    QString name() const { return name_; }
    void setName(const QString& name);
    int role() const { return role_; }
    void setRole(int role);
    QString description() const { return description_; }
    void setDescription(const QString& description);

    static AccessibleExtras* qmlAttachedProperties(QObject* item);
    // The extras of `item`, or nullptr when QML set none.
    static AccessibleExtras* of(const QObject* item);

signals:
    void busyChanged();
    void nameChanged();
    void roleChanged();
    void descriptionChanged();

private:
    bool busy_ = false;
    QString name_;
    int role_ = 0;
    QString description_;

private slots:
    // A popup's extras pass the description to its item's.
    void passToPopupItem();
};

// Makes the module Orvanta.Controls (the controls, their theme, the progress
// ring and AccessibleExtras) known to QML and puts our accessible interface
// in front of Qt Quick's for the items that use AccessibleExtras. Once per
// process, before the first screen is made; a second call does nothing.
void registerControls();

// Puts the folder of the client's QML modules in the application's
// resources (":/qt/qml", where Qt 6.5 and later look by themselves) on the
// engine's import path.
void addModuleImportPath(QQmlEngine& engine);

}  // namespace orvanta::app
