#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <memory>
#include <optional>

#include "test_support.h"
#include "win32_window.h"

namespace orvanta::test {
namespace {

using host::Win32Window;

struct WindowGeometryCase {
    const char* what;
    UINT dpi;
    RECT expected;  // left, top, right, bottom
};

class Win32WindowTest : public HostWindowTest {
protected:
    // A child window of a host, like the engine's view.
    static HWND MakeContent() {
        // A WS_CHILD window cannot be created without a parent, so the message-only parent
        // HWND_MESSAGE stands in until AttachContent moves the child under a host.
        return ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, HWND_MESSAGE,
                                 nullptr, nullptr, nullptr);
    }

    // Counts the thread's non-child windows. The callback captures nothing, as the API takes a
    // plain function pointer, so the counter travels through the LPARAM.
    static int ThreadWindowCount() {
        int count = 0;
        ::EnumThreadWindows(
            ::GetCurrentThreadId(),
            [](HWND, LPARAM counter) {
                ++*reinterpret_cast<int*>(counter);
                // Returning TRUE keeps the enumeration going; FALSE would stop it at the first
                // window.
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&count));
        return count;
    }
};

TEST_F(Win32WindowTest, ScalesCreationGeometryByTheMonitorDpi) {
    // Position and size are both scaled by dpi / 96. At 120 the factor is 1.25: 10 becomes 12.5
    // and is cut to 12, 1280 becomes 1600, so the right edge lies at 1612.
    const WindowGeometryCase cases[] = {
        {"100 %", 96, {10, 10, 10 + 1280, 10 + 720}},
        {"125 %: 12.5 truncates to 12", 120, {12, 12, 12 + 1600, 12 + 900}},
        {"150 %", 144, {15, 15, 15 + 1920, 15 + 1080}},
    };
    for (const WindowGeometryCase& row : cases) {
        SCOPED_TRACE(row.what);
        // Empties the record for each row; otherwise the check for exactly one call would fail
        // from the second row on.
        StandInReset();
        StandInSetMonitorDpi(row.dpi);
        // Taken before creation and compared below with the count recorded at the DPI query. The
        // two agree only if the DPI was asked for before the new window existed.
        const int windowsBefore = ThreadWindowCount();

        Win32Window window;
        ASSERT_TRUE(window.CreateNativeWindow(L"orvanta", {10, 10}, {1280, 720}));

        const RECT rect = WindowRect(window.WindowHandle());
        EXPECT_EQ(rect.left, row.expected.left);
        EXPECT_EQ(rect.top, row.expected.top);
        EXPECT_EQ(rect.right, row.expected.right);
        EXPECT_EQ(rect.bottom, row.expected.bottom);

        const auto calls = StandInCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].name, "GetDpiForMonitor");
        char nearest[32];
        // The record holds text, so the expected monitor handle is formatted as text too before
        // comparing.
        std::snprintf(nearest, sizeof(nearest), "%p",
                      static_cast<void*>(::MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONEAREST)));
        EXPECT_EQ(calls[0]["monitor"], nearest);
        EXPECT_EQ(calls[0]["threadWindows"], std::to_string(windowsBefore))
            << "asked after the window existed";
        EXPECT_FALSE(::IsWindowVisible(window.WindowHandle())) << "the base never shows the window itself";
    }
}

TEST_F(Win32WindowTest, AbsurdDpiNeverCrashes) {
    // Zero, a tiny value and the largest UINT push the scaling to its extremes. Creation may
    // succeed or fail; only a reported success must come with a live window.
    for (const UINT dpi : {0u, 1u, UINT_MAX}) {
        SCOPED_TRACE(dpi);
        StandInSetMonitorDpi(dpi);
        Win32Window window;
        if (window.CreateNativeWindow(L"orvanta", {10, 10}, {1280, 720})) {
            EXPECT_TRUE(::IsWindow(window.WindowHandle()));
        }
    }
}

TEST_F(Win32WindowTest, TitleBarFollowsTheAppMode) {
    struct AppModeCase {
        const char* what;
        std::optional<DWORD> lightTheme;
        // Empty means that the setter must not be called at all, which differs from being called
        // with FALSE.
        std::optional<BOOL> expectedDark;
    };
    const AppModeCase cases[] = {
        {"dark apps", 0, TRUE},
        {"light apps", 1, FALSE},
        {"any other value is light", 2, FALSE},
        {"missing value keeps the default", std::nullopt, std::nullopt},
    };
    for (const AppModeCase& row : cases) {
        SCOPED_TRACE(row.what);
        // Creating a window may add an entry, so the list is emptied per row to keep the expected
        // size at one.
        ChosenTitleBarModes().clear();
        SetAppMode(row.lightTheme);
        Win32Window window;
        ASSERT_TRUE(window.CreateNativeWindow(L"orvanta", {10, 10}, {1280, 720}));
        if (row.expectedDark) {
            ASSERT_EQ(ChosenTitleBarModes().size(), 1u);
            EXPECT_EQ(ChosenTitleBarModes()[0].first, window.WindowHandle());
            EXPECT_EQ(ChosenTitleBarModes()[0].second, *row.expectedDark);
        } else {
            EXPECT_TRUE(ChosenTitleBarModes().empty());
        }
    }
}

