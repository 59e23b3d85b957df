/* The engine operations only a Windows engine offers: a Windows host passes
 * its top-level window's messages through the engine and scales its window by
 * the monitor's DPI before the engine's view exists. */
#ifndef ORVANTA_ENGINE_API_WIN32_H
#define ORVANTA_ENGINE_API_WIN32_H

#ifndef _WIN32
#error "engine_api_win32.h declares operations of Windows engines only"
#endif

#include "orvanta/engine_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Offers a top-level window message to the engine. Returns true when the
 * engine handled it, with its result in *result. WM_DESTROY is never handled. */
ORVANTA_ENGINE_EXPORT bool OrvantaViewControllerHandleTopLevelWindowProc(OrvantaViewControllerRef controller,
                                                                         HWND window, UINT message,
                                                                         WPARAM wparam, LPARAM lparam,
                                                                         LRESULT* result);

/* The DPI of a monitor; 96 means 100 %. */
ORVANTA_ENGINE_EXPORT UINT OrvantaGetDpiForMonitor(HMONITOR monitor);

#ifdef __cplusplus
}
#endif

#endif
