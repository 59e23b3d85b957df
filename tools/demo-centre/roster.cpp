/*
 * Checks demo logins against a built-in table of salted password hashes and ties each user to one
 * MAC address. A login goes through the credential check, then canonicalMac, then, under the
 * mutex, the lookup in the bindings file, which gains a line when the user has none yet. The
 * bindings are not kept in memory: the file is read again for each login that gets that far.
 */
#include "roster.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace orvanta::demo {
namespace {

struct Entry {
    Moderator moderator;
    const char* salt;
    // SHA-256 of salt + password, lower-case hex.
    const char* passwordHash;
};

// The demo accounts; their passwords are listed in README.md.
const std::array<Entry, 3> kRoster{{
    {{"demo1", "Moderator One", "Riverside Exam Centre"},
     "a3e2c222f95c2388",
     "9b89f41e41e0b4fe64893010dbf7d20d4073ffc60b9b860156d2d146c936e538"},
    {{"demo2", "Moderator Two", "Hillview Exam Centre"},
     "41c8f14da0a9f883",
     "e3ddb4432bb3afeaabee154e274b435f59890bc37652f857a8355f70cbf941f4"},
    {{"demo3", "Moderator Three", "Lakeside Exam Centre"},
     "a53f02d5f9094e41",
     "8590d5534a4425bcd0ba6dd1f738358cf0ecbeb987745b431b6c4da8aada5cb4"},
}};

std::string sha256Hex(const std::string& text) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // The high half comes first: byte 0x9b becomes "9b", so the 32 bytes of a digest give 64
        // characters.
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0xf];
    }
    return hex;
}

bool passwordMatches(const Entry& entry, const std::string& password) {
    const std::string actual = sha256Hex(entry.salt + password);
    const std::string expected = entry.passwordHash;
    // CRYPTO_memcmp takes one length for both buffers, hence the size test first. Its running time
    // does not depend on where the strings differ.
    return actual.size() == expected.size() &&
           CRYPTO_memcmp(actual.data(), expected.data(), actual.size()) == 0;
}

// Returns a pointer into the constant table, valid for the life of the process, or null for an
// unknown id. Upper and lower case count as different.
const Entry* findEntry(const std::string& userId) {
    for (const Entry& entry : kRoster) {
        if (entry.moderator.userId == userId) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

std::optional<std::string> canonicalMac(const std::string& text) {
    std::string canonical;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The characters at index 2, 5, 8 and so on must be separators. Both kinds become a colon,
        // so "aa-bb" turns into "AA:BB".
        if (i % 3 == 2) {
            if (c != ':' && c != '-') {
                return std::nullopt;
            }
            canonical += ':';
        } else if (std::isxdigit(c)) {
            canonical += static_cast<char>(std::toupper(c));
        } else {
            return std::nullopt;
        }
    }
    // Six pairs and five colons make 17 characters, so this rejects empty or short text, a seventh
    // pair and a trailing separator.
    if (canonical.size() != 17) {
        return std::nullopt;
    }
    return canonical;
}

Roster::Roster(std::filesystem::path stateFolder) : bindingsFile_(std::move(stateFolder) / "bindings.txt") {}

std::optional<Moderator> Roster::find(const std::string& userId) {
    if (const Entry* entry = findEntry(userId)) {
        return entry->moderator;
    }
    return std::nullopt;
}

Roster::Verdict Roster::admit(const std::string& userId, const std::string& password,
                              const std::string& macAddress, Moderator& moderator) {
    const Entry* entry = findEntry(userId);
    // An unknown user and a wrong password give the same verdict, and neither reaches the MAC
    // checks.
    if (entry == nullptr || !passwordMatches(*entry, password)) {
        return Verdict::WrongCredentials;
    }
    const std::optional<std::string> mac = canonicalMac(macAddress);
    if (!mac) {
        return Verdict::BadMac;
    }
    // Held over both the lookup and the write, so two first logins at once cannot both find the
    // user unbound.
    const std::lock_guard lock(mutex_);
    if (const std::optional<std::string> bound = boundMac(userId)) {
        if (*bound != *mac) {
            return Verdict::BoundElsewhere;
        }
    } else {
        // A failed write throws from here, so the login is not granted unless its binding was
        // stored.
        bind(userId, *mac);
    }
    moderator = entry->moderator;
    return Verdict::Granted;
}

// The caller holds mutex_. A missing file yields no lines, so the user counts as unbound; the
// first line for a user wins.
std::optional<std::string> Roster::boundMac(const std::string& userId) const {
    std::ifstream in(bindingsFile_);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string user;
        std::string mac;
        if (fields >> user >> mac && user == userId) {
            return mac;
        }
    }
    return std::nullopt;
}

void Roster::bind(const std::string& userId, const std::string& mac) {
    // Written beside and renamed over, so a crash never leaves half a file.
    std::string contents;
    {
        std::ifstream in(bindingsFile_);
        std::ostringstream existing;
        existing << in.rdbuf();
        contents = existing.str();
    }
    contents += userId + ' ' + mac + '\n';
    const std::filesystem::path temporary = bindingsFile_.string() + ".new";
    {
        // Truncating clears whatever an interrupted earlier write may have left under this name.
        std::ofstream out(temporary, std::ios::trunc);
        out << contents;
        // Flushing brings out a write error before the rename, so the old bindings stay in place
        // when it throws.
        if (!out.flush()) {
            throw std::runtime_error("cannot write " + temporary.string());
        }
    }
    std::filesystem::rename(temporary, bindingsFile_);
}

}  // namespace orvanta::demo
