#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine_project.h"
#include "engine_window.h"
#include "test_support.h"

namespace orvanta::test {
namespace {

using host::EngineProject;
using host::EngineWindow;

class EngineWindowTest : public HostWindowTest {
protected:
    // The empty middle argument shows that an empty string keeps its place in the list instead of
    // being dropped or ending it.
    static EngineProject Project() {
        EngineProject project(L"data");
        project.entryArguments = {"first", "", "dritte"};
        return project;
    }

    // Passes true because plain StandInCalls() leaves the message hook's records out. Messages
    // come back as recorded text, so WM_SIZE is "0x0005".
    static std::vector<std::string> HookedMessages() {
        std::vector<std::string> messages;
        for (const StandInCall& call : StandInCalls(true)) {
            if (call.name == "HandleTopLevelWindowProc") {
                messages.push_back(call["message"]);
            }
        }
        return messages;
    }

    // Serves checks where a call must be missing or come exactly once, whatever stands around it.
    static int Count(const std::vector<StandInCall>& calls, const std::string& name) {
        int count = 0;
        for (const StandInCall& call : calls) {
            count += call.name == name ? 1 : 0;
        }
        return count;
    }
};

TEST_F(EngineWindowTest, CreationStartsTheEngineAndEmbedsItsView) {
    // Must be set before creation, because the host asks for the DPI to size its window. 120 / 96
    // is 1.25, so a width of 1280 becomes 1600.
    StandInSetMonitorDpi(120);
    EngineWindow window(Project());
    ASSERT_TRUE(window.CreateNativeWindow(L"orvanta", {10, 10}, {1280, 720}));

    const auto calls = StandInCalls();
    // The comparison covers order as well as presence, and the index-based checks below rely on
    // it: calls[1] is the controller's creation, calls[4] the registrar request, calls[5] the
    // plug-in's registration.
    EXPECT_EQ(Names(calls),
              (std::vector<std::string>{"GetDpiForMonitor", "ViewControllerCreate", "ViewControllerGetEngine",
                                        "ViewControllerGetView", "EngineGetPluginRegistrar",
                                        "PluginRegisterWithRegistrar", "ViewGetNativeWindow",
                                        "EngineSetNextFrameCallback", "ViewControllerForceRedraw"}));

    // The view gets the client area of the scaled window, not 1280 x 720.
    const RECT client = ClientRect(window.WindowHandle());
    EXPECT_EQ(calls[1]["width"], std::to_string(client.right - client.left));
    EXPECT_EQ(calls[1]["height"], std::to_string(client.bottom - client.top));
    // The outer width is 1600 and the frame takes a little of it. Staying above 1280 shows that
    // scaling took place at all.
    EXPECT_LT(client.right - client.left, 1600);
    EXPECT_GT(client.right - client.left, 1280);

    EXPECT_EQ(calls[1]["assets"], "data\\app_assets");
    EXPECT_EQ(calls[1]["icu"], "data\\icudtl.dat");
    EXPECT_EQ(calls[1]["app"], "data\\app.so");
    // A null entry point would be recorded as "(null)", so this also shows that the host passes a
    // real, empty string.
    EXPECT_EQ(calls[1]["entry"], "");
    EXPECT_EQ(calls[1]["size"], std::to_string(sizeof(OrvantaEngineProject)));
    EXPECT_EQ(calls[1]["argc"], "3");
    // Arguments are recorded as hex of their bytes: 66 69 72 73 74 is "first", and arg2 below is
    // "dritte".
    EXPECT_EQ(calls[1]["arg0"], "6669727374");
    EXPECT_EQ(calls[1]["arg1"], "");
    EXPECT_EQ(calls[1]["arg2"], "647269747465");

    EXPECT_EQ(calls[4]["name"], "OrvantaBrowserBridge");
    EXPECT_EQ(calls[5]["registrar"], calls[4]["registrar"]);

    const HWND view = StandInViewWindow();
    EXPECT_EQ(::GetParent(view), window.WindowHandle());
    EXPECT_EQ(::GetFocus(), view);
}

TEST_F(EngineWindowTest, NoArgumentsMeansNoList) {
    EngineWindow window(EngineProject(L"data"));
    ASSERT_TRUE(window.CreateNativeWindow(L"orvanta", {10, 10}, {1280, 720}));
    const auto calls = StandInCalls();
    // Stops the test before calls[1] is read from a list that is too short.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[1]["argc"], "0");
    EXPECT_EQ(calls[1]["argv"], "null");
}

TEST_F(EngineWindowTest, ShownOnceAtTheFirstFrame) {
    EngineWindow window(Project());
    ASSERT_TRUE(window.CreateNativeWindow(L"orvanta", {10, 10}, {1280, 720}));
    const HWND native = window.WindowHandle();
    EXPECT_FALSE(::IsWindowVisible(native));

    // Runs the callback the host registered during creation, which is what makes the window
    // visible.
    ASSERT_TRUE(StandInDrawFrame());
    EXPECT_TRUE(::IsWindowVisible(native));
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    ::GetWindowPlacement(native, &placement);
    EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWNORMAL));

