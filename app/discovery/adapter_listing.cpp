#include "discovery/adapter_listing.h"

#include <QStringView>
#include <array>
#include <exception>
#include <optional>

namespace orvanta::app {
namespace {

constexpr QStringView kFieldSeparator = u"\",\"";
constexpr QStringView kNoAddress = u"N/A";

// Connection names are user-editable on Windows ("Ethernet 2", "vEthernet
// (Default Switch)", "WI-FI"), so any name containing one of these words counts.
bool containsConnectionWord(QStringView name) {
    return name.contains(u"wi-fi") || name.contains(u"wifi") || name.contains(u"ethernet");
}

bool isWiredOrWirelessName(QStringView rawName) {
    // Listings can be long and almost every name is short ASCII: lower-case
    // those on the stack, and leave everything else to the full Unicode rules.
    constexpr qsizetype kShortName = 256;
    if (rawName.size() <= kShortName) {
        std::array<char16_t, kShortName> lowered;
        qsizetype length = 0;
        bool ascii = true;
        for (const QChar c : rawName) {
            const char16_t unit = c.unicode();
            if (unit >= 0x80) {
                ascii = false;
                break;
            }
            if (unit != u'"') {
                lowered[length++] = unit >= u'A' && unit <= u'Z' ? unit - u'A' + u'a' : unit;
            }
        }
        if (ascii) {
            return containsConnectionWord(QStringView(lowered.data(), length));
        }
    }
    return containsConnectionWord(rawName.toString().remove(u'"').toLower());
}

// The address of one connection line, or nothing when the line does not qualify.
// Only field 0 (connection name) and field 2 (physical address) are relied on;
// the other columns differ between Windows versions and languages.
std::optional<QString> acceptedAddress(QStringView line) {
    line = line.trimmed();
    if (line.isEmpty()) {
        return std::nullopt;
    }
    const qsizetype firstSeparator = line.indexOf(kFieldSeparator);
    if (firstSeparator < 0) {
        return std::nullopt;
    }
    const qsizetype secondSeparator = line.indexOf(kFieldSeparator, firstSeparator + kFieldSeparator.size());
    if (secondSeparator < 0) {
        return std::nullopt;
    }
    const qsizetype addressStart = secondSeparator + kFieldSeparator.size();
    const qsizetype thirdSeparator = line.indexOf(kFieldSeparator, addressStart);
    const QStringView addressField = thirdSeparator < 0
                                         ? line.sliced(addressStart)
                                         : line.sliced(addressStart, thirdSeparator - addressStart);

    if (!isWiredOrWirelessName(line.first(firstSeparator))) {
        return std::nullopt;
    }
    QString address = addressField.toString().remove(u'"').trimmed();
    // Disconnected or virtual adapters list "N/A"; a lower-case "n/a" is not
    // something the command prints, so it is taken as an address.
    if (address.isEmpty() || address == kNoAddress) {
        return std::nullopt;
    }
    return address;
}

AcceptedListingLine describeLine(QStringView line, qsizetype number) {
    line = line.trimmed();
    const qsizetype firstSeparator = line.indexOf(kFieldSeparator);
    return {number, line.toString(), line.first(firstSeparator).toString().remove(u'"')};
}

AdapterListingVerdict scanListing(QStringView output) {
    // Lines end at LF with an optional CR before it; line 0 holds the column
    // titles and is skipped unread.
    qsizetype lineStart = output.indexOf(u'\n');
    if (lineStart < 0) {
        return {kMacNotFound.toString(), std::nullopt};
    }
    ++lineStart;
    for (qsizetype number = 1; lineStart <= output.size(); ++number) {
        const qsizetype lineFeed = output.indexOf(u'\n', lineStart);
        qsizetype lineEnd = lineFeed < 0 ? output.size() : lineFeed;
        if (lineFeed >= 0 && lineEnd > lineStart && output.at(lineEnd - 1) == u'\r') {
            --lineEnd;
        }
        const QStringView line = output.sliced(lineStart, lineEnd - lineStart);
        if (auto address = acceptedAddress(line)) {
            return {*std::move(address), describeLine(line, number)};
        }
        if (lineFeed < 0) {
            break;
        }
        lineStart = lineFeed + 1;
    }
    return {kMacNotFound.toString(), std::nullopt};
}

}  // namespace

AdapterListingVerdict judgeAdapterListing(const QString& standardOutput, int exitCode) {
    if (exitCode != 0) {
        return {kMacNotFound.toString(), std::nullopt};
    }
    try {
        return scanListing(standardOutput);
    } catch (const std::exception&) {
        return {kMacError.toString(), std::nullopt};
    }
}

QString interpretAdapterListing(const QString& standardOutput, int exitCode) {
    return judgeAdapterListing(standardOutput, exitCode).outcome;
}

}  // namespace orvanta::app
