/*
 * Turns the facts gathered about the client's surroundings into verdicts: each judge returns a
 * status, a sentence for people and a JSON object with the same findings for programs. The judges
 * work on their argument alone, without input or output and without shared state, so they can be
 * called in any order. Inside a judge the cases run from the least known to the best known, and
 * the first that applies returns. The TLS and endpoint judges read the same recorded attempts and
 * divide the failures between them, so that a connection that never reached a handshake is skipped
 * by one and failed by the other. Two helpers work ahead of the judges: one strips a proxy choice
 * of its credentials, the other parses a client's state file.
 */
#include "check_rules.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>

namespace orvanta::check {

namespace {

using app::CertificateCheck;
using app::CertificateVerdict;
using app::ExchangeError;
using app::SettingOrigin;
using json = nlohmann::json;

// The JSON library expects std::string values to hold UTF-8, while QString is UTF-16; toStdString
// does the conversion.
std::string utf8(const QString& text) {
    return text.toStdString();
}

json texts(const QStringList& list) {
    // Starts as an explicit array, so that an empty list is written as [] and not as null.
    json array = json::array();
    for (const QString& text : list) {
        array.push_back(utf8(text));
    }
    return array;
}

// Takes the sentence and the JSON by value, and callers hand over their JSON with std::move. The
// order in which the arguments are evaluated is not fixed, so a sentence that reads from that JSON
// has to be finished before the call, as judgeTls does with its pins.
CheckResult result(const char* id, CheckStatus status, QString detail, json facts) {
    return CheckResult{id, status, std::move(detail), std::move(facts)};
}

// ---------------------------------------------------------------------------
// adapter

// What the MAC panel shows while discovery runs.
const QString kFetchingMacAddress = QStringLiteral("Fetching MAC Address...");

// Shows in the sentence where a connection's name begins and ends, as such a name may contain
// spaces.
QString quoted(const QString& text) {
    return u'"' + text + u'"';
}

}  // namespace

// Separates a run without an exit code, a listing with an accepted line, and a listing without
// one. The verdict in the facts is looked at only when there is an exit code, as it means nothing
// otherwise.
CheckResult judgeAdapter(const AdapterFacts& facts) {
    json out = {{"program", utf8(facts.program)}};
    if (!facts.exitCode) {
        out["exit_code"] = nullptr;
        out["error"] = utf8(facts.failure);
        if (facts.timedOut) {
            // The login screen would still be waiting for it.
            out["outcome"] = nullptr;
            return result(
                kAdapterCheck, CheckStatus::Fail,
                QStringLiteral("no address yet: the listing program %1 %2, and the login screen would "
                               "still show \"%3\"")
                    .arg(facts.program, facts.failure, kFetchingMacAddress),
                std::move(out));
        }
        // Here the run is over without a result, unlike the timeout above, so there is an outcome
        // to report: the client's own error text, in the JSON as well as in the sentence.
        out["outcome"] = utf8(app::kMacError.toString());
        return result(kAdapterCheck, CheckStatus::Fail,
                      QStringLiteral("%1: the listing program %2 %3")
                          .arg(app::kMacError.toString(), facts.program, facts.failure),
                      std::move(out));
    }
    const app::AdapterListingVerdict& verdict = facts.verdict;
    out["outcome"] = utf8(verdict.outcome);
    out["exit_code"] = *facts.exitCode;
    // Tested before the exit code: an accepted line passes whatever code the program ended with,
    // and the code stays visible in the JSON.
    if (verdict.accepted) {
        out["connection"] = utf8(verdict.accepted->connectionName);
        out["line_number"] = verdict.accepted->number;
        out["line"] = utf8(verdict.accepted->text);
        // The listing's own text is filled in last, so that a percent sign and digit inside it are
        // not taken for one of the sentence's place markers.
        return result(kAdapterCheck, CheckStatus::Pass,
                      QStringLiteral("%1 from the connection %2 (line %3 of the listing: %4)")
                          .arg(verdict.outcome, quoted(verdict.accepted->connectionName))
                          .arg(verdict.accepted->number)
                          .arg(verdict.accepted->text),
                      std::move(out));
    }
    QString why;
    // A non-zero exit code is named as the cause even when the outcome is kMacNotFound, because a
    // program that failed may have left its listing incomplete.
    if (*facts.exitCode != 0) {
        why = QStringLiteral("the listing program %1 ended with exit code %2")
                  .arg(facts.program)
                  .arg(*facts.exitCode);
    } else if (verdict.outcome == app::kMacNotFound) {
        why = QStringLiteral("no line of the listing is a Wi-Fi or Ethernet connection with an address");
    } else {
        why = QStringLiteral("the listing could not be processed");
    }
    return result(kAdapterCheck, CheckStatus::Fail, verdict.outcome + QStringLiteral(": ") + why,
                  std::move(out));
}

// ---------------------------------------------------------------------------
// settings

namespace {

QString originText(SettingOrigin origin) {
    return origin == SettingOrigin::Environment ? QStringLiteral("environment") : QStringLiteral("built in");
}

// The JSON spelling is kept apart from originText, whose "built in" is worded for the sentence, so
// that one can be reworded without changing the other.
std::string originJson(SettingOrigin origin) {
    return origin == SettingOrigin::Environment ? "environment" : "built-in";
}

bool isPlaceholderPin(const QByteArray& pin) {
    // all_of also holds for an empty range, so a pin without any bytes counts as a placeholder
    // too.
    return std::all_of(pin.cbegin(), pin.cend(), [](char byte) { return byte == 0; });
}

}  // namespace

CheckResult judgeSettings(const SettingsFacts& facts) {
    const app::LoginSettings& settings = facts.loaded.settings;
    // Empty entries are dropped first, so that the count below covers usable hosts only: "a", "",
    // "c" leaves two, which is not the three required.
    QStringList hosts;
    for (const QString& host : settings.fallbackHosts) {
        if (!host.isEmpty()) {
            hosts << host;
        }
    }
    QStringList pins;
    // Starts true only if there is a pin at all, and one real pin makes it false for good: a
    // placeholder next to a real pin gives false. With no pins it is false as well, and the
    // sentence then says "none".
    bool placeholderOnly = !settings.pinnedSha256.empty();
    for (const QByteArray& pin : settings.pinnedSha256) {
        pins << app::fingerprintText(pin);
        placeholderOnly = placeholderOnly && isPlaceholderPin(pin);
    }
    // Exactly three fallback hosts are required, not at least three. A placeholder counts as a pin
    // here: it does not fail the check, but both the sentence and the JSON point it out.
    const bool missing = settings.serviceHost.isEmpty() || hosts.size() != 3 || pins.isEmpty();

    // Each value carries its own origin, since one setting may come from the environment while the
    // others are built in. The login endpoint is null without a service host, as there is no
    // address to build.
    json out = {
        {"locked", facts.locked},
        {"service_host",
         {{"value", utf8(settings.serviceHost)}, {"origin", originJson(facts.loaded.serviceHost)}}},
        {"login_endpoint",
         settings.serviceHost.isEmpty() ? json(nullptr) : json(utf8(settings.loginEndpoint()))},
        {"fallback_hosts", {{"value", texts(hosts)}, {"origin", originJson(facts.loaded.fallbackHosts)}}},
        {"pinned_sha256",
         {{"value", texts(pins)},
          {"origin", originJson(facts.loaded.pinnedSha256)},
          {"placeholder", placeholderOnly}}},
        {"problems", texts(facts.problems)}};

    // All seven texts go into a single arg call, which fills the markers in one pass; with chained
    // calls, a percent sign and digit in a configured value could be replaced by a later one.
    QString detail =
        QStringLiteral("service host %1 (%2); fallback hosts %3 (%4); pinned %5 (%6); %7")
            .arg(settings.serviceHost.isEmpty() ? QStringLiteral("none") : settings.serviceHost,
                 originText(facts.loaded.serviceHost),
                 hosts.isEmpty() ? QStringLiteral("none") : hosts.join(QStringLiteral(", ")),
                 originText(facts.loaded.fallbackHosts),
                 placeholderOnly  ? QStringLiteral("only the placeholder, which no certificate matches")
                 : pins.isEmpty() ? QStringLiteral("none")
                                  : pins.join(QStringLiteral(", ")),
                 originText(facts.loaded.pinnedSha256),
                 facts.locked ? QStringLiteral("locked build: the environment is ignored")
                              : QStringLiteral("unlocked build: the environment may change them"));
    // Added whether or not they fail the check, so that a locked build that passes still names the
    // variables it ignores.
    if (!facts.problems.isEmpty()) {
        detail += QStringLiteral(" — ") + facts.problems.join(QStringLiteral("; "));
    }
    // A locked build's only reports are variables it ignores, which leave the
    // client as it was built; a malformed value in an unlocked build means
    // the client runs with a setting other than the one intended.
    const bool failed = missing || (!facts.locked && !facts.problems.isEmpty());
    return result(kSettingsCheck, failed ? CheckStatus::Fail : CheckStatus::Pass, detail, std::move(out));
}

// ---------------------------------------------------------------------------
// resolution

CheckResult judgeResolution(const ResolutionFacts& facts) {
    json out = {{"host", utf8(facts.host)},
                {"addresses", texts(facts.addresses)},
                {"error", facts.error.isEmpty() ? json(nullptr) : json(utf8(facts.error))},
                {"through_proxy", facts.throughProxy}};
    // Tested first, since without a host nothing was looked up and the empty address list below
    // would read as a failed lookup.
    if (facts.host.isEmpty()) {
        return result(kResolutionCheck, CheckStatus::Skip, QStringLiteral("no service host to look up"),
                      std::move(out));
    }
    // Addresses decide even if an error was recorded too; the error then remains in the JSON only.
    if (!facts.addresses.isEmpty()) {
        return result(
            kResolutionCheck, CheckStatus::Pass,
            QStringLiteral("%1 resolves to %2").arg(facts.host, facts.addresses.join(QStringLiteral(", "))),
            std::move(out));
    }
    // Reached only when the local lookup gave nothing. The same failure is fatal for a direct
    // login but not for one through a proxy, so the status differs while the resolver's error is
    // kept in both sentences.
    if (facts.throughProxy) {
        return result(
            kResolutionCheck, CheckStatus::Pass,
            QStringLiteral("%1 does not resolve here (%2), but the login goes through a proxy, which "
                           "looks the name up itself")
                .arg(facts.host, facts.error),
            std::move(out));
    }
    return result(kResolutionCheck, CheckStatus::Fail,
                  QStringLiteral("%1 does not resolve: %2").arg(facts.host, facts.error), std::move(out));
}

// ---------------------------------------------------------------------------
// tls and endpoint

namespace {

std::string outcomeJson(CertificateVerdict::Outcome outcome) {
    // The switch has no default, so that a compiler can warn when an enumerator is added and not
    // handled. The return after it serves values outside the enumeration and picks the strictest
    // word.
    switch (outcome) {
        case CertificateVerdict::Outcome::Validated:
            return "validated";
        case CertificateVerdict::Outcome::Pinned:
            return "pinned";
        case CertificateVerdict::Outcome::Refused:
            return "refused";
    }
    return "refused";
}

std::string kindJson(ExchangeError::Kind kind) {
    // Built like outcomeJson: every kind has its own word, and an unexpected value falls back to
    // the general one.
    switch (kind) {
        case ExchangeError::Kind::Tls:
            return "tls";
        case ExchangeError::Kind::Timeout:
            return "timeout";
        case ExchangeError::Kind::Connection:
            return "connection";
        case ExchangeError::Kind::Protocol:
            return "protocol";
        case ExchangeError::Kind::Decoding:
            return "decoding";
        case ExchangeError::Kind::Other:
            return "other";
    }
    return "other";
}

std::string clientJson(CertificateCheck client) {
    return client == CertificateCheck::Fallback ? "fallback" : "validating";
}

// Where a hop went, without anything a redirect might have put in its query.
QString shownUrl(const QUrl& url) {
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

// Used for each hop and, by judgeTls, merged into the top level of its result. A new key here must
// therefore not be called "attempts" or "pins", or it would overwrite those of judgeTls.
json verdictJson(const CertificateVerdict& verdict) {
    return {{"outcome", outcomeJson(verdict.outcome)},
            {"host", utf8(verdict.host)},
            {"sha256", utf8(app::fingerprintText(verdict.sha256))},
            {"reason", utf8(verdict.reason)}};
}

json errorJson(const std::optional<ExchangeError>& error) {
    if (!error) {
        return nullptr;
    }
    return {{"kind", kindJson(error->kind())}, {"text", error->what()}};
}

// Keeps attempts and hops in the order they took place. A hop for which no certificate was
// recorded still appears, with null in its place, so that the path of the redirects stays
// complete.
json attemptsJson(const ExchangeFacts& facts) {
    json attempts = json::array();
    for (const AttemptFacts& attempt : facts.attempts) {
        json hops = json::array();
        for (const HopFacts& hop : attempt.hops) {
            hops.push_back(
                {{"url", utf8(shownUrl(hop.url))},
                 {"certificate", hop.certificate ? verdictJson(*hop.certificate) : json(nullptr)}});
        }
        attempts.push_back({{"client", clientJson(attempt.client)},
                            {"hops", std::move(hops)},
                            {"status", attempt.status ? json(*attempt.status) : json(nullptr)},
                            {"error", errorJson(attempt.error)}});
    }
    return attempts;
}

// The first certificate of an attempt that its client refused, or else its
// first certificate.
const CertificateVerdict* decisiveVerdict(const AttemptFacts& attempt) {
    // A refusal ends the search at once, since it is what stopped the attempt: validated A, then
    // refused B gives B, while validated A, then pinned B gives A. The result is null if no hop
    // has a certificate. It points into the attempt, so it is valid only as long as the facts are.
    const CertificateVerdict* first = nullptr;
    for (const HopFacts& hop : attempt.hops) {
        if (!hop.certificate) {
            continue;
        }
        if (!hop.certificate->accepted()) {
            return &*hop.certificate;
        }
        if (first == nullptr) {
            first = &*hop.certificate;
        }
    }
    return first;
}

// The pins in force, each with whether it is the one a pinned certificate
// of the last attempt matched.
json pinsJson(const ExchangeFacts& facts, const CertificateVerdict* verdict) {
    // Digests are compared as raw bytes, not as printed text. With a null verdict, or one that is
    // validated or refused, every pin is listed as not matched, even if its digest should be
    // equal.
    json pins = json::array();
    for (const QByteArray& pin : facts.pins) {
        const bool matched = verdict != nullptr && verdict->outcome == CertificateVerdict::Outcome::Pinned &&
                             verdict->sha256 == pin;
        pins.push_back({{"sha256", utf8(app::fingerprintText(pin))}, {"matched", matched}});
    }
    return pins;
}

// "; pins in force (2): A (matched), B", or with "none accepted it".
QString pinsText(const json& pins, bool pinned) {
    // Reads the array that pinsJson built, so that the sentence and the JSON cannot disagree. Both
    // keys have to be there with their types, as get throws on a wrong one. Without pins the text
    // is empty, and the caller can append it unconditionally.
    if (pins.empty()) {
        return {};
    }
    QStringList listed;
    for (const json& pin : pins) {
        listed << QString::fromStdString(pin["sha256"].get<std::string>()) +
                      (pin["matched"].get<bool>() ? QStringLiteral(" (matched)") : QString());
    }
    return QStringLiteral("; pins in force (%1): %2%3")
        .arg(listed.size())
        .arg(listed.join(QStringLiteral(", ")), pinned ? QString() : QStringLiteral(", none accepted it"));
}

// An attempt may have no error recorded; the sentence then still gets a readable ending.
QString errorText(const std::optional<ExchangeError>& error) {
    return error ? QString::fromStdString(error->what()) : QStringLiteral("no answer");
}

}  // namespace

// Judges the last attempt, because the login goes on to the fallback only after a failure and so
// the last one settles the result. Earlier attempts appear in the JSON and, for a pinned
// certificate, as the reason why validation was not enough.
CheckResult judgeTls(const ExchangeFacts& facts) {
    // The pins are filled in without a verdict first, so that they are listed even when no
    // connection was made; they are replaced once the deciding certificate is known.
    json out = {{"outcome", nullptr}, {"attempts", attemptsJson(facts)}, {"pins", pinsJson(facts, nullptr)}};
    if (facts.attempts.empty()) {
        return result(kTlsCheck, CheckStatus::Skip, QStringLiteral("no connection was made"), std::move(out));
    }
    const AttemptFacts& last = facts.attempts.back();
    const CertificateVerdict* verdict = decisiveVerdict(last);
    out["pins"] = pinsJson(facts, verdict);
    // No certificate was seen. A TLS error means the handshake itself broke off, which is this
    // check's failure. A timeout or refused connection came before TLS, so it is skipped here and
    // judgeEndpoint fails it for the missing answer.
    if (verdict == nullptr) {
        if (last.error && last.error->kind() == ExchangeError::Kind::Tls) {
            return result(kTlsCheck, CheckStatus::Fail,
                          QStringLiteral("the TLS handshake failed: %1").arg(errorText(last.error)),
                          std::move(out));
        }
        return result(kTlsCheck, CheckStatus::Skip,
                      QStringLiteral("no TLS handshake took place: %1").arg(errorText(last.error)),
                      std::move(out));
    }
    // Puts the verdict's keys at the top level and so replaces the null outcome set at the start;
    // attempts and pins have other names and stay as they are.
    out.update(verdictJson(*verdict));
    const QString print = app::fingerprintText(verdict->sha256);
    switch (verdict->outcome) {
        case CertificateVerdict::Outcome::Validated:
            return result(kTlsCheck, CheckStatus::Pass,
                          QStringLiteral("validated by the system's trusted roots for %1 (SHA-256 %2)")
                              .arg(verdict->host, print),
                          std::move(out));
        case CertificateVerdict::Outcome::Pinned: {
            QString detail =
                QStringLiteral("accepted by a pin: the certificate of %1 has the pinned SHA-256 %2")
                    .arg(verdict->host, print);
            // Tells why the pin was needed. With a single attempt the first and the last are the
            // same, so there is no earlier refusal to quote; with two, the first one's refusal is
            // quoted only if a certificate was actually refused, not if the handshake failed
            // before one was seen.
            if (const CertificateVerdict* first = decisiveVerdict(facts.attempts.front());
                facts.attempts.size() > 1 && first != nullptr && !first->accepted()) {
                detail += QStringLiteral(" (validation refused it: %1)").arg(first->reason);
            }
            // Has to come before the return, which moves the JSON away.
            detail += pinsText(out["pins"], true);
            return result(kTlsCheck, CheckStatus::Pass, detail, std::move(out));
        }
        // Leaves the switch for the failing result below, which also serves any value outside the
        // enumeration.
        case CertificateVerdict::Outcome::Refused:
            break;
    }
    // The pins are named only when a second attempt was made. After a single refused attempt,
    // saying that none of them accepted the certificate would blame pins that the sentence does
    // not show to have been tried. With two pins and two attempts the text is "; pins in force
    // (2): A, B, none accepted it".
    const QString pins = facts.attempts.size() > 1 ? pinsText(out["pins"], false) : QString();
    return result(
        kTlsCheck, CheckStatus::Fail,
        QStringLiteral("the certificate of %1 was refused%2: %3%4")
            .arg(verdict->host,
                 facts.attempts.size() > 1 ? QStringLiteral(" by validation and by the fallback") : QString(),
                 verdict->reason, pins),
        std::move(out));
}

bool loginServiceIsThere(qint64 status) {
    // Not found, and gone for good. Any other answer comes from something at
    // that address: a login script that takes only POST answers HEAD with
    // 405 or 501, one that checks its form with 400, a failing one with 500.
    return status != 404 && status != 410;
}

// Judges whether something answers at the login address, from the last attempt alone and
// independently of how its certificate was judged. The address shown is the one first asked for,
// not that of a later hop.
CheckResult judgeEndpoint(const ExchangeFacts& facts) {
    // Every key is present from the start with null, so that a reader of the JSON finds the same
    // shape whichever case returns.
    json out = {{"url", utf8(shownUrl(facts.url))},
                {"method", utf8(facts.method)},
                {"status", nullptr},
                {"client", nullptr},
                {"error", nullptr}};
    if (facts.attempts.empty()) {
        return result(kEndpointCheck, CheckStatus::Skip, QStringLiteral("the login endpoint was not asked"),
                      std::move(out));
    }
    const AttemptFacts& last = facts.attempts.back();
    out["client"] = clientJson(last.client);
    // A status takes precedence over an error; with one, the error key remains null.
    if (last.status) {
        out["status"] = *last.status;
        // Completes the sentences below: for a HEAD request it reads "to HEAD", or "to HEAD
        // through the fallback" when the validating attempt was not the one that got the answer.
        const QString how = QStringLiteral("to %1%2").arg(
            facts.method,
            last.client == CertificateCheck::Fallback ? QStringLiteral(" through the fallback") : QString());
        // This failure is separate from the connection's: the server was reached and has answered,
        // so the TLS check can pass in the same run.
        if (!loginServiceIsThere(*last.status)) {
            return result(kEndpointCheck, CheckStatus::Fail,
                          QStringLiteral("the login service is not at %1 (HTTP %2 %3): the server has no "
                                         "login script there")
                              .arg(shownUrl(facts.url))
                              .arg(*last.status)
                              .arg(how),
                          std::move(out));
        }
        return result(
            kEndpointCheck, CheckStatus::Pass,
            QStringLiteral("%1 answered HTTP %2 %3").arg(shownUrl(facts.url)).arg(*last.status).arg(how),
            std::move(out));
    }
    // Without a status the attempt got no answer, whatever the kind of error. A refused
    // certificate therefore fails this check as well as the TLS check.
    out["error"] = errorJson(last.error);
    return result(kEndpointCheck, CheckStatus::Fail,
                  QStringLiteral("%1 did not answer: %2").arg(shownUrl(facts.url), errorText(last.error)),
                  std::move(out));
}

// ---------------------------------------------------------------------------
// proxy

ProxyFacts proxyFacts(const app::ProxyChoice& choice, const QString& variable, const QString& endpointHost) {
    ProxyFacts facts;
    facts.type = choice.type;
    facts.host = choice.host;
    facts.port = choice.port;
    // The credentials are reduced to a yes or no here and go no further; a user name without a
    // password is enough for yes. Nothing after this function can print them, because ProxyFacts
    // has no field for them.
    facts.credentials = !choice.user.isEmpty() || !choice.password.isEmpty();
    facts.problem = choice.problem;
    facts.variable = variable;
    facts.endpointHost = endpointHost;
    return facts;
}

namespace {

std::string proxyTypeJson(app::ProxyChoice::Type type) {
    // Direct and unusable are kept apart on purpose: the first means that no proxy is used, the
    // second that one is configured but the login cannot use it.
    switch (type) {
        case app::ProxyChoice::Type::Direct:
            return "direct";
        case app::ProxyChoice::Type::Http:
            return "http";
        case app::ProxyChoice::Type::Socks5:
            return "socks5";
        case app::ProxyChoice::Type::Unusable:
            return "unusable";
    }
    return "unusable";
}

}  // namespace

CheckResult judgeProxy(const ProxyFacts& facts) {
    // Only these two types have a host and port worth reporting. For the others the JSON holds
    // null, not an empty host and port 0, which could be mistaken for configured values.
    const bool proxied =
        facts.type == app::ProxyChoice::Type::Http || facts.type == app::ProxyChoice::Type::Socks5;
    json out = {{"type", proxyTypeJson(facts.type)},
                {"variable", facts.variable.isEmpty() ? json(nullptr) : json(utf8(facts.variable))},
                {"host", proxied ? json(utf8(facts.host)) : json(nullptr)},
                {"port", proxied ? json(facts.port) : json(nullptr)},
                {"credentials", facts.credentials},
                {"problem", facts.problem.isEmpty() ? json(nullptr) : json(utf8(facts.problem))}};
    switch (facts.type) {
        // A variable that is set while the choice is still direct means that the endpoint's host
        // is exempted by no_proxy. The sentence names both, so that a reader who set https_proxy
        // learns why it has no effect.
        case app::ProxyChoice::Type::Direct:
            return result(
                kProxyCheck, CheckStatus::Pass,
                facts.variable.isEmpty()
                    ? QStringLiteral("none: the login goes directly to %1").arg(facts.endpointHost)
                    : QStringLiteral("none: no_proxy names %1, so the login goes directly despite %2")
                          .arg(facts.endpointHost, facts.variable),
                std::move(out));
        // Both usable types share one result and differ only in the name shown. Credentials are
        // mentioned as present and not shown.
        case app::ProxyChoice::Type::Http:
        case app::ProxyChoice::Type::Socks5:
            return result(
                kProxyCheck, CheckStatus::Pass,
                QStringLiteral("the login goes through the %1 proxy %2:%3 (from %4%5)")
                    .arg(facts.type == app::ProxyChoice::Type::Http ? QStringLiteral("HTTP")
                                                                    : QStringLiteral("SOCKS5"),
                         facts.host)
                    .arg(facts.port)
                    .arg(facts.variable,
                         facts.credentials ? QStringLiteral(", with credentials, not shown") : QString()),
                std::move(out));
        // A proxy that cannot be used is a failure and not a direct connection, as the login does
        // not go around it; the sentence below opens with the recorded problem.
        case app::ProxyChoice::Type::Unusable:
            break;
    }
    return result(kProxyCheck, CheckStatus::Fail,
                  QStringLiteral("%1: the login fails rather than going around it").arg(facts.problem),
                  std::move(out));
}

// ---------------------------------------------------------------------------
// web engine

CheckResult judgeWebEngine(const WebEngineFacts& facts) {
    // Contains every fact whatever the verdict. The sandbox key is the opposite of the stored
    // flag, so true means that the browser runs with its sandbox.
    json out = {{"can_start", !facts.cannotStart.has_value()},
                {"problem", facts.cannotStart ? json(utf8(*facts.cannotStart)) : json(nullptr)},
                {"sandbox", !facts.sandboxOff},
                {"version", facts.version.isEmpty() ? json(nullptr) : json(utf8(facts.version))},
                {"page_loaded", facts.pageLoaded},
                {"elapsed_ms", facts.elapsed.count()},
                {"error", facts.failure.isEmpty() ? json(nullptr) : json(utf8(facts.failure))}};
    // Tested before the page: an engine that was not started has loaded no page either, and the
    // reason it cannot start is the more useful message than an empty failure text.
    if (facts.cannotStart) {
        return result(kWebEngineCheck, CheckStatus::Fail, *facts.cannotStart, std::move(out));
    }
    if (!facts.pageLoaded) {
        return result(kWebEngineCheck, CheckStatus::Fail, facts.failure, std::move(out));
    }
    // A missing sandbox does not change the status; it is only added to the end of the sentence.
    return result(kWebEngineCheck, CheckStatus::Pass,
                  QStringLiteral("the web engine (Chromium %1) started and loaded a test page in %2 ms%3")
                      .arg(facts.version)
                      .arg(facts.elapsed.count())
                      .arg(facts.sandboxOff ? QStringLiteral(", without its sandbox") : QString()),
                  std::move(out));
}

// ---------------------------------------------------------------------------
// clients

std::optional<ClientFacts> readClientState(const QByteArray& json) {
    // Text that does not parse gives a null document, which is no object, so an empty, cut off or
    // otherwise broken file ends here in the same way as a JSON array or a bare number.
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject state = document.object();
    ClientFacts client;
    // A missing key or a value of the wrong type gives 0 or an empty text instead of an error: a
    // pid written as the string "12" is read as 0 and refused below.
    client.pid = state.value(QStringLiteral("pid")).toInteger();
    client.display = state.value(QStringLiteral("display")).toString();
    client.version = state.value(QStringLiteral("version")).toString();
    client.program = state.value(QStringLiteral("program")).toString();
    client.programInode = state.value(QStringLiteral("program_inode")).toInteger();
    client.started = state.value(QStringLiteral("started")).toString();
    // Without an update entry toObject gives an empty object and the version an empty text, which
    // is how ClientFacts says that no update was found.
    client.waitingUpdate =
        state.value(QStringLiteral("update")).toObject().value(QStringLiteral("version")).toString();
    // Only the process number and the program are indispensable; the other fields may be empty.
    // The replaced flag is not part of the file and keeps its default of false, so it has to be
    // set before judgeClients can tell an outdated client from a current one.
    if (client.pid <= 0 || client.program.isEmpty()) {
        return std::nullopt;
    }
    return client;
}

namespace {

// Used for current and outdated clients alike, so that both are described in the same words. A
// client without a recorded display reads "the client on no display".
QString clientText(const ClientFacts& client) {
    return QStringLiteral("the client on %1 (process %2, orvanta %3, started %4)")
        .arg(client.display.isEmpty() ? QStringLiteral("no display") : client.display)
        .arg(client.pid)
        .arg(client.version, client.started);
}

}  // namespace

CheckResult judgeClients(const ClientsFacts& facts) {
    // Lists every client, current or outdated, while the sentence may name only some of them.
    json clients = json::array();
    QStringList replaced;
    QStringList current;
    for (const ClientFacts& client : facts.clients) {
        clients.push_back(
            {{"pid", client.pid},
             {"display", utf8(client.display)},
             {"version", utf8(client.version)},
             {"program", utf8(client.program)},
             {"started", utf8(client.started)},
             {"runs_installed_build", !client.replaced},
             {"waiting_update",
              client.waitingUpdate.isEmpty() ? json(nullptr) : json(utf8(client.waitingUpdate))}});
        // The replaced flag alone decides, not the version. A client that has found an update but
        // whose program file is still the one it started from counts as current; its waiting
        // update shows only in the JSON.
        if (!client.replaced) {
            current << clientText(client);
            continue;
        }
        // The two endings tell the reader what to expect: with a waiting update the client
        // restarts by itself at the next suitable moment, without one it has yet to notice the new
        // build.
        replaced
            << clientText(client) +
                   (client.waitingUpdate.isEmpty()
                        ? QStringLiteral(" runs a build that was replaced on disk since it started; it has "
                                         "not found the new one complete yet")
                        : QStringLiteral(" runs a build that was replaced on disk since it started: the "
                                         "update (%1) waits and it restarts into it on its login screen, "
                                         "or after log out")
                              .arg(client.waitingUpdate));
    }
    json out = {{"runtime_folder", utf8(facts.runtimeFolder)}, {"clients", std::move(clients)}};
    // One outdated client is enough to fail, even if the others are current, because it goes on
    // using the settings and pins it was started with. The sentence then names only the outdated
    // ones, joined by semicolons.
    if (!replaced.isEmpty()) {
        return result(kClientsCheck, CheckStatus::Fail,
                      replaced.join(QStringLiteral("; ")) +
                          QStringLiteral(" — until it has, it holds the old settings and pins: renew the "
                                         "centre's certificate only once it runs the installed build"),
                      std::move(out));
    }
    // No running client is a pass, since none can be holding old settings. This is tested after
    // the outdated ones, as an empty current list alone could also mean that every client is
    // outdated.
    if (current.isEmpty()) {
        return result(kClientsCheck, CheckStatus::Pass, QStringLiteral("no client of this user runs now"),
                      std::move(out));
    }
    // All running clients are current here. The inner text settles the number and its verb first,
    // giving "1 client runs the installed build" or "3 clients run the installed build", and the
    // list of clients follows.
    return result(kClientsCheck, CheckStatus::Pass,
                  QStringLiteral("%1 the installed build: %2")
                      .arg(current.size() == 1 ? QStringLiteral("1 client runs")
                                               : QStringLiteral("%1 clients run").arg(current.size()),
                           current.join(QStringLiteral("; "))),
                  std::move(out));
}

}  // namespace orvanta::check
