// The host's top-level window: DPI-scaled creation, the user's title-bar
// mode, and one child window kept filling the client area.
#pragma once

#include <windows.h>

#include <string>

namespace orvanta::host {

// The one window class of the process.
inline constexpr wchar_t kWindowClassName[] = L"OrvantaTopLevelWindow";

// The executable's application icon.
inline constexpr int kApplicationIconId = 101;

class Win32Window {
public:
    // Logical units: 96 DPI.
    struct Point {
        int x;
        int y;
    };
    struct Size {
        int width;
        int height;
    };

    Win32Window();
    virtual ~Win32Window();

    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Creates the native window, hidden, scaled by the DPI of the monitor
    // nearest to `origin`; `size` includes the frame. Replaces an earlier
    // native window of this object. True when it exists and OnCreated agreed.
    bool CreateNativeWindow(const std::wstring& title, Point origin, Size size);

    // True when the window was visible before.
    bool ShowNormal();

    // Safe to call without a native window.
    void DestroyNativeWindow();

    // Makes `content` the child that fills the client area and holds the
    // focus. The child stays its attacher's.
    void AttachContent(HWND content);

    RECT ClientRect() const;

    void SetQuitWhenClosed(bool quit);

    HWND WindowHandle() const { return windowHandle; }

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

    // Runs at the end of CreateNativeWindow, whose result it becomes.
    virtual bool OnCreated();

    // Runs on every DestroyNativeWindow and on WM_DESTROY, so it may run
    // twice for one window: overrides must be harmless when repeated.
    virtual void OnDestroying();

private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

    bool quitWhenClosed = false;
    HWND windowHandle = nullptr;
    HWND childContent = nullptr;
};

}  // namespace orvanta::host
