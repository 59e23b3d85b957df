/*
 * Loads the shared library that holds the web engine and asks its entry function for the backend,
 * giving back either that backend or a text saying why there is none.
 */
#include "backend_loader.h"

#include <QFileInfo>
#include <QLibrary>

#include "browser_backend.h"

namespace orvanta::webview {

QString webEngineBackendPath(const QString& folder) {
    return folder + QStringLiteral("/liborvanta_webview_engine.so");
}

BackendLookup loadWebEngineBackendFrom(const QString& folder) {
    BackendLookup found;
    const QString path = webEngineBackendPath(folder);
    if (!QFileInfo(path).isFile()) {
        found.problem = QStringLiteral("The web engine part is missing: %1").arg(path);
        return found;
    }
    // On success this object is not deleted, and the load hint keeps the library in memory, where
    // the returned backend's code lies.
    auto* library = new QLibrary(path);
    library->setLoadHints(QLibrary::PreventUnloadHint);
    if (!library->load()) {
        // The error text has to be read before the library object is deleted.
        found.problem = QStringLiteral("The web engine cannot be loaded: %1").arg(library->errorString());
        delete library;
        return found;
    }
    const auto entry =
        reinterpret_cast<OrvantaBrowserBackendEntry>(library->resolve(ORVANTA_BROWSER_BACKEND_ENTRY));
    // A missing symbol and an entry that returns null both end as no backend, so one test handles
    // them.
    found.backend = entry ? entry() : nullptr;
    if (found.backend == nullptr) {
        found.broken = true;
        found.problem = QStringLiteral("The web engine part is damaged: it has no browser to offer.");
    }
    return found;
}

}  // namespace orvanta::webview
