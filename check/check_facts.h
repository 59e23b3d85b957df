// What each check of orvanta-check found out, as plain values: the probes
// (probes.h, web_engine_probe.h) gather them with the client's own code,
// the rules (check_rules.h) judge them. Nothing here holds a password, a
// session id or a proxy's credentials.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <optional>
#include <vector>

#include "discovery/adapter_listing.h"
#include "exchange/api_result.h"
#include "exchange/transport/proxy_choice.h"
#include "exchange/trust/login_settings.h"
#include "exchange/trust/trust_policy.h"

namespace orvanta::check {

// The adapter listing program, run as the login screen runs it.
struct AdapterFacts {
    QString program;
    // How the run ended: the program's exit code, or why there is none.
    std::optional<int> exitCode;
    QString failure;
    // It did not end within the check's limit (otherwise, without an exit
    // code, it could not be started).
    bool timedOut = false;
    // The client's reading of the listing; meaningful with an exit code.
    app::AdapterListingVerdict verdict;
};

// The settings in force, as the client reads them at start-up.
struct SettingsFacts {
    app::LoadedLoginSettings loaded;
    bool locked = false;
    // What the client writes on standard error about them, in its words.
    QStringList problems;
};

// The service host's name, looked up as the transport would.
struct ResolutionFacts {
    // Without the port.
    QString host;
    QStringList addresses;
    // The resolver's error, or that it did not answer in time.
    QString error;
    // The login goes through a proxy, which looks the name up itself.
    bool throughProxy = false;
};

// The proxy for the login endpoint, as the transport chooses it. Only the
// fact that credentials are set is kept, never the credentials.
struct ProxyFacts {
    app::ProxyChoice::Type type = app::ProxyChoice::Type::Direct;
    QString host;
    quint16 port = 0;
    bool credentials = false;
    QString problem;
    // The variable that named a proxy (https_proxy or HTTPS_PROXY); empty
    // when none is set.
    QString variable;
    // The endpoint's host, which no_proxy may name.
    QString endpointHost;
};

// One hop of an attempt, as the login's own client records it.
using HopFacts = app::HopRecord;

// One attempt of the request to the login endpoint.
struct AttemptFacts {
    app::CertificateCheck client = app::CertificateCheck::Validating;
    std::vector<HopFacts> hops;
    // The answer's status when it answered; otherwise the error.
    std::optional<qint64> status;
    std::optional<app::ExchangeError> error;
};

// A request without a body to the login endpoint, in the login's order: the
// validating attempt, and the fallback only after a failure the trust policy
// retries.
struct ExchangeFacts {
    QString method;
    QUrl url;
    std::vector<AttemptFacts> attempts;
    // The pinned SHA-256 digests in force, in the settings' order: a centre
    // renewing its certificate has the old and the new one in force.
    std::vector<QByteArray> pins;
};

// The web engine: whether it may start here, and a test page loaded in it.
struct WebEngineFacts {
    // Why the engine cannot start here, in the plug-in's words; then it is
    // not started at all.
    std::optional<QString> cannotStart;
    // The browser runs without its sandbox (root with the variable set).
    bool sandboxOff = false;
    QString version;
    bool pageLoaded = false;
    std::chrono::milliseconds elapsed{0};
    // Why the page did not load.
    QString failure;
};

// One client of this user that runs now, as its state file in the runtime
// folder says and its process confirms.
struct ClientFacts {
    qint64 pid = 0;
    QString display;
    QString version;
    // The program's path as it started, the file it was then, and when.
    QString program;
    qint64 programInode = 0;
    QString started;
    // The program file it runs has been replaced on disk since it started:
    // it runs an older build than the one installed now.
    bool replaced = false;
    // The update it found and applies at the next moment that loses nothing
    // (its --version); empty when it found none.
    QString waitingUpdate;
};

// The clients of the user the check runs as.
struct ClientsFacts {
    QString runtimeFolder;
    std::vector<ClientFacts> clients;
};

}  // namespace orvanta::check
