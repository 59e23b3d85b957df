/*
 * Turns a list of network interfaces into the text of a getmac listing. listingRows() sorts and
 * names them, with physicalAddress() formatting each address, and csvListing() writes the rows
 * out. The order matters to interpretAdapterListing(), which takes the first qualifying connection
 * that has an address.
 */
#include "listing.h"

#include <algorithm>
#include <cctype>

namespace getmac {
namespace {

std::string numbered(const std::string& base, int ordinal) {
    return ordinal == 1 ? base : base + " " + std::to_string(ordinal);
}

// A quote inside the field is doubled, so that eth"0 becomes "eth""0".
void appendQuoted(std::string& out, std::string_view field) {
    out += '"';
    for (const char c : field) {
        // Interface names may legally contain a double quote.
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

}  // namespace

std::string physicalAddress(std::string_view hardwareAddress) {
    // all_of is true for an empty range, so a missing address needs no test of its own.
    const bool allZero = std::all_of(hardwareAddress.begin(), hardwareAddress.end(),
                                     [](char c) { return c == '0' || c == ':'; });
    if (allZero) {
        return "N/A";
    }
    std::string formatted;
    formatted.reserve(hardwareAddress.size());
    for (const char c : hardwareAddress) {
        formatted += c == ':' ? '-' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return formatted;
}

std::vector<ListingRow> listingRows(std::vector<NetworkInterface> interfaces) {
    // Sorting has to come before naming, as the ordinals below are handed out in row order.
    std::stable_sort(interfaces.begin(), interfaces.end(), [](const auto& a, const auto& b) {
        if (a.physical != b.physical) {
            return a.physical;
        }
        if (a.index != b.index) {
            return a.index < b.index;
        }
        return a.name < b.name;
    });

    std::vector<ListingRow> rows;
    rows.reserve(interfaces.size());
    int wiredCount = 0;
    int wirelessCount = 0;
    for (const NetworkInterface& interface : interfaces) {
        ListingRow row;
        if (!interface.physical) {
            // The client's search for "ethernet" matches this name too, so a software interface
            // can supply the address when no physical one does.
            row.connectionName = "vEthernet (" + interface.name + ")";
        } else if (interface.wireless) {
            row.connectionName = numbered("Wi-Fi", ++wirelessCount);
        } else {
            // Each kind counts on its own: wired, wireless, wired gives Ethernet, Wi-Fi, Ethernet
            // 2.
            row.connectionName = numbered("Ethernet", ++wiredCount);
        }
        row.networkAdapter = interface.driver.empty() ? interface.name : interface.driver;
        row.physicalAddress = physicalAddress(interface.hardwareAddress);
        // Only this column shows that an interface is down; its physical address stays listed, so
        // it can still be chosen.
        row.transportName = interface.down ? "Media disconnected" : interface.name;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string csvListing(const std::vector<ListingRow>& rows) {
    std::string out = "\"Connection Name\",\"Network Adapter\",\"Physical Address\",\"Transport Name\"\r\n";
    for (const ListingRow& row : rows) {
        appendQuoted(out, row.connectionName);
        out += ',';
        appendQuoted(out, row.networkAdapter);
        out += ',';
        appendQuoted(out, row.physicalAddress);
        out += ',';
        appendQuoted(out, row.transportName);
        out += "\r\n";
    }
    return out;
}

}  // namespace getmac
