// The centre's settings as the configure step checked and wrote them
// (login_settings_builtin.h, generated from the CMake cache variables). Alone
// in its file, so that a new centre's values rebuild this file only.
#include "exchange/trust/login_settings_builtin.h"
#include "exchange/trust/login_settings.h"

namespace orvanta::app {

BuiltInLoginSettings builtInLoginSettings() {
    BuiltInLoginSettings builtIn;
    builtIn.texts.serviceHost = QStringLiteral(ORVANTA_BUILTIN_SERVICE_HOST);
    builtIn.texts.fallbackHosts = QStringLiteral(ORVANTA_BUILTIN_FALLBACK_HOSTS);
    builtIn.texts.pinnedSha256 = QStringLiteral(ORVANTA_BUILTIN_PINNED_SHA256);
    builtIn.locked = ORVANTA_BUILTIN_LOCKED;
    return builtIn;
}

}  // namespace orvanta::app