    // Later frames leave the window alone.
    ::ShowWindow(native, SW_HIDE);
    EXPECT_FALSE(StandInDrawFrame());
    EXPECT_FALSE(::IsWindowVisible(native));
}

TEST_F(EngineWindowTest, FailedControllerLeavesTheWindowHidden) {
    // With this order the controller is still created and returned, but has no view.
    StandInSetFailController(true);
    {
        // The inner scope ends the window object before the last two checks, which look at what
        // its destructor released.
        EngineWindow window(Project());
        EXPECT_FALSE(window.CreateNativeWindow(L"orvanta", {10, 10}, {1280, 720}));
        ASSERT_NE(window.WindowHandle(), nullptr) << "the hidden window stays until the object goes";
        EXPECT_FALSE(::IsWindowVisible(window.WindowHandle()));
        EXPECT_EQ(Count(StandInCalls(), "EngineGetPluginRegistrar"), 0);
        // Failure alone does not release the controller; the window object keeps it until its own
        // end.
        EXPECT_EQ(Count(StandInCalls(), "ViewControllerDestroy"), 0);
    }
    EXPECT_EQ(Count(StandInCalls(), "ViewControllerDestroy"), 1);
    EXPECT_FALSE(ClassRegistered());
}

TEST_F(EngineWindowTest, MessagesTheEngineHandlesNeverReachTheBase) {
    EngineWindow window(Project());
    ASSERT_TRUE(window.CreateNativeWindow(L"orvanta", {10, 10}, {1280, 720}));
    const HWND native = window.WindowHandle();
    const HWND view = StandInViewWindow();
    const RECT viewBefore = ClientRect(view);
    SetAppMode(0);
    // Emptied after creation, so that an entry found later can only come from the message sent
    // below.
    ChosenTitleBarModes().clear();

    // Each message gets its own result, so a returned 41 to 45 shows that exactly this answer of
    // the engine reached the sender.
    StandInHandleMessage(WM_SIZE, 41);
    StandInHandleMessage(WM_ACTIVATE, 42);
    StandInHandleMessage(WM_DPICHANGED, 43);
    StandInHandleMessage(WM_DWMCOLORIZATIONCOLORCHANGED, 44);
    StandInHandleMessage(WM_FONTCHANGE, 45);

    EXPECT_EQ(::SendMessageW(native, WM_SIZE, SIZE_RESTORED, MAKELPARAM(200, 100)), 41);
    ::MoveWindow(native, 0, 0, 640, 480, FALSE);  // WM_SIZE through the system, too
    EXPECT_EQ(ClientRect(view).right, viewBefore.right) << "child not resized";

    ::SetFocus(native);
    // Focus was put on the top-level window first; had the base handled the activation, a move to
    // the view would show.
    EXPECT_EQ(::SendMessageW(native, WM_ACTIVATE, WA_ACTIVE, 0), 42);
    EXPECT_EQ(::GetFocus(), native) << "focus not moved";

    // The window stands at 0, 0 after the move above, so following this rectangle would change its
    // left edge to 300.
    RECT suggested{300, 300, 900, 900};
    const RECT windowNow = WindowRect(native);
    EXPECT_EQ(::SendMessageW(native, WM_DPICHANGED, 0, reinterpret_cast<LPARAM>(&suggested)), 43);
    EXPECT_EQ(WindowRect(native).left, windowNow.left) << "window not moved";

    EXPECT_EQ(::SendMessageW(native, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0), 44);
    EXPECT_TRUE(ChosenTitleBarModes().empty()) << "no theme update";

    EXPECT_EQ(::SendMessageW(native, WM_FONTCHANGE, 0, 0), 45);
    EXPECT_EQ(Count(StandInCalls(), "EngineReloadSystemFonts"), 0)
        << "handled: fonts not reloaded by the host";
}

