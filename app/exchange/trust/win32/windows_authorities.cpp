// The Windows body of the system's store of authorities: the ROOT store,
// the authorities Windows and Schannel trust for this user (the machine's,
// the group policy's and the user's own, where an administrator adds a
// centre's root). Windows keeps those stores in the registry, under the keys
// watched here; a change to any of them is a change the store may have.
#include <windows.h>

#include <QWinEventNotifier>
#include <array>
#include <memory>
#include <vector>

#include "exchange/trust/system_authorities.h"
#include "root_store.h"

namespace orvanta::app {

namespace {

struct StoreKey {
    HKEY root;
    const wchar_t* path;
};

// Where the system stores that make up the ROOT store are kept.
const std::array kStoreKeys{
    StoreKey{HKEY_CURRENT_USER, L"Software\\Microsoft\\SystemCertificates"},
    StoreKey{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\SystemCertificates"},
    StoreKey{HKEY_CURRENT_USER, L"Software\\Policies\\Microsoft\\SystemCertificates"},
    StoreKey{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Policies\\Microsoft\\SystemCertificates"},
    StoreKey{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\EnterpriseCertificates"},
};

constexpr DWORD kChanges = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;

// One watched key: its handle, the event Windows sets when the key or one
// below it changes, and Qt's notifier of that event.
class KeyWatch {
public:
    KeyWatch(HKEY key, HANDLE event) : key_(key), event_(event) {}
    ~KeyWatch() {
        notifier_.reset();
        ::RegCloseKey(key_);
        ::CloseHandle(event_);
    }
    KeyWatch(const KeyWatch&) = delete;
    KeyWatch& operator=(const KeyWatch&) = delete;

    bool arm() { return ::RegNotifyChangeKeyValue(key_, TRUE, kChanges, event_, TRUE) == ERROR_SUCCESS; }

    void start(const std::function<void()>& changed) {
        notifier_ = std::make_unique<QWinEventNotifier>(event_);
        QObject::connect(notifier_.get(), &QWinEventNotifier::activated, notifier_.get(), [this, changed] {
            // Armed again before the reading, so that no change is missed.
            arm();
            changed();
        });
    }

private:
    HKEY key_;
    HANDLE event_;
    std::unique_ptr<QWinEventNotifier> notifier_;
};

class WindowsAuthorities final : public SystemAuthoritySource {
public:
    AuthorityReading read() override {
        AuthorityReading reading;
        reading.location = QStringLiteral("the Windows ROOT store");
        const std::optional<QList<QByteArray>> roots = windowsRootCertificates();
        if (!roots) {
            reading.problem = QStringLiteral("the Windows ROOT store cannot be opened (Windows error %1)")
                                  .arg(::GetLastError());
            return reading;
        }
        reading.certificates.assign(roots->cbegin(), roots->cend());
        if (reading.certificates.empty()) {
            reading.problem = QStringLiteral("the Windows ROOT store holds no certificate");
        }
        return reading;
    }

    void watch(std::function<void()> changed) override {
        for (const StoreKey& place : kStoreKeys) {
            HKEY key = nullptr;
            if (::RegOpenKeyExW(place.root, place.path, 0, KEY_NOTIFY, &key) != ERROR_SUCCESS) {
                // A kind of store this PC does not have.
                continue;
            }
            const HANDLE event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
            if (event == nullptr) {
                ::RegCloseKey(key);
                continue;
            }
            auto watch = std::make_unique<KeyWatch>(key, event);
            if (watch->arm()) {
                watch->start(changed);
                watches_.push_back(std::move(watch));
            }
        }
    }

private:
    std::vector<std::unique_ptr<KeyWatch>> watches_;
};

}  // namespace

std::unique_ptr<SystemAuthoritySource> systemAuthoritySource() {
    return std::make_unique<WindowsAuthorities>();
}

}  // namespace orvanta::app
