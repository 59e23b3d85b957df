#include "engine_window.h"

#include <vector>

#include "orvanta/engine_api_win32.h"
#include "orvanta/webview_plugin.h"

namespace orvanta::host {

void RegisterNativePlugins(OrvantaEngineRef engine) {
    ::OrvantaBrowserBridgeRegisterWithRegistrar(
        ::OrvantaEngineGetPluginRegistrar(engine, ORVANTA_WEBVIEW_PLUGIN_NAME));
}

EngineWindow::EngineWindow(const EngineProject& project) : project(project) {}

// The controller goes before the base destroys the native window, so the
// engine never sees a message for a window that is half gone.
EngineWindow::~EngineWindow() {
    viewController.reset();
}

bool EngineWindow::OnCreated() {
    if (!Win32Window::OnCreated()) {
        return false;
    }

    const RECT client = ClientRect();

    std::vector<const char*> arguments;
    arguments.reserve(project.entryArguments.size());
    for (const std::string& argument : project.entryArguments) {
        arguments.push_back(argument.c_str());
    }
    OrvantaEngineProject description{};
    description.struct_size = sizeof(description);
    description.assets_path = project.assetsPath.c_str();
    description.icu_data_path = project.icuDataPath.c_str();
    description.app_library_path = project.appLibraryPath.c_str();
    description.entry_point = project.entryPointName.c_str();
    description.entry_argument_count = static_cast<int>(arguments.size());
    description.entry_arguments = arguments.empty() ? nullptr : arguments.data();

    viewController.reset(
        ::OrvantaViewControllerCreate(client.right - client.left, client.bottom - client.top, &description));
    if (!viewController) {
        return false;
    }
    const OrvantaEngineRef engine = ::OrvantaViewControllerGetEngine(viewController.get());
    const OrvantaViewRef view = ::OrvantaViewControllerGetView(viewController.get());
    if (engine == nullptr || view == nullptr) {
        return false;
    }

    RegisterNativePlugins(engine);
    AttachContent(::OrvantaViewGetNativeWindow(view));

    // Showing the window before the engine has drawn would flash an empty
    // client area.
    ::OrvantaEngineSetNextFrameCallback(
        engine, [](void* window) { static_cast<EngineWindow*>(window)->ShowNormal(); }, this);
    ::OrvantaViewControllerForceRedraw(viewController.get());
    return true;
}

void EngineWindow::OnDestroying() {
    if (viewController) {
        // Cleared before the engine ends, so a message the ending engine
        // causes goes straight to the base handler.
        ViewController ending = std::move(viewController);
        ending.reset();
    }
    Win32Window::OnDestroying();
}

LRESULT EngineWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (viewController) {
        LRESULT result = 0;
        if (::OrvantaViewControllerHandleTopLevelWindowProc(viewController.get(), window, message, wparam,
                                                            lparam, &result)) {
            return result;
        }
        if (message == WM_FONTCHANGE) {
            ::OrvantaEngineReloadSystemFonts(::OrvantaViewControllerGetEngine(viewController.get()));
        }
    }
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}

}  // namespace orvanta::host
