#pragma once

#include <QtQml/qqmlregistration.h>
#include <QHash>
#include <QObject>
#include <QQuickItem>
#include <QString>

class QQmlComponent;

namespace orvanta::app {

// Makes objects of QML components that a screen's first frame does not
// need (a dialog, say), loading each component when it is first asked for:
// what QML compiled ahead of time cannot do with Qt.createComponent.
class LateComponents : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // A new object of the component at `url` (absolute), made in `parent`'s
    // context and owned by it; a popup opens over `parent`. Null, with the
    // reasons logged, when the component has errors.
    Q_INVOKABLE QObject* create(const QString& url, QQuickItem* parent);

private:
    QHash<QString, QQmlComponent*> components_;
};

}  // namespace orvanta::app
