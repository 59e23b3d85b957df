// The plug-in's runtime check: where the WebView2 Runtime's installers record
// it, read from a table (the rule) and from the registry of the Wine prefix
// (the reader), with the records written as an installer writes them.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>

#include "webview/win32/webview2_runtime.h"

namespace orvanta::webview {
namespace {

using Place = RuntimeRecordPlace;

TEST(WebView2RuntimeRule, TheFirstPlaceThatRecordsARuntimeWins) {
    struct Row {
        const char* what;
        std::map<Place, QString> records;
        std::optional<InstalledRuntime> found;
    };
    const Row rows[] = {
        {"nothing recorded", {}, std::nullopt},
        {"per machine",
         {{Place::MachineWow32, "120.0.2210.91"}},
         InstalledRuntime{"120.0.2210.91", Place::MachineWow32}},
        {"per user only", {{Place::User, "121.0.1"}}, InstalledRuntime{"121.0.1", Place::User}},
        {"the machine's view of a 32-bit Windows",
         {{Place::MachineNative, "119.0.1"}},
         InstalledRuntime{"119.0.1", Place::MachineNative}},
        {"per machine before per user",
         {{Place::User, "121.0.1"}, {Place::MachineWow32, "120.0.2"}},
         InstalledRuntime{"120.0.2", Place::MachineWow32}},
        {"a key left by an uninstall: 0.0.0.0", {{Place::MachineWow32, "0.0.0.0"}}, std::nullopt},
        {"a key left by an uninstall: empty, and a user's runtime after it",
         {{Place::MachineWow32, ""}, {Place::User, "121.0.1"}},
         InstalledRuntime{"121.0.1", Place::User}},
        {"white space around the version",
         {{Place::User, " 121.0.1 "}},
         InstalledRuntime{"121.0.1", Place::User}},
    };
    for (const Row& row : rows) {
        const auto found = findInstalledRuntime([&](Place place) -> std::optional<QString> {
            const auto record = row.records.find(place);
            return record == row.records.end() ? std::nullopt : std::optional<QString>(record->second);
        });
        ASSERT_EQ(found.has_value(), row.found.has_value()) << row.what;
        if (found) {
            EXPECT_EQ(found->version, row.found->version) << row.what;
            EXPECT_EQ(found->place, row.found->place) << row.what;
        }
    }
}

// Writes the runtime's record as its installer does, and takes it away again.
class RegistryRecord {
public:
    RegistryRecord(HKEY root, REGSAM view, const wchar_t* value, DWORD type, const void* data, DWORD size)
        : root_(root), view_(view) {
        HKEY key = nullptr;
        created_ = ::RegCreateKeyExW(root, kRuntimeClientKey, 0, nullptr, 0, KEY_SET_VALUE | view, nullptr,
                                     &key, nullptr) == ERROR_SUCCESS;
        if (created_) {
            created_ =
                ::RegSetValueExW(key, value, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
            ::RegCloseKey(key);
        }
    }
    static RegistryRecord text(HKEY root, REGSAM view, const wchar_t* version) {
        return RegistryRecord(root, view, kRuntimeVersionValue, REG_SZ, version,
                              static_cast<DWORD>((wcslen(version) + 1) * sizeof(wchar_t)));
    }
    ~RegistryRecord() { ::RegDeleteKeyExW(root_, kRuntimeClientKey, view_, 0); }
    RegistryRecord(RegistryRecord&& other) noexcept
        : root_(other.root_), view_(other.view_), created_(std::exchange(other.created_, false)) {}
    RegistryRecord(const RegistryRecord&) = delete;
    RegistryRecord& operator=(const RegistryRecord&) = delete;
    RegistryRecord& operator=(RegistryRecord&&) = delete;

    bool created() const { return created_; }

private:
    HKEY root_;
    REGSAM view_;
    bool created_ = false;
};

TEST(WebView2RuntimeRegistry, ReadsEachPlaceWhereTheInstallersWriteIt) {
    for (const Place place : kRuntimeRecordPlaces) {
        EXPECT_FALSE(readRuntimeRecord(place)) << describePlace(place).toStdString();
    }
    {
        const auto machine = RegistryRecord::text(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, L"120.0.2210.91");
        ASSERT_TRUE(machine.created());
        EXPECT_EQ(readRuntimeRecord(Place::MachineWow32), QStringLiteral("120.0.2210.91"));
        EXPECT_FALSE(readRuntimeRecord(Place::User));
        const auto found = findInstalledRuntime(&readRuntimeRecord);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->place, Place::MachineWow32);
    }
    {
        const auto user = RegistryRecord::text(HKEY_CURRENT_USER, 0, L"121.0.2277.83");
        ASSERT_TRUE(user.created());
        EXPECT_EQ(readRuntimeRecord(Place::User), QStringLiteral("121.0.2277.83"));
        EXPECT_FALSE(readRuntimeRecord(Place::MachineWow32));
    }
    // A version that is not text is no record of an installed runtime.
    const DWORD number = 120;
    const RegistryRecord notText(HKEY_CURRENT_USER, 0, kRuntimeVersionValue, REG_DWORD, &number,
                                 sizeof(number));
    ASSERT_TRUE(notText.created());
    EXPECT_FALSE(readRuntimeRecord(Place::User));
    EXPECT_FALSE(findInstalledRuntime(&readRuntimeRecord));
}

}  // namespace
}  // namespace orvanta::webview
