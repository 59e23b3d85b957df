// A stand-in for the web-view plug-in: it records its registration in the
// stand-in engine's record, so the tests see the order of both.
#include <cstdio>

#include "orvanta/webview_plugin.h"
#include "standin_control.h"

extern "C" void OrvantaBrowserBridgeRegisterWithRegistrar(OrvantaPluginRegistrarRef registrar) {
    char line[64];
    std::snprintf(line, sizeof(line), "PluginRegisterWithRegistrar registrar=%p",
                  static_cast<void*>(registrar));
    StandInRecord(line);
}
