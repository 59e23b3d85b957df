// Lists this PC's network connections with their physical addresses, in the
// CSV form of Windows' `getmac /v /fo csv`, which is the only form the client
// reads.
//
// Only `/v /fo csv` is accepted (either order, any letter case, '/' or '-').
//
// In an unlocked build, ORVANTA_GETMAC_NET_ROOT, when set, names a directory
// laid out like /sys/class/net that is read instead; the tests use it to
// describe wired, wireless, virtual, down and address-less interfaces without
// a real machine. A locked build (GETMAC_LOCKED) never reads it: there the
// environment must not choose the address the client sends, just as it may
// not choose the centre.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "listing.h"
#include "sysfs_interfaces.h"

namespace {

constexpr char kUsage[] =
    "Usage: getmac /v /fo csv\n"
    "Lists the network connections with their physical addresses as comma-separated values.\n";

std::string lowerCase(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lowered;
}

bool isOption(std::string_view argument, std::string_view name) {
    return argument.size() == name.size() + 1 && (argument[0] == '/' || argument[0] == '-') &&
           lowerCase(argument.substr(1)) == name;
}

bool acceptsArguments(int argc, char** argv) {
    bool verbose = false;
    bool csv = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (isOption(argument, "v") && !verbose) {
            verbose = true;
        } else if (isOption(argument, "fo") && !csv && i + 1 < argc && lowerCase(argv[i + 1]) == "csv") {
            csv = true;
            ++i;
        } else {
            return false;
        }
    }
    return verbose && csv;
}

std::filesystem::path netRootToRead() {
    constexpr const char* kSystemNetRoot = "/sys/class/net";
#if GETMAC_LOCKED
    return kSystemNetRoot;
#else
    const char* alternativeRoot = std::getenv("ORVANTA_GETMAC_NET_ROOT");
    return alternativeRoot != nullptr && *alternativeRoot != '\0' ? alternativeRoot : kSystemNetRoot;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    if (!acceptsArguments(argc, argv)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::filesystem::path netRoot = netRootToRead();
    try {
        const std::string listing = getmac::csvListing(getmac::listingRows(getmac::readInterfaces(netRoot)));
        if (std::fwrite(listing.data(), 1, listing.size(), stdout) != listing.size() ||
            std::fflush(stdout) != 0) {
            std::fputs("getmac: cannot write the listing\n", stderr);
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "getmac: %s\n", error.what());
        return 1;
    }
    return 0;
}
