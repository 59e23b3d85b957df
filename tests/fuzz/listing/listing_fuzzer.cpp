// Feeds arbitrary bytes to the adapter listing rules. Whatever the listing
// holds, the answer must be "MAC Not Found" or an address that passed the
// rules, from a line of the listing; "MAC Error" would mean the rules
// themselves broke down.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "discovery/adapter_listing.h"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void check(const QString& listing, int exitCode) {
    const QString outcome = orvanta::app::interpretAdapterListing(listing, exitCode);
    // The line named as the winner is one of the listing's.
    const orvanta::app::AdapterListingVerdict verdict = orvanta::app::judgeAdapterListing(listing, exitCode);
    require(verdict.outcome == outcome);
    require(verdict.accepted.has_value() == (outcome != orvanta::app::kMacNotFound));
    if (verdict.accepted) {
        require(verdict.accepted->number >= 1);
        require(listing.contains(verdict.accepted->text));
    }
    require(outcome != orvanta::app::kMacError);
    if (exitCode != 0) {
        require(outcome == orvanta::app::kMacNotFound);
        return;
    }
    if (outcome == orvanta::app::kMacNotFound) {
        return;
    }
    require(!outcome.isEmpty());
    require(outcome != QStringLiteral("N/A"));
    require(!outcome.contains(u'"'));
    require(outcome == outcome.trimmed());
    require(listing.contains(u'\n'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks the exit code (even: 0, odd: a non-zero code); the
    // rest is the listing, read both as UTF-8 (replacement characters
    // included) and byte for byte.
    const int exitCode = data[0] % 2 == 0 ? 0 : static_cast<int>(data[0]) - 128;
    const auto* text = reinterpret_cast<const char*>(data + 1);
    const auto length = static_cast<qsizetype>(size - 1);
    check(QString::fromUtf8(text, length), exitCode);
    check(QString::fromLatin1(text, length), exitCode);
    return 0;
}
