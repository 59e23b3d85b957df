// What the application sees of the embedded browser. The web-view plug-in
// publishes a Service under ORVANTA_WEBVIEW_PLUGIN_NAME through the engine's
// registrar; the application finds it with Binding::pluginService() and never
// links the plug-in.
//
// Every operation answers exactly once through its completion, always later
// on the UI thread (never from inside the call), with a failure that carries
// a display text or with its value.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "orvanta/webview_plugin.h"

class QObject;

namespace orvanta::webview {

inline constexpr char kPluginName[] = ORVANTA_WEBVIEW_PLUGIN_NAME;

// The display control's QML type: `import Orvanta.BrowserBridge 1.0` and
// `BrowserDisplay { controller: <Controller::displayBinding()>; filterQuality: "none" }`.
// It fills the space it is given and shows nothing until its controller is
// initialised.
inline constexpr char kDisplayModuleUri[] = "Orvanta.BrowserBridge";
inline constexpr int kDisplayModuleMajor = 1;
inline constexpr int kDisplayModuleMinor = 0;
inline constexpr char kDisplayTypeName[] = "BrowserDisplay";

struct Failure {
    QString description;
};

template <typename T>
struct Outcome {
    std::optional<Failure> failure;
    T value{};
};

using Done = std::function<void(Outcome<std::monostate>)>;
// The runtime's version text; no value when no usable web engine is present.
using VersionDone = std::function<void(Outcome<std::optional<QString>>)>;
// The script's result decoded from JSON; an invalid QVariant for nothing.
using ScriptDone = std::function<void(Outcome<QVariant>)>;

enum class SameSite { Lax, Strict, None };

struct CookieRecord {
    QString name;
    QString value;
    // A host name or address, without port or leading dot. The cookie is
    // kept for exactly this host.
    QString domain;
    QString path;
    // No value: a session cookie, gone when the browser session ends.
    std::optional<QDateTime> expiry;
    bool secure = true;
    bool httpOnly = true;
    SameSite sameSite = SameSite::Lax;
};

// What happened to the page's browser process.
struct PageFault {
    enum class Kind {
        // The process ended (a crash, a kill, the out-of-memory killer): the
        // page shows nothing until it is loaded again.
        ProcessEnded,
        // The page has not answered for a while; reloading ends its process.
        NotResponding,
        // A page that did not respond answers again, or one whose load took
        // too long has finished loading.
        RespondingAgain,
        // The page has been loading for too long without finishing (a
        // server that never ends its answer); reloading stops that load and
        // begins it again.
        NotLoading,
    };
    Kind kind = Kind::ProcessEnded;
    // For a person to read.
    QString description;
};
using PageFaultHandler = std::function<void(const PageFault& fault)>;

// What the application decides about a page's certificate that the browser
// refused by its own rules.
struct CertificateDecision {
    bool accept = false;
    // Why, for the log: what let it pass, or why it stays refused.
    QString reason;
};

// Why the browser refused a page's certificate by its own rules.
enum class BrowserObjection {
    // It knows no authority the chain leads to. Its store of authorities is
    // its own, not the system's, so a chain from an authority the system
    // trusts meets this objection.
    UnknownAuthority,
    // Anything else: a name, a date, a weak key, a revoked or malformed
    // certificate, a name constraint.
    Other,
};

// A page's certificate that the browser refused.
struct PageCertificate {
    // The host the page was loading.
    QString host;
    // The chain the server presented as the browser reports it: each
    // certificate's DER bytes, leaf first (an empty entry for one the
    // browser could not give).
    QList<QByteArray> derChain;
    BrowserObjection objection = BrowserObjection::Other;
    // The browser's own words for its objection.
    QString browserReason;
};

// Asked once for each certificate error of a page, of any of its frames.
using CertificateRule = std::function<CertificateDecision(const PageCertificate& certificate)>;

// How the pages reach their servers: the way the login reaches its own.
struct PageProxy {
    enum class Type {
        Direct,
        Http,
        Socks5,
        // A proxy is set but cannot be used: no page goes anywhere, rather
        // than directly.
        Unusable,
    };
    Type type = Type::Direct;
    QString host;
    quint16 port = 0;
    // The proxy's credentials, given when it asks for them.
    QString user;
    QString password;
    // Reached directly, not through the proxy: each entry is a host (or an
    // address) and names it and every host under it; "*" names all hosts.
    QStringList directHosts;
};

// One browser instance. Before initialise: cookie, load and script fail with
// "not initialised". After release: initialise fails at once, cookie and
// load complete doing nothing, script completes with nothing.
class Controller {
public:
    virtual ~Controller() = default;

