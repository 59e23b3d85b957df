// How orvanta-check judges what each probe found: pass, fail or skip, a line
// for a person and the same facts for scripts. Pure: no window, no network.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "check_facts.h"
#include "readiness_report.h"

namespace orvanta::check {

// The check names, in the order the report shows them.
inline constexpr char kAdapterCheck[] = "adapter";
inline constexpr char kSettingsCheck[] = "settings";
inline constexpr char kResolutionCheck[] = "resolution";
inline constexpr char kTlsCheck[] = "tls";
inline constexpr char kEndpointCheck[] = "endpoint";
inline constexpr char kProxyCheck[] = "proxy";
inline constexpr char kWebEngineCheck[] = "web-engine";
inline constexpr char kClientsCheck[] = "clients";

// The address discovery would show, and the line it came from; the outcome
// texts are the MAC panel's.
CheckResult judgeAdapter(const AdapterFacts& facts);

// The settings in force and where each came from. Fails when the client
// would report a problem with them (a malformed environment value in an
// unlocked build) or when one is missing; a locked build that ignores a
// variable passes, saying so.
CheckResult judgeSettings(const SettingsFacts& facts);

// Passes when the name resolves, or when a proxy resolves it for the login.
CheckResult judgeResolution(const ResolutionFacts& facts);

// How the last attempt's certificates were judged: validated by the
// system's roots, accepted by a pin, or refused and why; with every pin in
// force and the one that matched. Skipped when no handshake took place.
CheckResult judgeTls(const ExchangeFacts& facts);

// Whether an answer to the check's request (HEAD, nothing posted) says that
// the login service is at the endpoint: every status but 404 and 410.
bool loginServiceIsThere(qint64 status);

// Passes when the endpoint answered with a status that says the login
// service is there; fails when it did not answer or answered that nothing is.
CheckResult judgeEndpoint(const ExchangeFacts& facts);

// What the report keeps of the proxy choice: never the user or password.
ProxyFacts proxyFacts(const app::ProxyChoice& choice, const QString& variable, const QString& endpointHost);

// Fails only for a proxy setting the login cannot use.
CheckResult judgeProxy(const ProxyFacts& facts);

// Passes when the engine may start here and loaded the test page.
CheckResult judgeWebEngine(const WebEngineFacts& facts);

// What a running client's state file (org.orvanta.Client.<session>.state,
// JSON, written by the client) says of it; nothing for a text that is none.
// `replaced` and whether the process runs are the probe's to find out.
std::optional<ClientFacts> readClientState(const QByteArray& json);

// Passes when no client of this user runs, or each runs the build installed
// now; fails while one runs a build replaced since it started (its pins and
// settings are the old ones), saying when it will restart.
CheckResult judgeClients(const ClientsFacts& facts);

}  // namespace orvanta::check
