// On Windows the host's window is a plain Win32 window. The engine gives it a
// child window of its own, which the host adopts (SetParent) and sizes to its
// client area; the view's own window lives inside that child, follows its
// size and takes the keyboard focus the host gives it.
#include <windows.h>

#include <dwmapi.h>

#include <QQuickView>
#include <QWindow>
#include <utility>

#include "../native_view_host.h"

namespace orvanta::engine {

namespace {

constexpr wchar_t kViewHostClass[] = L"OrvantaEngineViewHost";
constexpr wchar_t kStagingClass[] = L"OrvantaEngineFirstFrame";

HINSTANCE thisModule() {
    HMODULE module = nullptr;
    ::GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&thisModule), &module);
    return module;
}

HWND viewWindowOf(HWND host) {
    return reinterpret_cast<HWND>(::GetWindowLongPtrW(host, GWLP_USERDATA));
}

LRESULT CALLBACK viewHostProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_SIZE:
            if (const HWND view = viewWindowOf(window)) {
                ::MoveWindow(view, 0, 0, LOWORD(lparam), HIWORD(lparam), TRUE);
            }
            return 0;
        case WM_SETFOCUS:
            if (const HWND view = viewWindowOf(window)) {
                ::SetFocus(view);
            }
            return 0;
        case WM_ERASEBKGND:
            // The view covers all of it.
            return 1;
        default:
            return ::DefWindowProcW(window, message, wparam, lparam);
    }
}

bool registerViewHostClass() {
    static const bool registered = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &viewHostProcedure;
        windowClass.hInstance = thisModule();
        windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kViewHostClass;
        return ::RegisterClassW(&windowClass) != 0;
    }();
    return registered;
}

bool registerStagingClass() {
    static const bool registered = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &::DefWindowProcW;
        windowClass.hInstance = thisModule();
        windowClass.lpszClassName = kStagingClass;
        return ::RegisterClassW(&windowClass) != 0;
    }();
    return registered;
}

class ChildWindowHost final : public NativeViewHost {
public:
    ChildWindowHost(QQuickView& view, QSize physicalSize) : view_(view) {
        if (!registerViewHostClass()) {
            return;
        }
        // Waiting, outside any window tree, for the host to adopt it.
        window_ = ::CreateWindowExW(0, kViewHostClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                    physicalSize.width(), physicalSize.height(), HWND_MESSAGE, nullptr,
                                    thisModule(), nullptr);
        if (window_ == nullptr) {
            return;
        }
        container_.reset(QWindow::fromWinId(reinterpret_cast<WId>(window_)));
        view_.setParent(container_.get());
        view_.setPosition(0, 0);
        view_.show();
        const auto viewWindow = reinterpret_cast<HWND>(view_.winId());
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(viewWindow));
        ::MoveWindow(viewWindow, 0, 0, physicalSize.width(), physicalSize.height(), FALSE);
    }

    ~ChildWindowHost() override {
        // The view has gone before us (the engine destroys it first); the
        // window that held it goes with its stand-in.
        container_.reset();
        if (staging_ != nullptr) {
            ::DestroyWindow(staging_);
        }
        if (window_ != nullptr) {
            ::DestroyWindow(window_);
        }
    }

    ChildWindowHost(const ChildWindowHost&) = delete;
    ChildWindowHost& operator=(const ChildWindowHost&) = delete;

    OrvantaNativeWindow nativeWindow() override { return window_; }

    void exposeWhileHidden() override {
        // Windows paints no window whose top-level window is hidden, and Qt
        // counts a window as on screen only once it has painted. Until its
        // first frame the view's window lives in a stand-in top-level window
        // where the host's will show it: cloaked, so that it shows nothing
        // where the system can (Wine cannot, and shows the first frame there).
        if (staging_ != nullptr || window_ == nullptr || !registerStagingClass()) {
            return;
        }
        RECT client{};
        ::GetClientRect(window_, &client);
        POINT origin{0, 0};
        ::ClientToScreen(window_, &origin);
        staging_ =
            ::CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kStagingClass, L"", WS_POPUP, origin.x,
                              origin.y, client.right, client.bottom, nullptr, nullptr, thisModule(), nullptr);
        if (staging_ == nullptr) {
            return;
        }
        BOOL cloaked = TRUE;
        ::DwmSetWindowAttribute(staging_, DWMWA_CLOAK, &cloaked, sizeof(cloaked));
        ::SetParent(viewWindow(), staging_);
        ::ShowWindow(staging_, SW_SHOWNOACTIVATE);
    }

    void frameDrawn() override {
        if (staging_ == nullptr) {
            return;
        }
        RECT client{};
        ::GetClientRect(window_, &client);
        ::SetParent(viewWindow(), window_);
        ::MoveWindow(viewWindow(), 0, 0, client.right, client.bottom, FALSE);
        ::DestroyWindow(std::exchange(staging_, nullptr));
    }

private:
    HWND viewWindow() const { return reinterpret_cast<HWND>(view_.winId()); }

    QQuickView& view_;
    HWND window_ = nullptr;
    // Where the view's window waits for its first frame.
    HWND staging_ = nullptr;
    // Qt's stand-in for our window, the view's parent.
    std::unique_ptr<QWindow> container_;
};

}  // namespace

std::unique_ptr<NativeViewHost> NativeViewHost::create(QQuickView& view, QSize physicalSize) {
    return std::make_unique<ChildWindowHost>(view, physicalSize);
}

}  // namespace orvanta::engine
