#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQuickItem>

namespace orvanta::app {

// Where the keyboard is, for screens that give it back where it was: what
// QML compiled ahead of time cannot ask of any item it is handed.
class FocusTracking : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The item that has the keyboard in `item`'s window, if any.
    Q_INVOKABLE QQuickItem* activeFocusItemOf(QQuickItem* item) const;
    // Whether `item` is a stop of the Tab chain inside `ancestor` (not
    // `ancestor` itself): a control the keyboard may come back to.
    Q_INVOKABLE bool isTabStopWithin(QQuickItem* item, QQuickItem* ancestor) const;
    // Why `item` last got the keyboard (a Qt::FocusReason), for a control
    // that keeps it; Qt::OtherFocusReason for any other item.
    Q_INVOKABLE int reasonOf(QQuickItem* item) const;
};

}  // namespace orvanta::app