TEST_F(Win32WindowTest, AppModeOfAnotherTypeKeepsTheDefault) {
    // With its terminator this string takes four bytes, the same size as a DWORD. A check of the
    // size alone would accept it, so the value's type has to be what rules it out.
    const wchar_t text[] = L"0";
    ::RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme", REG_SZ, text, sizeof(text));
    Win32Window window;
    ASSERT_TRUE(window.CreateNativeWindow(L"orvanta", {10, 10}, {1280, 720}));
    EXPECT_TRUE(ChosenTitleBarModes().empty());
}

TEST_F(Win32WindowTest, ColourisationChangeRereadsTheAppMode) {
    SetAppMode(1);
    Win32Window window;
    ASSERT_TRUE(window.CreateNativeWindow(L"orvanta", {10, 10}, {1280, 720}));
    SetAppMode(0);

    EXPECT_EQ(::SendMessageW(window.WindowHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0), 0);

    // The first entry comes from creating the window in light mode, the second from the message
    // after the registry changed.
    ASSERT_EQ(ChosenTitleBarModes().size(), 2u);
    EXPECT_EQ(ChosenTitleBarModes()[1].second, TRUE);
}

TEST_F(Win32WindowTest, ContentFillsTheClientAreaAndHoldsTheFocus) {
    Win32Window window;
    ASSERT_TRUE(window.CreateNativeWindow(L"orvanta", {10, 10}, {1280, 720}));
    const HWND content = MakeContent();
    window.AttachContent(content);

    EXPECT_EQ(::GetParent(content), window.WindowHandle());
    EXPECT_EQ(::GetFocus(), content);
    // GetWindowRect reports screen coordinates while the client rectangle starts at 0,0, so the
    // child's two corners are mapped into the host's client area before comparing. Used once after
    // attaching and again after a resize.
    auto expectFills = [&] {
        const RECT client = ClientRect(window.WindowHandle());
        RECT child{};
        ::GetWindowRect(content, &child);
        ::MapWindowPoints(HWND_DESKTOP, window.WindowHandle(), reinterpret_cast<POINT*>(&child), 2);
        EXPECT_EQ(child.left, client.left);
        EXPECT_EQ(child.top, client.top);
        EXPECT_EQ(child.right, client.right);
        EXPECT_EQ(child.bottom, client.bottom);
    };
    expectFills();

    ::SetWindowPos(window.WindowHandle(), nullptr, 0, 0, 700, 500,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    expectFills();

    // Whatever the activation change says, the content gets the focus back.
    for (const WPARAM state : {WPARAM{WA_INACTIVE}, WPARAM{WA_ACTIVE}, WPARAM{WA_CLICKACTIVE}}) {
        ::SetFocus(window.WindowHandle());
        // The focus was just moved to the host window, so the message has something to hand back
        // to the content.
        EXPECT_EQ(::SendMessageW(window.WindowHandle(), WM_ACTIVATE, state, 0), 0);
        EXPECT_EQ(::GetFocus(), content) << "activation state " << state;
    }
}

TEST_F(Win32WindowTest, SizeAndActivationWithoutContentAreHarmless) {
    Win32Window window;
    ASSERT_TRUE(window.CreateNativeWindow(L"orvanta", {10, 10}, {1280, 720}));
    // Sent directly, without a real resize, to run the size handling while there is no content to
    // move.
    EXPECT_EQ(::SendMessageW(window.WindowHandle(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200)), 0);
    EXPECT_EQ(::SendMessageW(window.WindowHandle(), WM_ACTIVATE, WA_ACTIVE, 0), 0);
}

TEST_F(Win32WindowTest, DpiChangeTakesTheSuggestedRectangleExactly) {
    Win32Window window;
    ASSERT_TRUE(window.CreateNativeWindow(L"orvanta", {10, 10}, {1280, 720}));
    // Deliberately uneven numbers: scaling 1280 x 720 to 144 DPI would give 1920 x 1080, so 1923 x
    // 1081 can only come from the suggested rectangle.
    RECT suggested{101, 57, 101 + 1923, 57 + 1081};
    EXPECT_EQ(::SendMessageW(window.WindowHandle(), WM_DPICHANGED, MAKEWPARAM(144, 144),
                             reinterpret_cast<LPARAM>(&suggested)),
              0);
    const RECT rect = WindowRect(window.WindowHandle());
    EXPECT_EQ(rect.left, suggested.left);
    EXPECT_EQ(rect.top, suggested.top);
    EXPECT_EQ(rect.right, suggested.right);
    EXPECT_EQ(rect.bottom, suggested.bottom);

    // Without a rectangle nothing moves.
    EXPECT_EQ(::SendMessageW(window.WindowHandle(), WM_DPICHANGED, MAKEWPARAM(96, 96), 0), 0);
    EXPECT_EQ(WindowRect(window.WindowHandle()).left, suggested.left);
}

TEST_F(Win32WindowTest, ClosingPostsQuitOnlyWhenAsked) {
    // Each round uses a new window, and QuitMessagePosted consumes what it finds, so no quit
    // message carries over.
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit when closed" : "stay");
        Win32Window window;
        ASSERT_TRUE(window.CreateNativeWindow(L"orvanta", {10, 10}, {1280, 720}));
        window.SetQuitWhenClosed(quit);
        // Kept aside because WindowHandle() is null once the window has closed.
        const HWND native = window.WindowHandle();

        ::SendMessageW(native, WM_CLOSE, 0, 0);

        EXPECT_FALSE(::IsWindow(native));
        EXPECT_EQ(window.WindowHandle(), nullptr);
        EXPECT_EQ(QuitMessagePosted(), quit);
    }
}