TEST_F(EngineWindowTest, UnhandledMessagesReachTheBaseAfterTheEngine) {
    EngineWindow window(Project());
    ASSERT_TRUE(window.CreateNativeWindow(L"orvanta", {10, 10}, {1280, 720}));
    const HWND native = window.WindowHandle();
    const HWND view = StandInViewWindow();
    // Drops the records of creation, so the searches below cannot match a message from that time.
    StandInReset();

    ::MoveWindow(native, 0, 0, 640, 480, FALSE);
    const RECT client = ClientRect(native);
    EXPECT_EQ(ClientRect(view).right, client.right);
    EXPECT_EQ(ClientRect(view).bottom, client.bottom);

    const auto hooked = HookedMessages();
    // Searched for instead of compared as a whole list, since one MoveWindow sends several
    // messages.
    EXPECT_NE(std::find(hooked.begin(), hooked.end(), "0x0005"), hooked.end())
        << "WM_SIZE offered to the engine";

    // A font change reloads the engine's fonts and still goes on to the base.
    StandInReset();
    // The direct DefWindowProcW call gives the expected result without passing through the
    // window's procedure, so it adds no hook record to the exact list below.
    EXPECT_EQ(::SendMessageW(native, WM_FONTCHANGE, 0, 0), ::DefWindowProcW(native, WM_FONTCHANGE, 0, 0));
    const auto calls = StandInCalls(true);
    EXPECT_EQ(Names(calls), (std::vector<std::string>{"HandleTopLevelWindowProc", "ViewControllerGetEngine",
                                                      "EngineReloadSystemFonts"}));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0]["message"], "0x001d");
}

TEST_F(EngineWindowTest, ClosingEndsTheEngineBeforeTheQuitMessage) {
    EngineWindow window(Project());
    ASSERT_TRUE(window.CreateNativeWindow(L"orvanta", {10, 10}, {1280, 720}));
    window.SetQuitWhenClosed(true);
    const HWND native = window.WindowHandle();
    // Has to come before the next order, because a reset forgets orders as well as records.
    StandInReset();
    // Even an engine that claims every message leaves destruction to the host.
    StandInHandleMessage(0, 7);

    ::DestroyWindow(native);

    const auto calls = StandInCalls();
    ASSERT_EQ(Count(calls, "ViewControllerDestroy"), 1);
    for (const StandInCall& call : calls) {
        if (call.name == "ViewControllerDestroy") {
            EXPECT_EQ(call["quitPending"], "0");
        }
    }
    EXPECT_TRUE(QuitMessagePosted());
    EXPECT_EQ(window.WindowHandle(), nullptr);

    // After the engine has gone, messages no longer reach it.
    StandInReset();
    // The native window is already gone, so this second destruction must not make a single engine
    // call.
    window.DestroyNativeWindow();
    EXPECT_TRUE(StandInCalls(true).empty());
}

TEST_F(EngineWindowTest, SecondCreationEndsTheFirstEngine) {
    EngineWindow window(Project());
    ASSERT_TRUE(window.CreateNativeWindow(L"orvanta", {10, 10}, {1280, 720}));
    const HWND first = window.WindowHandle();
    StandInReset();
    ASSERT_TRUE(window.CreateNativeWindow(L"orvanta", {10, 10}, {1280, 720}));

    EXPECT_FALSE(::IsWindow(first));
    const auto names = Names(StandInCalls());
    ASSERT_GE(names.size(), 3u);
    // The old engine ends before any call for the new window, even before the DPI query.
    EXPECT_EQ(names[0], "ViewControllerDestroy");
    EXPECT_EQ(std::count(names.begin(), names.end(), "ViewControllerDestroy"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "ViewControllerCreate"), 1);
    EXPECT_EQ(::GetParent(StandInViewWindow()), window.WindowHandle());
}

}  // namespace
}  // namespace orvanta::test
