/*
 * Runs the engine in the test process and lets a test reach into its QML scene. start creates the
 * view controller and fills the view and shell pointers that the page lookups depend on, so it
 * must succeed before they are used. openDashboard calls a function in the application library the
 * engine has loaded, and stop destroys the controller and clears all three pointers.
 */
#include "engine_harness.h"

#include <dlfcn.h>

#include <QQmlProperty>
#include <cstdio>

namespace orvanta::testing {

bool EngineHarness::start() {
    // Static, so the path pointers placed in the project stay valid after start returns.
    static const char assets[] = ".";
    static const char app[] = ORVANTA_TEST_APP_PATH;
    OrvantaEngineProject project{};
    project.struct_size = sizeof(OrvantaEngineProject);
    project.assets_path = assets;
    project.icu_data_path = "";
    project.app_library_path = app;
    controller = OrvantaViewControllerCreate(1024, 720, &project);
    OrvantaViewRef engineView = controller ? OrvantaViewControllerGetView(controller) : nullptr;
    if (engineView == nullptr) {
        // A controller that was created stays in its field here, so stop can still destroy it.
        return false;
    }
    view = static_cast<QQuickView*>(OrvantaViewGetNativeWindow(engineView));
    shell = view->rootObject();
    view->show();
    return shell != nullptr;
}

OrvantaPluginRegistrarRef EngineHarness::registrar() const {
    return OrvantaEngineGetPluginRegistrar(OrvantaViewControllerGetEngine(controller),
                                           ORVANTA_TEST_PLUGIN_NAME);
}

void EngineHarness::openDashboard(const QString& url, const QString& sessionId, const QString& sessionName,
                                  const QString& centerName) const {
    // The stand-in application hands the session over in C++, as a login
    // does; the engine has it loaded already.
    using OpenDashboard = void (*)(const char*, const char*, const char*, const char*);
    // RTLD_NOLOAD yields a handle only if the library is already in the process, so the call
    // reaches the same composition the engine started and not a fresh copy. A successful dlopen
    // still adds a reference, which the dlclose below gives back.
    void* app = dlopen(ORVANTA_TEST_APP_PATH, RTLD_NOW | RTLD_NOLOAD);
    auto open = app ? reinterpret_cast<OpenDashboard>(dlsym(app, "orvanta_test_open_dashboard")) : nullptr;
    if (open == nullptr) {
        qWarning("the stand-in application is not loaded: %s", dlerror());
    } else {
        // The temporary byte arrays last until this call returns, so the callee has to copy what
        // it wants to keep.
        open(url.toUtf8().constData(), sessionId.toUtf8().constData(), sessionName.toUtf8().constData(),
             centerName.toUtf8().constData());
    }
    if (app != nullptr) {
        dlclose(app);
    }
}

QQuickItem* EngineHarness::navigator() const {
    return qobject_cast<QQuickItem*>(findNamed(shell, "navigator"));
}

int EngineHarness::depth() const {
    return QQmlProperty::read(navigator(), QStringLiteral("depth")).toInt();
}

QQuickItem* EngineHarness::currentPage() const {
    return qvariant_cast<QQuickItem*>(QQmlProperty::read(navigator(), QStringLiteral("currentItem")));
}

void EngineHarness::stop() {
    // Clearing the pointer makes a second stop, or a stop without a start, do nothing.
    if (controller) {
        OrvantaViewControllerDestroy(controller);
        controller = nullptr;
        view = nullptr;
        shell = nullptr;
    }
}

QObject* findNamed(QObject* root, const QString& name) {
    if (root == nullptr) {
        return nullptr;
    }
    if (root->objectName() == name) {
        return root;
    }
    // Visual children are searched as well as QObject children because an item's visual parent can
    // differ from its owner. The search goes depth first and the first match wins, so names should
    // be unique below the root.
    if (auto* item = qobject_cast<QQuickItem*>(root)) {
        for (QQuickItem* child : item->childItems()) {
            if (QObject* found = findNamed(child, name)) {
                return found;
            }
        }
    }
    for (QObject* child : root->children()) {
        if (QObject* found = findNamed(child, name)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace orvanta::testing
