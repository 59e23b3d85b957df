#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sysfs_interfaces.h"

namespace getmac {

// One line of the listing, in column order.
struct ListingRow {
    std::string connectionName;
    std::string networkAdapter;
    std::string physicalAddress;
    std::string transportName;
};

// Orders and names the interfaces the way a Windows PC presents its network
// connections: real adapters first ("Ethernet", "Ethernet 2", ..., "Wi-Fi",
// "Wi-Fi 2", ...), software interfaces after them as "vEthernet (<name>)",
// each group in interface-index order.
std::vector<ListingRow> listingRows(std::vector<NetworkInterface> interfaces);

// "02:fc:00:00:00:01" -> "02-FC-00-00-00-01"; "N/A" for none or all zeros.
std::string physicalAddress(std::string_view hardwareAddress);

// The title line and one line per row, every field quoted, CR LF line ends.
std::string csvListing(const std::vector<ListingRow>& rows);

}  // namespace getmac
