// The authorities every certificate decision validates against, read off
// the GUI thread: once, and again whenever the store changes on disk.
#pragma once

#include <chrono>
#include <memory>

#include "exchange/trust/login_settings.h"
#include "exchange/trust/trust_policy.h"

class QThread;

namespace orvanta::app {

class SystemAuthoritySource;
class TrustAnchors;

class AuthorityStore {
public:
    // How long a decision waits for the first reading, and for a reading
    // that a change of the store started; each ends with what was read last
    // (or, before the first, with no authority and the reason).
    static constexpr std::chrono::seconds kFirstReadingWait{10};
    static constexpr std::chrono::seconds kChangedReadingWait{2};
    // A store is usually rewritten in many steps (update-ca-certificates
    // replaces its bundle and links); it is read once they have settled.
    static constexpr std::chrono::milliseconds kSettleTime{50};

    // The authorities of `source`, read on a thread of the store's own from
    // the first prepare() or current() on, and read again each time the
    // source tells of a change.
    explicit AuthorityStore(std::unique_ptr<SystemAuthoritySource> source);
    // Authorities that never change (a test's own).
    explicit AuthorityStore(std::shared_ptr<const TrustAnchors> fixed);
    ~AuthorityStore();
    AuthorityStore(const AuthorityStore&) = delete;
    AuthorityStore& operator=(const AuthorityStore&) = delete;

    // The system's store (system_authorities.h), one for the whole process,
    // which keeps it to the end.
    static std::shared_ptr<AuthorityStore> system();

    // Starts the first reading unless it has started; returns at once.
    void prepare();
    // The authorities to validate against now. It does no file system work
    // itself: it waits only while a reading is under way that the first use
    // or a change of the store started, and then at most the limits above.
    std::shared_ptr<const TrustAnchors> current();
    // How many readings have finished.
    int readings() const;

private:
    struct State;
    class Reader;

    std::shared_ptr<State> state_;
    std::unique_ptr<SystemAuthoritySource> source_;
    std::unique_ptr<QThread> thread_;
    Reader* reader_ = nullptr;
};

// The application's trust policy for `settings`: the settings' fallback
// hosts and pins, and as authorities the system's store, or the settings'
// own bundle when a test gives one.
std::shared_ptr<const TrustPolicy> makeTrustPolicy(const LoginSettings& settings);

}  // namespace orvanta::app
