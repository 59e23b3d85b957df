/*
 * Reads the runtime's version text from one registry place, chosen by root key and registry view.
 * A small owner holds the open key and closes it on every return path, and a failed step comes
 * back as nothing.
 */
#include <windows.h>

#include <vector>

#include "webview2_runtime.h"

namespace orvanta::webview {

namespace {

class RegistryKey {
public:
    RegistryKey(HKEY root, const wchar_t* path, REGSAM view) {
        // A null handle is how a failed open is told apart, both by the reader and by the
        // destructor.
        if (::RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE | view, &key_) != ERROR_SUCCESS) {
            key_ = nullptr;
        }
    }
    ~RegistryKey() {
        if (key_ != nullptr) {
            ::RegCloseKey(key_);
        }
    }
    // A copy would close the same handle a second time.
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

}  // namespace

std::optional<QString> readRuntimeRecord(RuntimeRecordPlace place) {
    HKEY root = HKEY_LOCAL_MACHINE;
    REGSAM view = KEY_WOW64_32KEY;
    if (place == RuntimeRecordPlace::MachineNative) {
        view = KEY_WOW64_64KEY;
    } else if (place == RuntimeRecordPlace::User) {
        root = HKEY_CURRENT_USER;
        view = 0;
    }
    const RegistryKey key(root, kRuntimeClientKey, view);
    if (key.get() == nullptr) {
        return std::nullopt;
    }
    DWORD bytes = 0;
    // This first call only asks for the size in bytes, terminator included; the type flag makes a
    // value that is not REG_SZ fail here.
    if (::RegGetValueW(key.get(), nullptr, kRuntimeVersionValue, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
            ERROR_SUCCESS ||
        bytes == 0) {
        return std::nullopt;
    }
    // Three characters and a terminator take 8 bytes, which gives 5 elements and an offered size
    // of 10 bytes. A value that outgrows the buffer before the second call fails there and counts
    // as missing.
    std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (::RegGetValueW(key.get(), nullptr, kRuntimeVersionValue, RRF_RT_REG_SZ, nullptr, text.data(),
                       &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return QString::fromWCharArray(text.data());
}

}  // namespace orvanta::webview
