/* The engine operations only the Linux (Qt) engine offers: its host makes its
 * top-level window with the engine's own toolkit, so the toolkit has to be
 * set up before that window, and the toolkit's event loop is the host's. */
#ifndef ORVANTA_ENGINE_API_LINUX_H
#define ORVANTA_ENGINE_API_LINUX_H

#ifdef _WIN32
#error "engine_api_linux.h declares operations of the Linux engine only"
#endif

#include "orvanta/engine_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Creates the toolkit's application object, with what the web view needs set
 * up beforehand, unless it exists already. A host that makes its own windows
 * with the engine's toolkit calls this first; creating a view controller does
 * it too. */
ORVANTA_ENGINE_EXPORT void OrvantaEnginePrepareProcess(void);

/* Runs the event loop until the host asks it to end; returns its exit code. */
ORVANTA_ENGINE_EXPORT int OrvantaEngineRunEventLoop(void);

/* The host's word that an update of the client has been installed over the
 * running one and is complete: `description` (UTF-8) says what it is; NULL or
 * "" when none waits any more. The application learns it on the UI thread. */
ORVANTA_ENGINE_EXPORT void OrvantaEngineSetWaitingUpdate(const char* description);

/* Called on the UI thread when the application asks to restart into the
 * waiting update, at a moment that loses nothing. The host returns true when
 * it will end the event loop and start the update in this process's place. */
typedef bool (*OrvantaRestartRequestCallback)(void* user_data);
ORVANTA_ENGINE_EXPORT void OrvantaEngineSetRestartRequestCallback(OrvantaRestartRequestCallback callback,
                                                                  void* user_data);

#ifdef __cplusplus
}
#endif

#endif