TEST_F(Win32WindowTest, DestroyingTheObjectDestroysItsWindow) {
    HWND native = nullptr;
    {
        // The inner scope ends the object's life while the copied handle remains available for the
        // check.
        Win32Window window;
        ASSERT_TRUE(window.CreateNativeWindow(L"orvanta", {10, 10}, {1280, 720}));
        native = window.WindowHandle();
    }
    EXPECT_FALSE(::IsWindow(native));
    // SetQuitWhenClosed was not called here, so destroying the window must leave the queue without
    // a quit message.
    EXPECT_FALSE(QuitMessagePosted());
}

TEST_F(Win32WindowTest, SecondCreationReplacesTheFirstWindow) {
    Win32Window window;
    ASSERT_TRUE(window.CreateNativeWindow(L"orvanta", {10, 10}, {1280, 720}));
    const HWND first = window.WindowHandle();
    // Creating again on the same object must destroy the earlier window and leave the class
    // registered for the new one.
    ASSERT_TRUE(window.CreateNativeWindow(L"orvanta", {10, 10}, {1280, 720}));

    EXPECT_FALSE(::IsWindow(first));
    EXPECT_TRUE(::IsWindow(window.WindowHandle()));
    EXPECT_NE(window.WindowHandle(), first);
    EXPECT_TRUE(ClassRegistered());
}

TEST_F(Win32WindowTest, ClassGoesWithTheLastWindowObject) {
    // Held by pointer so that the test decides when each object dies, separately from when its
    // window is destroyed.
    auto first = std::make_unique<Win32Window>();
    auto second = std::make_unique<Win32Window>();
    ASSERT_TRUE(first->CreateNativeWindow(L"orvanta", {10, 10}, {1280, 720}));
    ASSERT_TRUE(second->CreateNativeWindow(L"orvanta", {10, 10}, {1280, 720}));
    EXPECT_TRUE(ClassRegistered());
    EXPECT_NE(::GetClassLongPtrW(first->WindowHandle(), GCLP_HICON), 0u) << "icon 101 of the executable";

    // Destroys the window but keeps its object. The class must survive this step and the next, and
    // go only when the second object is gone too.
    first->DestroyNativeWindow();
    EXPECT_TRUE(ClassRegistered()) << "two objects still live";
    first.reset();
    EXPECT_TRUE(ClassRegistered()) << "one window still open";
    second.reset();
    EXPECT_FALSE(ClassRegistered());

    // And the next window registers it again.
    Win32Window third;
    EXPECT_TRUE(third.CreateNativeWindow(L"orvanta", {10, 10}, {1280, 720}));
}

TEST_F(Win32WindowTest, DestroyWithoutWindowIsHarmless) {
    Win32Window window;
    window.DestroyNativeWindow();
    // Repeated to show that a destroy following another destroy is accepted as well.
    window.DestroyNativeWindow();
    EXPECT_EQ(window.WindowHandle(), nullptr);
}

}  // namespace
}  // namespace orvanta::test
