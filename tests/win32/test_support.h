// What the window tests share: a clean stand-in, the title-bar modes the host
// chose, and the user's app mode in this prefix's registry.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <utility>
#include <vector>

#include "standin_control.h"
#include "standin_records.h"
#include "system_theme.h"
#include "win32_window.h"

namespace orvanta::test {

// A function-local static gives every includer the same list, which the captureless setter in
// SetUp can reach. It outlives each test, so it has to be cleared before counting.
inline std::vector<std::pair<HWND, BOOL>>& ChosenTitleBarModes() {
    static std::vector<std::pair<HWND, BOOL>> modes;
    return modes;
}

inline constexpr wchar_t kPersonalizeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// An empty optional removes the value instead of writing one. Results are ignored, so removing a
// value that is already absent passes quietly.
inline void SetAppMode(std::optional<DWORD> lightTheme) {
    if (lightTheme) {
        ::RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme", REG_DWORD, &*lightTheme,
                          sizeof(DWORD));
    } else {
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme");
    }
}

inline void DiscardQuitMessage() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

// PM_REMOVE takes the message off the queue, so a second call returns false unless another quit
// was posted in between.
inline bool QuitMessagePosted() {
    MSG message;
    return ::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
}

class HostWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        StandInReset();
        ChosenTitleBarModes().clear();
        // The setter is replaced for the whole process. The old one is kept so that TearDown can
        // put it back.
        previousSetter = host::ReplaceTitleBarModeSetter(
            [](HWND window, BOOL dark) { ChosenTitleBarModes().emplace_back(window, dark); });
        SetAppMode(std::nullopt);
        DiscardQuitMessage();
    }

    void TearDown() override {
        host::ReplaceTitleBarModeSetter(previousSetter);
        SetAppMode(std::nullopt);
        DiscardQuitMessage();
    }

    static RECT WindowRect(HWND window) {
        RECT rect{};
        ::GetWindowRect(window, &rect);
        return rect;
    }

    static RECT ClientRect(HWND window) {
        RECT rect{};
        ::GetClientRect(window, &rect);
        return rect;
    }

    // The class is looked up under the executable's own module handle, so it counts as registered
    // only if it was registered with that instance.
    static bool ClassRegistered() {
        WNDCLASSW windowClass{};
        return ::GetClassInfoW(::GetModuleHandleW(nullptr), host::kWindowClassName, &windowClass) != FALSE;
    }

private:
    host::TitleBarModeSetter previousSetter = nullptr;
};

}  // namespace orvanta::test
