/* The UI engine's C interface: what a host calls to start the engine for a
 * window and to host its view. Every engine implementation (the Qt engine in
 * engine/ and the stand-in used by the host tests) implements exactly this.
 * What only one platform's engines offer is declared beside it:
 * engine_api_win32.h and engine_api_linux.h.
 */
#ifndef ORVANTA_ENGINE_API_H
#define ORVANTA_ENGINE_API_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32
#include <windows.h>
#endif

#if defined(_WIN32)
#if defined(ORVANTA_ENGINE_BUILDING)
#define ORVANTA_ENGINE_EXPORT __declspec(dllexport)
#else
#define ORVANTA_ENGINE_EXPORT __declspec(dllimport)
#endif
#else
#define ORVANTA_ENGINE_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OrvantaEngine_* OrvantaEngineRef;
typedef struct OrvantaViewController_* OrvantaViewControllerRef;
typedef struct OrvantaView_* OrvantaViewRef;
typedef struct OrvantaPluginRegistrar_* OrvantaPluginRegistrarRef;

#ifdef _WIN32
/* Paths are UTF-16 on Windows, UTF-8 elsewhere. */
typedef wchar_t OrvantaPathChar;
typedef HWND OrvantaNativeWindow;
#else
typedef char OrvantaPathChar;
/* On the Qt engine: the QWindow* of the view, which the host may reparent. */
typedef void* OrvantaNativeWindow;
#endif

/* Where the application lives. The paths may be relative: the engine resolves
 * them against the folder of the executable, never the working directory. */
typedef struct {
    size_t struct_size; /* sizeof(OrvantaEngineProject) */
    const OrvantaPathChar* assets_path;
    const OrvantaPathChar* icu_data_path;
    const OrvantaPathChar* app_library_path;
    /* NULL or empty: the application's default entry routine. */
    const char* entry_point;
    /* UTF-8 texts; entry_arguments is NULL when the count is 0. */
    int entry_argument_count;
    const char** entry_arguments;
} OrvantaEngineProject;

/* Creates the engine from the project, starts it and creates its view of the
 * given physical size. Returns NULL only when even the controller could not
 * be made. When the view cannot be made (the app library is missing, cannot be
 * loaded or lacks its entry), the controller has no view and the engine writes
 * the line "Failed to create view controller." to standard error. */
ORVANTA_ENGINE_EXPORT OrvantaViewControllerRef
OrvantaViewControllerCreate(int width, int height, const OrvantaEngineProject* project);

/* Ends the view and the engine. */
ORVANTA_ENGINE_EXPORT void OrvantaViewControllerDestroy(OrvantaViewControllerRef controller);

ORVANTA_ENGINE_EXPORT OrvantaEngineRef OrvantaViewControllerGetEngine(OrvantaViewControllerRef controller);
ORVANTA_ENGINE_EXPORT OrvantaViewRef OrvantaViewControllerGetView(OrvantaViewControllerRef controller);

/* Schedules a new frame. */
ORVANTA_ENGINE_EXPORT void OrvantaViewControllerForceRedraw(OrvantaViewControllerRef controller);

ORVANTA_ENGINE_EXPORT OrvantaNativeWindow OrvantaViewGetNativeWindow(OrvantaViewRef view);

typedef void (*OrvantaNextFrameCallback)(void* user_data);

/* The callback runs once, after the engine's next frame, and is then dropped. */
ORVANTA_ENGINE_EXPORT bool OrvantaEngineSetNextFrameCallback(OrvantaEngineRef engine,
                                                             OrvantaNextFrameCallback callback,
                                                             void* user_data);

/* Re-reads the installed system fonts. */
ORVANTA_ENGINE_EXPORT void OrvantaEngineReloadSystemFonts(OrvantaEngineRef engine);

/* The registrar that a native plug-in's registration entry point takes. */
ORVANTA_ENGINE_EXPORT OrvantaPluginRegistrarRef OrvantaEngineGetPluginRegistrar(OrvantaEngineRef engine,
                                                                                const char* plugin_name);

/* Rebinds the engine's output to standard output and error as they are now
 * (after the host has opened a console of its own). */
ORVANTA_ENGINE_EXPORT void OrvantaEngineResyncOutputStreams(void);

#ifdef __cplusplus
}
#endif

#endif
