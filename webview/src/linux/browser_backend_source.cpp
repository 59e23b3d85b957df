// On Linux the browser is Qt WebEngine, in the plug-in's web-engine part
// beside this library, loaded when a dashboard first needs it.
#include <dlfcn.h>

#include <QCoreApplication>
#include <QFileInfo>

#include "../browser_service.h"
#include "../engine/process_surroundings.h"

namespace orvanta::webview {

namespace {

QString thisLibraryFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&loadBrowserBackend), &info) == 0 || info.dli_fname == nullptr) {
        return QCoreApplication::applicationDirPath();
    }
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

}  // namespace

std::optional<QString> whyBrowserCannotStartHere() {
    const QString part = webEngineBackendPath(thisLibraryFolder());
    if (!QFileInfo(part).isFile()) {
        return QStringLiteral("The web engine part is missing: %1").arg(part);
    }
    return whyTheEngineCannotStart(surroundingsOfThisProcess());
}

BackendLookup loadBrowserBackend() {
    // The web engine is large; it is loaded when a dashboard first needs it,
    // never at start-up, and then stays for the life of the process.
    static const BackendLookup lookup = loadWebEngineBackendFrom(thisLibraryFolder());
    return lookup;
}

}  // namespace orvanta::webview
