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
    // Loads the component at `url` (absolute) now, with everything it
    // imports, so that a later create() only makes the object: for a screen
    // that is likely to be shown soon. Its errors are logged now too.
    Q_INVOKABLE void prepare(const QString& url, QQuickItem* item);

private:
    // The component at `url` in `item`'s engine, loaded once; null when
    // `item` is in no engine.
    QQmlComponent* componentFor(const QString& url, QQuickItem* item);
    static void logErrorsOf(const QQmlComponent& component);

    QHash<QString, QQmlComponent*> components_;
};

}  // namespace orvanta::app