    // Completes once the browser instance exists and takes the requests below.
    virtual void initialize(Done done) = 0;
    // Completes once the browser's cookie store holds the cookie, so the next
    // request to its host carries it.
    virtual void setCookie(const CookieRecord& cookie, Done done) = 0;
    // Completes once the browser has taken the navigation request.
    virtual void loadUrl(const QString& url, Done done) = 0;
    // Runs the script in the document the last load request opens (or the
    // one shown when none is pending).
    virtual void runScript(const QString& script, ScriptDone done) = 0;
    // Loads the shown page again through the browser itself: unlike a script,
    // this also works once the page's browser process has ended, it ends
    // the process of a page that does not respond first, and it stops a
    // load in progress and begins that one again. Fails before
    // initialisation, does nothing after release.
    virtual void reloadPage(Done done) {
        if (done) {
            done({Failure{QStringLiteral("This browser cannot reload its page.")}, {}});
        }
    }
    // Whether the browser is loading a page now: a load was begun and has
    // neither finished nor failed. A script waits for such a load to end.
    virtual bool pageIsLoading() const { return false; }
    // Called on the UI thread each time the page's browser process ends, the
    // page stops or starts again responding, or its load takes too long.
    // Never after release.
    virtual void setPageFaultHandler(PageFaultHandler handler) { (void)handler; }

    // Marks the controller released at once, then waits for a pending
    // initialisation, destroys the instance and ends its notifications.
    // A second release does nothing. `done` may be empty.
    virtual void release(Done done) = 0;

    // What the display control's `controller` property is given. Owned by
    // the controller.
    virtual QObject* displayBinding() = 0;
};

class Service {
public:
    virtual void queryRuntimeVersion(VersionDone done) = 0;
    // Why the browser cannot start in this process, with what to do about it;
    // nothing when it can. Answered at once from what surrounds the process
    // (its user, the environment, the web engine's files): nothing of the web
    // engine is loaded for it, so a screen may ask before its first frame.
    virtual std::optional<QString> whyBrowserCannotStart() { return std::nullopt; }
    // The application's one rule for the certificates of pages: every
    // browser instance of this service asks it, whenever it was made (the
    // one made ahead of need included), so a rule given later holds for
    // them too. Until one is given, such certificates stay refused.
    virtual void setCertificateRule(CertificateRule certificateRule) = 0;
    // How every page reaches its server. The browser takes it when it first
    // starts in the process, so it must be given before the first instance
    // is made; one given later is refused with a warning.
    virtual void setPageProxy(const PageProxy& proxy) { (void)proxy; }
    // The controller keeps itself alive while a release is running, so its
    // owner may drop it right after asking for the release.
    virtual std::shared_ptr<Controller> createController() = 0;
    // Starts making one browser instance ahead of need, with a fresh profile
    // of its own: the next controller to initialise takes it (waiting for it
    // if it is still being made) instead of making its own. At most one is
    // kept; nothing happens when the web engine cannot run here. A failed
    // one is not kept: the controller then makes its own and reports as
    // ever.
    virtual void prepareInstance() = 0;
    // Destroys the instance made ahead of need, if it was not taken.
    virtual void discardPreparedInstance() = 0;

protected:
    ~Service() = default;
};

}  // namespace orvanta::webview
