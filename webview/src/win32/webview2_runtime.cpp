/*
 * Picks the installed runtime by asking the reader for each place in turn and stopping at the
 * first usable version, and puts places into words.
 */
#include "webview2_runtime.h"

namespace orvanta::webview {

namespace {

bool recordsAnInstalledRuntime(const QString& version) {
    const QString trimmed = version.trimmed();
    return !trimmed.isEmpty() && trimmed != QLatin1String("0.0.0.0");
}

}  // namespace

std::optional<InstalledRuntime> findInstalledRuntime(const RuntimeRecordReader& read) {
    for (const RuntimeRecordPlace place : kRuntimeRecordPlaces) {
        const std::optional<QString> version = read(place);
        // An unusable version does not end the search: an emptied machine record still lets a
        // user's own runtime be found.
        if (version && recordsAnInstalledRuntime(*version)) {
            return InstalledRuntime{version->trimmed(), place};
        }
    }
    return std::nullopt;
}

QString describePlace(RuntimeRecordPlace place) {
    const QString key = QString::fromWCharArray(kRuntimeClientKey);
    switch (place) {
        case RuntimeRecordPlace::MachineWow32:
            return QStringLiteral("HKEY_LOCAL_MACHINE\\%1 (32-bit view)").arg(key);
        case RuntimeRecordPlace::MachineNative:
            return QStringLiteral("HKEY_LOCAL_MACHINE\\%1").arg(key);
        case RuntimeRecordPlace::User:
            return QStringLiteral("HKEY_CURRENT_USER\\%1").arg(key);
    }
    // Reached only by a value outside the enumerators.
    return key;
}

}  // namespace orvanta::webview
