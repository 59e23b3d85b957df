#pragma once

#include <QPointer>
#include <QQmlEngine>
#include <functional>
#include <memory>

#include "backend_loader.h"
#include "browser_backend.h"
#include "orvanta/webview_service.h"

namespace orvanta::webview {

// At most one browser instance made ahead of need, with its own fresh
// profile, so that the next dashboard does not wait for the web engine to
// come up. It is handed to exactly one controller, or discarded; it never
// saw a cookie or a page before it is handed over.
class SpareInstance {
public:
    // Runs once with the spare, or with nothing when making it failed or it
    // was discarded meanwhile (the taker then makes its own).
    using Taken = std::function<void(std::unique_ptr<BrowserInstance> instance)>;

    // The spare applies `certificateRule`, the one every instance of its
    // service applies, whichever controller takes it.
    SpareInstance(BackendSource backends, QPointer<QQmlEngine> engine, CertificateRule certificateRule);
    ~SpareInstance();
    SpareInstance(const SpareInstance&) = delete;
    SpareInstance& operator=(const SpareInstance&) = delete;

    // Starts making one unless one is made, being made or already waited
    // for. Does nothing when the web engine is not there.
    void prepare();
    // Hands the spare to `taken`: at once when it is made, once it is when
    // it is being made. False, and `taken` never runs, when there is none.
    bool take(Taken taken);
    // Destroys a made spare and abandons one being made; a taker waiting
    // for it gets nothing.
    void discard();

private:
    struct State {
        int generation = 0;
        bool making = false;
        std::unique_ptr<BrowserInstance> made;
        Taken waiting;
    };

    BackendSource backends_;
    QPointer<QQmlEngine> engine_;
    CertificateRule certificateRule_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace orvanta::webview
