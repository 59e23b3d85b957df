#pragma once

#include <QString>
#include <functional>

namespace orvanta::webview {

class BrowserBackend;

// The web-engine part, when it can be found.
struct BackendLookup {
    BrowserBackend* backend = nullptr;
    // The part is there but unusable (not merely absent).
    bool broken = false;
    QString problem;
};
// Where the service and its controllers find the web-engine part: the
// loader below in the product, a fake in tests.
using BackendSource = std::function<BackendLookup()>;

// Where the web-engine part lies in `folder`.
QString webEngineBackendPath(const QString& folder);

// Loads the web-engine part from `folder`. Once loaded, it stays for the
// life of the process: the web engine cannot be unloaded.
BackendLookup loadWebEngineBackendFrom(const QString& folder);

}  // namespace orvanta::webview
