#pragma once

#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>
#include <QVariant>

namespace orvanta::app {

// What the composition root hands to one QML engine: an object that QML
// reaches as a registered singleton (whose static create() returns
// providedTo<T>(engine)) and that C++ objects created by that engine look up
// with providedTo<T>(qmlEngine(this)). Kept per engine, so that engines made
// one after another (each test's window) each see their own; the engine
// never owns it.
template <typename T>
void provideTo(QQmlEngine& engine, T* instance) {
    if (instance != nullptr) {
        QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    }
    engine.setProperty(T::staticMetaObject.className(), QVariant::fromValue(QPointer<QObject>(instance)));
}

// The instance provided to `engine`, or nullptr when none was (or it is gone).
template <typename T>
T* providedTo(const QJSEngine* engine) {
    if (engine == nullptr) {
        return nullptr;
    }
    const QVariant provided = engine->property(T::staticMetaObject.className());
    return qobject_cast<T*>(provided.value<QPointer<QObject>>().data());
}

}  // namespace orvanta::app
