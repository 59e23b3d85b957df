#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace orvanta::demo {

struct Moderator {
    std::string userId;
    std::string moderatorName;
    std::string centerName;
};

// The demo moderators and the PC each is bound to. The first login of a user
// binds them to the MAC address it sent; the bindings live in
// bindings.txt in the state folder and survive restarts. Safe to use from
// several request threads.
class Roster {
public:
    enum class Verdict { Granted, WrongCredentials, BoundElsewhere, BadMac };

    explicit Roster(std::filesystem::path stateFolder);

    // Checks the credentials and the PC; binds the user on a first login.
    Verdict admit(const std::string& userId, const std::string& password, const std::string& macAddress,
                  Moderator& moderator);

    // The moderator with this user id, if there is one.
    static std::optional<Moderator> find(const std::string& userId);

private:
    std::optional<std::string> boundMac(const std::string& userId) const;
    void bind(const std::string& userId, const std::string& mac);

    std::filesystem::path bindingsFile_;
    std::mutex mutex_;
};

// "aa:bb:cc:dd:ee:ff" and "AA-BB-CC-DD-EE-FF" name the same adapter; anything
// that is not six hex pairs gives nullopt.
std::optional<std::string> canonicalMac(const std::string& text);

}  // namespace orvanta::demo
