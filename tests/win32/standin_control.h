/* What the host tests tell the stand-in engine, and what it recorded. The
 * stand-in engine (orvanta_engine.dll) and plug-in (orvanta_webview.dll)
 * record every call of the engine's and plug-in's C interface, in order, one
 * line each: the call's name, then " key=value" pairs.
 *
 * Out of process (the tests that start orvanta.exe) they take their orders
 * from the environment:
 *   ORVANTA_STANDIN_LOG   file that every record line is appended to
 *   ORVANTA_STANDIN_FAIL  "1": the controller gets no view
 *   ORVANTA_STANDIN_DPI   DPI reported for every monitor (default 96)
 *   ORVANTA_STANDIN_RUN   "frame-then-close": draw the first frame soon after
 *                         start-up, then close the top-level window */
#ifndef ORVANTA_TESTS_STANDIN_CONTROL_H
#define ORVANTA_TESTS_STANDIN_CONTROL_H

#include <windows.h>

#include <stdbool.h>
#include <stddef.h>

#if defined(ORVANTA_ENGINE_BUILDING)
#define ORVANTA_STANDIN_EXPORT __declspec(dllexport)
#else
#define ORVANTA_STANDIN_EXPORT __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Forgets the records and the orders; back to 96 DPI, nothing handled. */
ORVANTA_STANDIN_EXPORT void StandInReset(void);

ORVANTA_STANDIN_EXPORT void StandInSetMonitorDpi(UINT dpi);
ORVANTA_STANDIN_EXPORT void StandInSetFailController(bool fail);

/* The message hook answers `message` (0: every message but WM_DESTROY,
 * which an engine never claims) as handled with `result`. */
ORVANTA_STANDIN_EXPORT void StandInHandleMessage(UINT message, LRESULT result);

/* Runs the pending next-frame callback, if any; true when one ran. */
ORVANTA_STANDIN_EXPORT bool StandInDrawFrame(void);

/* The view window of the live controller, or NULL. */
ORVANTA_STANDIN_EXPORT HWND StandInViewWindow(void);

ORVANTA_STANDIN_EXPORT size_t StandInRecordCount(void);
/* Valid until the next record or reset. */
ORVANTA_STANDIN_EXPORT const char* StandInRecordAt(size_t index);

/* For the stand-in plug-in: appends a record line. */
ORVANTA_STANDIN_EXPORT void StandInRecord(const char* line);

#ifdef __cplusplus
}
#endif

#endif
