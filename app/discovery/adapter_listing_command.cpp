#include "discovery/adapter_listing_command.h"

#include <QCoreApplication>

namespace orvanta::app {

ProcessCommand adapterListingCommand() {
#ifdef Q_OS_WIN
    return {QStringLiteral("cmd.exe"),
            {QStringLiteral("/c"), QStringLiteral("getmac"), QStringLiteral("/v"), QStringLiteral("/fo"),
             QStringLiteral("csv")}};
#else
    // An absolute path, so that no PATH entry or working directory can put
    // another program in its place.
    return {QCoreApplication::applicationDirPath() + QStringLiteral("/getmac"),
            {QStringLiteral("/v"), QStringLiteral("/fo"), QStringLiteral("csv")}};
#endif
}

}  // namespace orvanta::app
