#include "win32_window.h"

#include <algorithm>
#include <limits>

#include "handles.h"
#include "orvanta/engine_api_win32.h"
#include "system_theme.h"

namespace orvanta::host {
namespace {

// Only the main thread creates and destroys windows, so plain values serve.
int liveWindowCount = 0;

// Registers the window class on first demand and unregisters it when the
// last window object has gone.
class WindowClassRegistry {
public:
    static WindowClassRegistry& Instance() {
        // Never freed: a window may still be destroyed during process exit.
        static auto* registry = new WindowClassRegistry();
        return *registry;
    }

    const wchar_t* ClassName(WNDPROC procedure) {
        if (!registered) {
            WNDCLASSW windowClass{};
            windowClass.style = CS_HREDRAW | CS_VREDRAW;
            windowClass.lpfnWndProc = procedure;
            windowClass.hInstance = ::GetModuleHandleW(nullptr);
            windowClass.hIcon = ::LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(kApplicationIconId));
            windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
            windowClass.lpszClassName = kWindowClassName;
            // A failed registration shows as the window creation failing.
            ::RegisterClassW(&windowClass);
            registered = true;
        }
        return kWindowClassName;
    }

    void Unregister() {
        ::UnregisterClassW(kWindowClassName, ::GetModuleHandleW(nullptr));
        registered = false;
    }

private:
    WindowClassRegistry() = default;

    bool registered = false;
};

// Lets the system scale the title bar and frame with the monitor's DPI where
// it offers this (it is absent before Windows 10 1607).
void ScaleNonClientAreaWithDpi(HWND window) {
    const LoadedLibrary user32(::LoadLibraryA("User32.dll"));
    if (!user32) {
        return;
    }
    using EnableFunction = BOOL(WINAPI*)(HWND);
    const auto enable = reinterpret_cast<EnableFunction>(
        reinterpret_cast<void*>(::GetProcAddress(user32.get(), "EnableNonClientDpiScaling")));
    if (enable != nullptr) {
        enable(window);
    }
}

// Truncates toward zero. The engine's DPI is not trusted to be sane: a
// product beyond int must not reach the conversion.
int Scale(int logical, double factor) {
    const double scaled = std::clamp(logical * factor, static_cast<double>(std::numeric_limits<int>::min()),
                                     static_cast<double>(std::numeric_limits<int>::max()));
    return static_cast<int>(scaled);
}

}  // namespace

Win32Window::Win32Window() {
    ++liveWindowCount;
}

Win32Window::~Win32Window() {
    --liveWindowCount;
    DestroyNativeWindow();
}

bool Win32Window::CreateNativeWindow(const std::wstring& title, Point origin, Size size) {
    DestroyNativeWindow();

    const wchar_t* className = WindowClassRegistry::Instance().ClassName(&Win32Window::WindowProcedure);

    const HMONITOR monitor = ::MonitorFromPoint(POINT{origin.x, origin.y}, MONITOR_DEFAULTTONEAREST);
    const double scale = ::OrvantaGetDpiForMonitor(monitor) / 96.0;

    const HWND window =
        ::CreateWindowExW(0, className, title.c_str(), WS_OVERLAPPEDWINDOW, Scale(origin.x, scale),
                          Scale(origin.y, scale), Scale(size.width, scale), Scale(size.height, scale),
                          nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    if (window == nullptr) {
        return false;
    }
    ApplySystemTheme(window);
    return OnCreated();
}

bool Win32Window::ShowNormal() {
    return ::ShowWindow(windowHandle, SW_SHOWNORMAL) != FALSE;
}

void Win32Window::DestroyNativeWindow() {
    OnDestroying();
    if (windowHandle != nullptr) {
        ::DestroyWindow(windowHandle);
        windowHandle = nullptr;
    }
    if (liveWindowCount == 0) {
        WindowClassRegistry::Instance().Unregister();
    }
}

void Win32Window::AttachContent(HWND content) {
    childContent = content;
    ::SetParent(content, windowHandle);
    const RECT client = ClientRect();
    ::MoveWindow(content, client.left, client.top, client.right - client.left, client.bottom - client.top,
                 TRUE);
    ::SetFocus(childContent);
}

RECT Win32Window::ClientRect() const {
    RECT client{};
    ::GetClientRect(windowHandle, &client);
    return client;
}

void Win32Window::SetQuitWhenClosed(bool quit) {
    quitWhenClosed = quit;
}

bool Win32Window::OnCreated() {
    return true;
}

void Win32Window::OnDestroying() {}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam,
                                              LPARAM lparam) noexcept {
    if (message == WM_NCCREATE) {
        auto* const creation = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* const self = static_cast<Win32Window*>(creation->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        ScaleNonClientAreaWithDpi(window);
        self->windowHandle = window;
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
    if (auto* const self = reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA))) {
        return self->HandleMessage(window, message, wparam, lparam);
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
        case WM_DESTROY:
            windowHandle = nullptr;
            DestroyNativeWindow();
            if (quitWhenClosed) {
                ::PostQuitMessage(0);
            }
            return 0;
        case WM_SIZE:
            if (childContent != nullptr) {
                const RECT client = ClientRect();
                ::MoveWindow(childContent, client.left, client.top, client.right - client.left,
                             client.bottom - client.top, TRUE);
            }
            return 0;
        case WM_ACTIVATE:
            // Also on deactivation: the child must hold the focus whenever
            // the window gets it back, whatever the activation reason.
            if (childContent != nullptr) {
                ::SetFocus(childContent);
            }
            return 0;
        case WM_DPICHANGED:
            // The system's rectangle keeps the window under the pointer while
            // it is dragged across monitors; use it exactly.
            if (const auto* suggested = reinterpret_cast<const RECT*>(lparam)) {
                ::SetWindowPos(window, nullptr, suggested->left, suggested->top,
                               suggested->right - suggested->left, suggested->bottom - suggested->top,
                               SWP_NOZORDER | SWP_NOACTIVATE);
            }
            return 0;
        case WM_DWMCOLORIZATIONCOLORCHANGED:
            ApplySystemTheme(window);
            return 0;
        default:
            return ::DefWindowProcW(window, message, wparam, lparam);
    }
}

}  // namespace orvanta::host
