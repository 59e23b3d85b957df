#pragma once

#include <QDir>
#include <QLibrary>
#include <QPointer>
#include <QQuickView>
#include <QSize>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <string>

#include "native_view_host.h"
#include "orvanta/engine_api.h"
#include "orvanta/engine_binding.h"

namespace orvanta::engine {

// The project with its paths made absolute against the executable's folder.
struct ResolvedProject {
    QString assetsFolder;
    QString icuDataPath;
    QString appLibraryPath;
    QString entryPoint;
    QStringList entryArguments;

    static ResolvedProject fromProject(const OrvantaEngineProject& project, const QDir& executableFolder);
};

class QtEngine;

// What a native plug-in gets to make its types reachable from the screens.
struct PluginRegistrar {
    QtEngine* engine;
    QString pluginName;
};

// One engine with its one view: loads the application library, runs its
// entry routine and renders the application's root component.
class QtEngine final : public Binding {
public:
    explicit QtEngine(ResolvedProject project);
    ~QtEngine() override;
    QtEngine(const QtEngine&) = delete;
    QtEngine& operator=(const QtEngine&) = delete;

    // Creates the view of the given physical size and runs the application.
    // False when the application could not be loaded or started.
    bool start(QSize physicalSize);

    QQuickView* view() const { return started_ ? view_.get() : nullptr; }
    // The view's window as the host takes it.
    OrvantaNativeWindow nativeWindow() const { return started_ ? nativeHost_->nativeWindow() : nullptr; }

    void setNextFrameCallback(OrvantaNextFrameCallback callback, void* userData);
    void forceRedraw();
    void reloadSystemFonts();
    PluginRegistrar* registrar(const QString& pluginName);
    void publishService(const QString& pluginName, void* service);

    static QtEngine* current() { return current_; }

    QQmlEngine& qmlEngine() override;
    bool runApp(const QUrl& rootComponent) override;
    QString assetsFolder() const override { return project_.assetsFolder; }
    QStringList entryArguments() const override { return project_.entryArguments; }
    void* pluginService(const QString& pluginName) const override;

private:
    bool loadAndRunApplication();

    static inline QtEngine* current_ = nullptr;

    ResolvedProject project_;
    std::unique_ptr<QQuickView> view_;
    std::unique_ptr<NativeViewHost> nativeHost_;
    bool started_ = false;
    bool rootSet_ = false;
    std::map<QString, std::unique_ptr<PluginRegistrar>> registrars_;
    std::map<QString, void*> services_;
};

}  // namespace orvanta::engine
