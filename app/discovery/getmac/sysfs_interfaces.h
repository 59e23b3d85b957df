#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace getmac {

// One network interface as the kernel describes it under /sys/class/net.
struct NetworkInterface {
    std::string name;
    long index = 0;
    // Backed by a device (a `device` link): a real adapter, not a bridge,
    // tunnel or other software interface.
    bool physical = false;
    bool wireless = false;
    // The hardware address as sysfs prints it ("02:fc:00:00:00:01"); empty
    // when the interface has none.
    std::string hardwareAddress;
    // The kernel driver's name, when the interface is backed by one.
    std::string driver;
    bool down = false;
};

// Reads every interface under `netRoot` (a directory laid out like
// /sys/class/net), loopback left out, in no particular order. Throws
// std::filesystem::filesystem_error when the directory cannot be listed.
std::vector<NetworkInterface> readInterfaces(const std::filesystem::path& netRoot);

}  // namespace getmac
