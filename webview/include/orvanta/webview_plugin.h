/* The web-view plug-in's one registration entry point, which the host calls
 * with the registrar the engine gives for the plug-in's name. */
#ifndef ORVANTA_WEBVIEW_PLUGIN_H
#define ORVANTA_WEBVIEW_PLUGIN_H

#include "orvanta/engine_api.h"

#if defined(_WIN32)
#if defined(ORVANTA_WEBVIEW_BUILDING)
#define ORVANTA_WEBVIEW_EXPORT __declspec(dllexport)
#else
#define ORVANTA_WEBVIEW_EXPORT __declspec(dllimport)
#endif
#else
#define ORVANTA_WEBVIEW_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The name under which the host asks the engine for the plug-in's registrar. */
#define ORVANTA_WEBVIEW_PLUGIN_NAME "OrvantaBrowserBridge"

ORVANTA_WEBVIEW_EXPORT void OrvantaBrowserBridgeRegisterWithRegistrar(OrvantaPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif

#endif
