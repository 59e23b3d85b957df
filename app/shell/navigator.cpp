/*
 * Ties the shell's navigator to a QML engine. create() makes no navigator of its own but looks up
 * the one given to provide(), so provide() must come first; otherwise it logs a critical message
 * and QML gets null.
 */
#include "shell/navigator.h"

#include <QLoggingCategory>
#include <QQmlEngine>

#include "controls/engine_provided.h"

namespace orvanta::app {

namespace {

Q_LOGGING_CATEGORY(lcShell, "orvanta.shell")

}  // namespace

void Navigator::provide(QQmlEngine& engine, Navigator* navigator) {
    provideTo(engine, navigator);
}

Navigator* Navigator::create(QQmlEngine* engine, QJSEngine* /*scriptEngine*/) {
    Navigator* navigator = providedTo<Navigator>(engine);
    if (navigator == nullptr) {
        qCCritical(lcShell,
                   "The shell was created without its navigator: the composition root provides it to the "
                   "QML engine (Navigator::provide) before the shell is loaded");
    }
    return navigator;
}

}  // namespace orvanta::app
