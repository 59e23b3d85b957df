/*
 * Builds a list of network interfaces from a directory tree with one subdirectory per interface.
 * readInterfaces() walks the root and fills each record from attribute files, the presence of
 * entries and the target of the driver link. A missing attribute becomes an empty or default
 * value, so it does not end the listing.
 */
#include "sysfs_interfaces.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <system_error>

namespace getmac {
namespace {

namespace fs = std::filesystem;

// ARPHRD_LOOPBACK from <linux/if_arp.h>.
constexpr long kLoopbackType = 772;
// IFF_UP from <net/if.h>.
constexpr unsigned long kInterfaceUpFlag = 0x1;

// Gives the first line without trailing blanks. An empty file makes getline() fail and yields
// nullopt, while a file holding just a newline yields an empty string.
std::optional<std::string> readAttribute(const fs::path& file) {
    std::ifstream in(file);
    std::string value;
    if (!in || !std::getline(in, value)) {
        return std::nullopt;
    }
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r' || value.back() == ' ')) {
        value.pop_back();
    }
    return value;
}

std::optional<long> readNumber(const fs::path& file, int base) {
    const auto text = readAttribute(file);
    if (!text || text->empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    const long value = std::strtol(text->c_str(), &end, base);
    // The whole text must be a number: "12x" stops at the x and is refused.
    if (end == text->c_str() || *end != '\0') {
        return std::nullopt;
    }
    return value;
}

bool isPresent(const fs::path& path) {
    std::error_code ignored;
    return fs::exists(path, ignored);
}

std::string driverName(const fs::path& interfaceDir) {
    std::error_code error;
    const fs::path target = fs::read_symlink(interfaceDir / "device" / "driver", error);
    if (error) {
        return {};
    }
    // The last part of the link target is the name: "../../bus/pci/drivers/e1000e" gives "e1000e".
    return target.filename().string();
}

// "Media disconnected" covers both an interface switched off and one whose
// link is lost; the kernel folds both into the operational state.
bool isDown(const fs::path& interfaceDir) {
    const auto state = readAttribute(interfaceDir / "operstate");
    if (state && (*state == "down" || *state == "lowerlayerdown" || *state == "notpresent")) {
        return true;
    }
    const auto flags = readNumber(interfaceDir / "flags", 16);
    // Flags of 0x1003 have the lowest bit set, so the interface is up; 0x1002 means down.
    // Unreadable flags count as not down.
    return flags && (static_cast<unsigned long>(*flags) & kInterfaceUpFlag) == 0;
}

}  // namespace

std::vector<NetworkInterface> readInterfaces(const fs::path& netRoot) {
    std::vector<NetworkInterface> interfaces;
    for (const fs::directory_entry& entry : fs::directory_iterator(netRoot)) {
        const fs::path& dir = entry.path();
        std::error_code error;
        // Follows links, which is what the interface entries in /sys/class/net are; plain files
        // there are passed over.
        if (!fs::is_directory(dir, error)) {
            continue;
        }
        // An unreadable type compares unequal to the loopback number, so that interface is kept.
        if (readNumber(dir / "type", 10) == kLoopbackType) {
            continue;
        }
        NetworkInterface interface;
        interface.name = dir.filename().string();
        interface.index = readNumber(dir / "ifindex", 10).value_or(0);
        interface.physical = isPresent(dir / "device");
        interface.wireless = isPresent(dir / "wireless") || isPresent(dir / "phy80211");
        interface.hardwareAddress = readAttribute(dir / "address").value_or("");
        interface.driver = driverName(dir);
        interface.down = isDown(dir);
        interfaces.push_back(std::move(interface));
    }
    return interfaces;
}

}  // namespace getmac
