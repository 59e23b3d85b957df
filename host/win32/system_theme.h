// The title bar follows the user's light or dark app mode.
#pragma once

#include <windows.h>

namespace orvanta::host {

// Sets a window's title bar to dark (TRUE) or light (FALSE).
using TitleBarModeSetter = void (*)(HWND window, BOOL dark);

// Replaces how the title-bar mode is set and returns the previous setter.
// The process starts with the desktop window manager's; tests observe the
// chosen mode through their own, since not every system honours the call.
TitleBarModeSetter ReplaceTitleBarModeSetter(TitleBarModeSetter setter);

// Reads "AppsUseLightTheme" of the current user; when it cannot be read as a
// DWORD, the title bar keeps the system default.
void ApplySystemTheme(HWND window);

}  // namespace orvanta::host
