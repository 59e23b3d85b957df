// The program's top-level window: it runs the UI engine for its client area
// and shows itself once the engine has drawn.
#pragma once

#include <memory>
#include <type_traits>

#include "engine_project.h"
#include "orvanta/engine_api.h"
#include "win32_window.h"

namespace orvanta::host {

struct ViewControllerDeleter {
    void operator()(OrvantaViewControllerRef controller) const noexcept {
        ::OrvantaViewControllerDestroy(controller);
    }
};

// Destroying the controller ends its view and the engine.
using ViewController =
    std::unique_ptr<std::remove_pointer_t<OrvantaViewControllerRef>, ViewControllerDeleter>;

// Registers the host's one native plug-in, the web view's, with the engine.
void RegisterNativePlugins(OrvantaEngineRef engine);

class EngineWindow : public Win32Window {
public:
    explicit EngineWindow(const EngineProject& project);
    ~EngineWindow() override;

protected:
    // Every message is offered to the engine first; what it handles goes no
    // further.
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
    bool OnCreated() override;
    void OnDestroying() override;

private:
    EngineProject project;
    ViewController viewController;
};

}  // namespace orvanta::host
