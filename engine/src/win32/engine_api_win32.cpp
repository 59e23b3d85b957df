// The operations of the engine's interface that only a Windows host uses.
#include <windows.h>

#include <shellscalingapi.h>

#include "orvanta/engine_api_win32.h"

extern "C" {

bool OrvantaViewControllerHandleTopLevelWindowProc(OrvantaViewControllerRef controller, HWND /*window*/,
                                                   UINT /*message*/, WPARAM /*wparam*/, LPARAM /*lparam*/,
                                                   LRESULT* /*result*/) {
    // The view is a child window of its own: Windows gives it its input and
    // its DPI changes directly, and the host's handling of the top-level
    // window's messages (size, focus, DPI, theme) is all the view needs.
    // Nothing of the top-level window's traffic is the engine's to claim.
    (void)controller;
    return false;
}

UINT OrvantaGetDpiForMonitor(HMONITOR monitor) {
    UINT dpiX = 0;
    UINT dpiY = 0;
    if (monitor != nullptr && ::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY) == S_OK &&
        dpiX != 0) {
        return dpiX;
    }
    return USER_DEFAULT_SCREEN_DPI;
}

}  // extern "C"
