// The C interface over QtEngine. A controller owns its engine, and the engine
// its view, so the three handles the interface hands out are three views of
// one object tree.
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <cstdio>
#include <memory>

#include "orvanta/engine_api.h"
#include "process_setup.h"
#include "qt_engine.h"

using orvanta::engine::PluginRegistrar;
using orvanta::engine::QtEngine;
using orvanta::engine::ResolvedProject;

// Create sets the engine before the host gets the handle, and the functions below rely on that:
// they check the controller for null, but not its engine.
struct OrvantaViewController_ {
    std::unique_ptr<QtEngine> engine;
};

namespace {

QtEngine* engineOf(OrvantaEngineRef engine) {
    // An engine handle is the QtEngine pointer itself under another type, so it dangles once its
    // controller is destroyed.
    return reinterpret_cast<QtEngine*>(engine);
}
PluginRegistrar* registrarOf(OrvantaPluginRegistrarRef registrar) {
    return reinterpret_cast<PluginRegistrar*>(registrar);
}

}  // namespace

extern "C" {

OrvantaViewControllerRef OrvantaViewControllerCreate(int width, int height,
                                                     const OrvantaEngineProject* project) {
    // A smaller struct_size means the host's struct ends before the last fields declared here, and
    // reading those would run past it. A larger one passes.
    if (project == nullptr || project->struct_size < sizeof(OrvantaEngineProject)) {
        // The line hosts and their users know: no category before it.
        qCritical("Failed to create view controller.");
        return nullptr;
    }
    // This has to come first: it makes the application object, which applicationDirPath() and the
    // engine need.
    orvanta::engine::prepareProcess();
    auto controller = std::make_unique<OrvantaViewController_>();
    const QDir executableFolder(QCoreApplication::applicationDirPath());
    controller->engine = std::make_unique<QtEngine>(ResolvedProject::fromProject(*project, executableFolder));
    // A failed start still hands out the controller. The host notices through
    // OrvantaViewControllerGetView, which then returns null, and still has to destroy the
    // controller.
    if (!controller->engine->start(QSize(width, height))) {
        qCritical("Failed to create view controller.");
    }
    // Ownership passes to the host here; OrvantaViewControllerDestroy takes it back.
    return controller.release();
}

void OrvantaViewControllerDestroy(OrvantaViewControllerRef controller) {
    // Deletes the engine along with the controller, so engine and view handles taken from it end
    // here too. Null does nothing.
    delete controller;
}

OrvantaEngineRef OrvantaViewControllerGetEngine(OrvantaViewControllerRef controller) {
    return controller ? reinterpret_cast<OrvantaEngineRef>(controller->engine.get()) : nullptr;
}

OrvantaViewRef OrvantaViewControllerGetView(OrvantaViewControllerRef controller) {
    if (controller == nullptr || controller->engine->view() == nullptr) {
        return nullptr;
    }
    // The view handle carries the QtEngine pointer, not the address of view();
    // OrvantaViewGetNativeWindow casts it back to the same type, so the two must change together.
    return reinterpret_cast<OrvantaViewRef>(controller->engine.get());
}

void OrvantaViewControllerForceRedraw(OrvantaViewControllerRef controller) {
    if (controller) {
        controller->engine->forceRedraw();
    }
}

OrvantaNativeWindow OrvantaViewGetNativeWindow(OrvantaViewRef view) {
    return view ? reinterpret_cast<QtEngine*>(view)->nativeWindow() : nullptr;
}

bool OrvantaEngineSetNextFrameCallback(OrvantaEngineRef engine, OrvantaNextFrameCallback callback,
                                       void* userData) {
    // Without a view the callback is not registered, and false tells the host not to wait for it.
    if (engine == nullptr || engineOf(engine)->view() == nullptr) {
        return false;
    }
    engineOf(engine)->setNextFrameCallback(callback, userData);
    return true;
}

void OrvantaEngineReloadSystemFonts(OrvantaEngineRef engine) {
    if (engine) {
        engineOf(engine)->reloadSystemFonts();
    }
}

OrvantaPluginRegistrarRef OrvantaEngineGetPluginRegistrar(OrvantaEngineRef engine, const char* pluginName) {
    if (engine == nullptr || pluginName == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<OrvantaPluginRegistrarRef>(
        engineOf(engine)->registrar(QString::fromUtf8(pluginName)));
}

void OrvantaEngineResyncOutputStreams(void) {
    // Our output goes through the C streams, which hold no descriptor of
    // their own beyond 1 and 2: flushing is all a rebind needs.
    std::fflush(stdout);
    std::fflush(stderr);
}

}  // extern "C"

namespace orvanta::engine {

QQmlEngine* registrarQmlEngine(OrvantaPluginRegistrarRef registrar) {
    // The registrar points back to its engine, which is how a plug-in holding only the registrar
    // reaches the QML engine.
    return registrar ? &registrarOf(registrar)->engine->qmlEngine() : nullptr;
}

void registrarPublishService(OrvantaPluginRegistrarRef registrar, void* service) {
    if (registrar) {
        // The service is filed under the name given to OrvantaEngineGetPluginRegistrar, the one
        // Binding::pluginService is asked for.
        registrarOf(registrar)->engine->publishService(registrarOf(registrar)->pluginName, service);
    }
}

}  // namespace orvanta::engine
