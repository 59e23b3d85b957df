// The seam between the light plug-in library, loaded with the program, and
// the part built on the web engine, loaded only when a dashboard first needs
// a browser. Both sides are built from this tree with the same compiler.
#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

#include "announcement_pacer.h"
#include "orvanta/webview_service.h"

class QQmlEngine;
class QQuickItem;

namespace orvanta::webview {

// One live browser: its page item and its private profile.
class BrowserInstance {
public:
    virtual ~BrowserInstance() = default;

    // The item that draws the page; owned by the instance.
    virtual QQuickItem* item() = 0;
    // `stored` runs once the cookie store confirms the cookie, or with a
    // failure; never from inside the call.
    virtual void setCookie(const CookieRecord& cookie,
                           std::function<void(std::optional<Failure>)> stored) = 0;
    virtual std::optional<Failure> loadUrl(const QString& url) = 0;
    // `finished` runs with the script's result; it is dropped, never run,
    // when the instance goes first.
    virtual void runScript(const QString& script, std::function<void(QVariant)> finished) = 0;
    // Loads the current page again through the browser, which starts a new
    // render process when the old one has ended; a load in progress is
    // stopped and begun again.
    virtual void reload() {}
    // A load was begun and has neither finished nor failed.
    virtual bool isLoading() const { return false; }
    // Called each time the page's render process ends, or the page stops or
    // starts again responding.
    virtual void setFaultHandler(std::function<void(const PageFault& fault)> handler) { (void)handler; }
    // Called each time the page asks screen readers to say something: a live
    // region of it changed, or the value of its focused control.
    virtual void setAnnouncementHandler(std::function<void(const Announcement& announcement)> handler) {
        (void)handler;
    }
    // Called each time Escape went to the page and the page did not use it:
    // the keyboard is to leave the page.
    virtual void setEscapeHandler(std::function<void()> handler) { (void)handler; }
};

class BrowserBackend {
public:
    virtual ~BrowserBackend() = default;

    // The web engine's version, or nothing when it cannot run here.
    virtual std::optional<QString> runtimeVersion() = 0;
    // How the pages reach their servers; taken when the first instance is
    // made. False when it came too late to count.
    virtual bool setPageProxy(const PageProxy& proxy) {
        (void)proxy;
        return true;
    }
    // `created` runs once, never from inside the call, with the instance or
    // with the reason there is none.
    using Created = std::function<void(std::unique_ptr<BrowserInstance> instance, QString problem)>;
    virtual void createInstance(QQmlEngine& engine, CertificateRule certificateRule, Created created) = 0;
};

}  // namespace orvanta::webview

// The one symbol of the engine part: a backend that lives as long as the
// process.
using OrvantaBrowserBackendEntry = orvanta::webview::BrowserBackend* (*)();
#define ORVANTA_BROWSER_BACKEND_ENTRY "orvanta_browser_backend"
