// What code running inside the Qt engine sees of it: the application's entry
// routine and native plug-ins use this; hosts use only the engine_api headers.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

#include "orvanta/engine_api.h"

class QObject;
class QQmlEngine;
class QQuickItem;

namespace orvanta::engine {

class ORVANTA_ENGINE_EXPORT Binding {
public:
    // The binding of the engine that is starting or running; created with
    // the engine. Fails (returns nullptr) outside an engine.
    static Binding* instance();

    virtual QQmlEngine& qmlEngine() = 0;

    // Makes the component at `url` the root of the engine's view. Returns
    // false (and writes the reason to standard error) when it cannot be made.
    virtual bool runApp(const QUrl& rootComponent) = 0;

    // The absolute folder of the application's assets.
    virtual QString assetsFolder() const = 0;

    // The host's entry arguments, as UTF-8 texts decoded.
    virtual QStringList entryArguments() const = 0;

    // The service a native plug-in published under its registration name,
    // or nullptr before the plug-in is registered.
    virtual void* pluginService(const QString& pluginName) const = 0;

protected:
    virtual ~Binding() = default;
};

// An update of the client installed over the running one, as the host
// watches for it: what it is ("orvanta 1.0.0 (package orvanta 1.0.0+2)"),
// empty while none waits. `changed` runs on the UI thread each time that
// changes; there is one listener, the application's.
ORVANTA_ENGINE_EXPORT QString waitingUpdate();
ORVANTA_ENGINE_EXPORT void setWaitingUpdateListener(std::function<void()> changed);
// Asks the host to end the client and start the waiting update in its
// place, its window where it is. False, and nothing happens, when no update
// waits or the host can no longer start it (it changed again meanwhile).
ORVANTA_ENGINE_EXPORT bool restartIntoWaitingUpdate();

// For native plug-ins, with the registrar the host gave them.
ORVANTA_ENGINE_EXPORT QQmlEngine* registrarQmlEngine(OrvantaPluginRegistrarRef registrar);
// Publishes the plug-in's service to the application; the plug-in keeps
// ownership and the pointer must stay valid for the engine's life.
ORVANTA_ENGINE_EXPORT void registrarPublishService(OrvantaPluginRegistrarRef registrar, void* service);

}  // namespace orvanta::engine

// The application library exports its default entry routine under this name,
// declared with ORVANTA_APP_ENTRY.
#define ORVANTA_APP_DEFAULT_ENTRY_SYMBOL "orvanta_app_main"
#if defined(_WIN32)
#define ORVANTA_APP_ENTRY extern "C" __declspec(dllexport)
#else
#define ORVANTA_APP_ENTRY extern "C" __attribute__((visibility("default")))
#endif

// On Windows the application library names the build it belongs to in an
// RCDATA resource of this name, which the engine reads before it loads the
// library; and the engine's data file (data\icudtl.dat) starts with the
// marker. (Qt needs no ICU data of its own: the file marks the data folder
// as this engine's.)
#define ORVANTA_APP_BUILD_RESOURCE_W L"ORVANTA_BUILD"
#define ORVANTA_ENGINE_DATA_MARKER "orvanta engine data 1\n"
