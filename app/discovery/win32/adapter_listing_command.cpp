#include "discovery/adapter_listing_command.h"

namespace orvanta::app {

ProcessCommand adapterListingCommand() {
    // Windows' own command, through the command interpreter as users run it.
    return {QStringLiteral("cmd.exe"),
            {QStringLiteral("/c"), QStringLiteral("getmac"), QStringLiteral("/v"), QStringLiteral("/fo"),
             QStringLiteral("csv")}};
}

}  // namespace orvanta::app
