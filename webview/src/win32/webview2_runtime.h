// Where an installed WebView2 Runtime is found: its installers record the
// runtime's version as the value "pv" of the runtime's client key, per
// machine (on 64-bit Windows in the 32-bit view of HKEY_LOCAL_MACHINE, on
// 32-bit Windows in its only view) or per user (HKEY_CURRENT_USER). A key
// left behind by an uninstalled runtime holds an empty version or 0.0.0.0.
// The rule is plain logic over a reader of those values.
#pragma once

#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace orvanta::webview {

enum class RuntimeRecordPlace {
    // HKEY_LOCAL_MACHINE, 32-bit view (WOW6432Node on 64-bit Windows).
    MachineWow32,
    // HKEY_LOCAL_MACHINE, the native view (a machine-wide record elsewhere).
    MachineNative,
    // HKEY_CURRENT_USER: a runtime installed for this user only.
    User,
};

// In the order they are asked.
inline constexpr std::array kRuntimeRecordPlaces{RuntimeRecordPlace::MachineWow32,
                                                 RuntimeRecordPlace::MachineNative, RuntimeRecordPlace::User};

// The runtime's client key below SOFTWARE (the same in every place).
inline constexpr wchar_t kRuntimeClientKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
inline constexpr wchar_t kRuntimeVersionValue[] = L"pv";

struct InstalledRuntime {
    QString version;
    RuntimeRecordPlace place = RuntimeRecordPlace::MachineWow32;
};

// The "pv" text of a place, or nothing when the key or value is missing (or
// not text).
using RuntimeRecordReader = std::function<std::optional<QString>(RuntimeRecordPlace place)>;

// The first place, in kRuntimeRecordPlaces' order, that records an installed
// runtime; nothing when none does.
std::optional<InstalledRuntime> findInstalledRuntime(const RuntimeRecordReader& read);

// Where the place is, for a person to read ("HKEY_LOCAL_MACHINE\...").
QString describePlace(RuntimeRecordPlace place);

// The registry of this PC (win32/webview2_registry.cpp).
std::optional<QString> readRuntimeRecord(RuntimeRecordPlace place);

}  // namespace orvanta::webview
