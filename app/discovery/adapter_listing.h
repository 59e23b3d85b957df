#pragma once

#include <QString>
#include <QStringView>
#include <optional>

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

// The line of the listing that gave the address.
struct AcceptedListingLine {
    // Counted from 0, the column-title line.
    qsizetype number = 0;
    // The line as listed, without the white space around it.
    QString text;
    // Field 0 as listed, without its quotes: which connection it was.
    QString connectionName;
};

// What interpretAdapterListing() decides, and which line won.
struct AdapterListingVerdict {
    // Exactly what interpretAdapterListing() gives.
    QString outcome;
    // Set only when `outcome` is an address.
    std::optional<AcceptedListingLine> accepted;
};

// The same rules, also naming the line that gave the address; the
// readiness check reports it, the login screen needs only the outcome.
AdapterListingVerdict judgeAdapterListing(const QString& standardOutput, int exitCode);

}  // namespace orvanta::app
