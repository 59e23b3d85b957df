#include "discovery/adapter_listing_command.h"

#include <QCoreApplication>

namespace orvanta::app {

ProcessCommand adapterListingCommand() {
    // Our `getmac` from the application's folder, by an absolute path, so
    // that no PATH entry or working directory can put another program in
    // its place.
    return {QCoreApplication::applicationDirPath() + QStringLiteral("/getmac"),
            {QStringLiteral("/v"), QStringLiteral("/fo"), QStringLiteral("csv")}};
}

}  // namespace orvanta::app
