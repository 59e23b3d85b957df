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
//     whose Accessible.name Qt 6.4 blanks together with its text.
// Items that carry them answer the platform bridge (AT-SPI on Linux) through
// an interface of our own, which also mends two gaps of Qt 6.4's: a disabled
// item is exposed as disabled, and a password field reads out its bullets,
// not the password. Every other item keeps Qt's interface.
class AccessibleExtras : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY busyChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    QML_ELEMENT
    QML_UNCREATABLE("an attached property of items")
    QML_ATTACHED(AccessibleExtras)

public:
    explicit AccessibleExtras(QObject* item);

    bool busy() const { return busy_; }
    void setBusy(bool busy);
    QString name() const { return name_; }
    void setName(const QString& name);

    static AccessibleExtras* qmlAttachedProperties(QObject* item);
    // The extras of `item`, or nullptr when QML set none.
    static AccessibleExtras* of(const QObject* item);

signals:
    void busyChanged();
    void nameChanged();

private:
    bool busy_ = false;
    QString name_;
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
