#include "system_theme.h"

#include <dwmapi.h>

namespace orvanta::host {
namespace {

// Older SDK headers lack the name; the value is fixed by the system.
constexpr DWORD kUseImmersiveDarkMode = 20;

void SetTitleBarModeThroughDwm(HWND window, BOOL dark) {
    // An older system refuses the attribute; its default title bar is fine.
    ::DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &dark, sizeof(dark));
}

TitleBarModeSetter titleBarModeSetter = &SetTitleBarModeThroughDwm;

}  // namespace

TitleBarModeSetter ReplaceTitleBarModeSetter(TitleBarModeSetter setter) {
    const TitleBarModeSetter previous = titleBarModeSetter;
    titleBarModeSetter = setter;
    return previous;
}

void ApplySystemTheme(HWND window) {
    DWORD lightMode = 0;
    DWORD size = sizeof(lightMode);
    const LSTATUS status = ::RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &lightMode, &size);
    if (status != ERROR_SUCCESS) {
        return;
    }
    titleBarModeSetter(window, lightMode == 0 ? TRUE : FALSE);
}

}  // namespace orvanta::host
