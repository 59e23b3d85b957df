// The probes of orvanta-check: each gathers the facts of one check with the
// client's own code (its discovery, settings, proxy choice, trust policy and
// transport) and waits at most a limit for them.
#pragma once

#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

#include "check_facts.h"
#include "exchange/transport/proxy_choice.h"
#include "support_report.h"

namespace orvanta::app {
struct ExchangeLimits;
class ProcessRunner;
class TrustPolicy;
}  // namespace orvanta::app

namespace orvanta::check {

// Runs the listing program beside this one, as the login screen does, and
// reads its output with the same rules.
AdapterFacts probeAdapter(app::ProcessRunner& runner, std::chrono::milliseconds limit);

// The settings as the client loads them at start-up from `environment`.
SettingsFacts probeSettings(const app::EnvironmentLookup& environment);

// The proxy the transport takes for `endpoint`.
ProxyFacts probeProxy(const QUrl& endpoint, const app::EnvironmentLookup& environment);

// Looks the host up with the system's resolver.
ResolutionFacts probeResolution(const QString& host, bool throughProxy, std::chrono::milliseconds limit);

// The last `maxLines` lines of one file of the support log, masked, read
// from at most its last 512 KiB. A link (in place of the file or of its
// folder), a FIFO or a device is not read, and never waited on: the tail
// says what it is instead.
LogFileTail probeLogFile(const QString& path, int maxLines);

// Writes the report whole or not at all, readable by the user alone: into
// a new file beside `path`, then moved into place. A link or anything but a
// regular file at `path` is refused, never followed or replaced; the
// reason when it was not written.
std::optional<QString> writeReportFile(const QString& path, const QByteArray& contents);

// "package version" for each of `packages` that the package manager has
// installed; none when it cannot tell within `limit`.
QStringList probePackageVersions(const QStringList& packages, std::chrono::milliseconds limit);

// The clients of this user that run now, from their state files in
// `runtimeFolder` and their processes: a file whose process has gone, or
// runs another program, is left out.
ClientsFacts probeRunningClients(const QString& runtimeFolder);

// Sends a HEAD request, nothing posted, to the endpoint through the login
// client, in the login's own order. The transport's own limits end each
// attempt; `limit` only guards against a wait that would not end.
ExchangeFacts probeEndpoint(std::shared_ptr<const app::TrustPolicy> trust, const app::ExchangeLimits& limits,
                            const app::EnvironmentLookup& environment, const QUrl& endpoint,
                            std::chrono::milliseconds limit);

}  // namespace orvanta::check
