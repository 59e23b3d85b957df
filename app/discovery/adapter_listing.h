#pragma once

#include <QString>
#include <QStringView>

namespace orvanta::app {

// What the MAC panel shows when no connection in the listing qualifies, or the
// listing command ended with a non-zero exit code.
inline constexpr QStringView kMacNotFound = u"MAC Not Found";
// What the MAC panel shows when the listing command could not be run or its
// output could not be processed.
inline constexpr QStringView kMacError = u"MAC Error";

// Picks the physical address of the first Wi-Fi or Ethernet connection out of
// the adapter listing (the CSV form of `getmac /v /fo csv`). Returns the
// address exactly as listed, or kMacNotFound when the command failed or no line
// qualifies; kMacError only when processing itself breaks down.
QString interpretAdapterListing(const QString& standardOutput, int exitCode);

}  // namespace orvanta::app
