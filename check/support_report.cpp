/*
 * Builds the support report as one text from facts gathered beforehand, and holds the masking that
 * its freer texts go through. Log text is masked line by line in tailOfLog() when the tail is
 * made, variables in shownVariable() and setting problems in settingsText() when the report is
 * rendered. In each case credentials go first, then session ids, and shownOnOneLine() comes last,
 * so the masks see the text before its control characters are rewritten. renderSupportReport()
 * then only joins sections; it reads no file and no environment itself.
 */
#include "support_report.h"

#include <QRegularExpression>

#include "check_rules.h"
#include "login/answer/body_mask.h"

namespace orvanta::check {

namespace {

const QString kCredentialsRemoved = QStringLiteral("<credentials removed>");

// The user information before a host anywhere in a text: "user:password@"
// with or without a scheme before it, each up to the last "@" of its word (a
// password may hold an unencoded one, as curl reads it). A word ends at
// white space, a quotation mark, a comma, "=" and the like, so a setting's
// list, a quoted value or an option's argument each stand alone.
QString withoutUserInfo(const QString& text) {
    static const QRegularExpression userInfo(
        QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)?[^\\s\"'`<>,;=()\\[\\]{}|]*@"));
    QString shown = text;
    shown.replace(userInfo, QStringLiteral("\\1") + kCredentialsRemoved + u'@');
    return shown;
}

// A proxy variable is one address: everything between its scheme (or its
// start) and its last "@" is credentials, whatever characters they hold.
QString proxyWithoutCredentials(const QString& value) {
    const qsizetype scheme = value.indexOf(QStringLiteral("://"));
    const qsizetype begin = scheme < 0 ? 0 : scheme + 3;
    const qsizetype at = value.lastIndexOf(u'@');
    if (at < begin) {
        return value;
    }
    return value.left(begin) + kCredentialsRemoved + value.mid(at);
}

// The locale's variables write a modifier after "@" (de_DE.UTF-8@euro).
bool isLocaleVariable(const QString& name) {
    return name == QLatin1String("LANG") || name.startsWith(QLatin1String("LC_"));
}

bool isProxyVariable(const QString& name) {
    // HTTPS_PROXY and https_proxy match, NO_PROXY does not: it is a list of hosts and not one
    // address, so shownVariable() masks it word by word.
    return name.endsWith(QStringLiteral("_proxy"), Qt::CaseInsensitive) &&
           !name.startsWith(QStringLiteral("no_"), Qt::CaseInsensitive);
}

QString section(const QString& title) {
    return QStringLiteral("\n== %1\n").arg(title);
}

QString originText(app::SettingOrigin origin) {
    return origin == app::SettingOrigin::Environment ? QStringLiteral("environment")
                                                     : QStringLiteral("built in");
}

QString settingsText(const SettingsFacts& facts) {
    const app::LoginSettings& settings = facts.loaded.settings;
    QStringList pins;
    for (const QByteArray& pin : settings.pinnedSha256) {
        pins << app::fingerprintText(pin);
    }
    QString text;
    text += QStringLiteral("build: %1\n")
                .arg(facts.locked ? QStringLiteral("locked, the environment is ignored")
                                  : QStringLiteral("unlocked, the environment may change the settings"));
    text += QStringLiteral("service host: %1 (%2)\n")
                .arg(settings.serviceHost.isEmpty() ? QStringLiteral("none") : settings.serviceHost,
                     originText(facts.loaded.serviceHost));
    // Host texts and origin go into one arg() call, so a percent sign with a digit in a host is
    // not replaced by the origin.
    text += QStringLiteral("fallback hosts: %1 (%2)\n")
                .arg(QStringList(settings.fallbackHosts.begin(), settings.fallbackHosts.end())
                         .join(QStringLiteral(", ")),
                     originText(facts.loaded.fallbackHosts));
    text += QStringLiteral("pinned SHA-256 (%1):\n").arg(originText(facts.loaded.pinnedSha256));
    for (const QString& pin : pins) {
        text += QStringLiteral("  %1\n").arg(pin);
    }
    for (const QString& problem : facts.problems) {
        // A problem may quote the setting it is about, so it gets the same masking as a log line.
        text += QStringLiteral("problem: %1\n")
                    .arg(shownOnOneLine(app::maskSessionIds(withoutUserInfo(problem))));
    }
    return text;
}

}  // namespace

QString supportLogFolder(const app::EnvironmentLookup& environment) {
    QString state = environment("XDG_STATE_HOME");
    // An empty or relative value is passed over. With HOME set to /home/u the result is then
    // /home/u/.local/state/orvanta.
    if (!state.startsWith(u'/')) {
        state = environment("HOME") + QStringLiteral("/.local/state");
    }
    return state + QStringLiteral("/orvanta");
}

// The list is built on the first call and lives until the program ends, so the reference stays
// valid. The ending of a name added here decides its masking in shownVariable().
const QStringList& reportedVariables() {
    static const QStringList names = {
        QStringLiteral("ORVANTA_SERVICE_HOST"),
        QStringLiteral("ORVANTA_FALLBACK_HOSTS"),
        QStringLiteral("ORVANTA_PINNED_SHA256"),
        QStringLiteral("https_proxy"),
        QStringLiteral("HTTPS_PROXY"),
        QStringLiteral("no_proxy"),
        QStringLiteral("NO_PROXY"),
        QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"),
        QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
        QStringLiteral("QTWEBENGINEPROCESS_PATH"),
        QStringLiteral("QTWEBENGINE_RESOURCES_PATH"),
        QStringLiteral("QT_QPA_PLATFORM"),
        QStringLiteral("QT_LOGGING_RULES"),
        QStringLiteral("XDG_SESSION_TYPE"),
        QStringLiteral("XDG_STATE_HOME"),
        QStringLiteral("DISPLAY"),
        QStringLiteral("WAYLAND_DISPLAY"),
        QStringLiteral("LANG"),
        QStringLiteral("LC_ALL"),
        QStringLiteral("LC_CTYPE"),
    };
    return names;
}

QString shownVariable(const QString& name, const QString& value) {
    QString shown = value;
    // Three cases: a proxy address is cut up to its last "@", a locale is left whole, and the rest
    // is masked word by word. Without the locale case, de_DE.UTF-8@euro would be shown as
    // "<credentials removed>@euro".
    if (isProxyVariable(name)) {
        shown = proxyWithoutCredentials(shown);
    } else if (!isLocaleVariable(name)) {
        shown = withoutUserInfo(shown);
    }
    return shownOnOneLine(app::maskSessionIds(shown));
}

LogFileTail tailOfLog(const QString& path, const QString& text, int maxLines) {
    LogFileTail tail{path, true, {}, {}, false};
    QStringList lines = text.split(u'\n');
    // The text "a\nb\n" splits into "a", "b" and an empty piece after the last line break, which
    // is no line. Only that one piece is removed, so blank lines before it still count, and an
    // empty text ends with no lines.
    if (!lines.isEmpty() && lines.back().isEmpty()) {
        lines.removeLast();
    }
    // The cut comes before the masking, so only the kept lines are worked on. With maxLines 2, the
    // lines a, b, c leave b and c, and truncated is set.
    if (lines.size() > maxLines) {
        tail.truncated = true;
        lines = lines.mid(lines.size() - maxLines);
    }
    for (const QString& line : lines) {
        QString shown = line;
        // Removed first, or shownOnOneLine() would turn the CR of a CR LF ending into a trailing
        // space.
        if (shown.endsWith(u'\r')) {
            shown.chop(1);
        }
        tail.lines << shownOnOneLine(app::maskSessionIds(withoutUserInfo(shown)));
    }
    return tail;
}

// The sections have a fixed order, with the JSON last. Package names, host name, system and paths
// are added as given, so a new fact that may hold credentials or session ids has to be masked
// before or while it is added.
QString renderSupportReport(const SupportFacts& facts, const ReadinessReport& report,
                            const QString& reportJson) {
    QString text = QStringLiteral("orvanta support report\n");
    text += QStringLiteral(
                "written %1 by orvanta-check %2; it holds no password, no session id and no proxy "
                "credentials\n")
                .arg(facts.generatedAt, facts.clientVersion);

    text += section(QStringLiteral("summary"));
    text += summaryLine(report) + u'\n';

    text += section(QStringLiteral("versions"));
    text += QStringLiteral("orvanta: %1\n").arg(facts.clientVersion);
    text += QStringLiteral("Qt: %1 (built with %2)\n").arg(facts.qtRuntimeVersion, facts.qtBuildVersion);
    text += QStringLiteral("web engine: %1\n")
                .arg(facts.webEngineVersion.isEmpty()
                         ? QStringLiteral("unknown: it did not start (see web-engine)")
                         : QStringLiteral("Chromium ") + facts.webEngineVersion);
    for (const QString& package : facts.packages) {
        text += QStringLiteral("package: %1\n").arg(package);
    }
    text += QStringLiteral("host name: %1\n").arg(facts.hostName);
    text += QStringLiteral("system: %1\n").arg(facts.system);
    text += QStringLiteral("user: %1\n")
                .arg(facts.runAsRoot ? QStringLiteral("root") : QStringLiteral("not root"));

    text += section(QStringLiteral("checks"));
    text += renderText(report);

    text += section(QStringLiteral("running clients of this user"));
    if (facts.clients.clients.empty()) {
        text += QStringLiteral("none (looked for in %1)\n").arg(facts.clients.runtimeFolder);
    }
    for (const ClientFacts& client : facts.clients.clients) {
        // The process number fills the lowest placeholder first; the five texts then go in with
        // one call, so none is searched for placeholders. The last text has three forms: the build
        // is current, it was replaced with no update known, or it was replaced with an update
        // waiting.
        text +=
            QStringLiteral("process %1 on %2: orvanta %3, started %4 from %5; %6\n")
                .arg(client.pid)
                .arg(
                    client.display.isEmpty() ? QStringLiteral("no display") : client.display, client.version,
                    client.started, client.program,
                    !client.replaced ? QStringLiteral("runs the build installed now")
                    : client.waitingUpdate.isEmpty()
                        ? QStringLiteral("its build was replaced on disk since; no complete update found yet")
                        : QStringLiteral("its build was replaced on disk since; the update waits: %1")
                              .arg(client.waitingUpdate));
    }

    text += section(QStringLiteral("settings"));
    text += settingsText(facts.settings);

    text += section(QStringLiteral("environment"));
    if (facts.environment.empty()) {
        text += QStringLiteral("none of the variables the client reads is set\n");
    }
    for (const auto& [name, value] : facts.environment) {
        text += QStringLiteral("%1=%2\n").arg(name, shownVariable(name, value));
    }

    text += section(QStringLiteral("support log, the end (%1)").arg(facts.logFolder));
    bool anyLog = false;
    for (const LogFileTail& file : facts.logFiles) {
        if (!file.exists) {
            continue;
        }
        // Set before the error is looked at: a log that exists but cannot be read gets its own
        // line, and the closing note about a missing log stays out.
        anyLog = true;
        if (!file.error.isEmpty()) {
            text += QStringLiteral("--- %1: could not be read: %2\n").arg(file.path, file.error);
            continue;
        }
        text +=
            QStringLiteral("--- %1%2\n")
                .arg(file.path, file.truncated ? QStringLiteral(" (its last %1 lines)").arg(file.lines.size())
                                               : QString());
        // These lines were masked and made single lines by tailOfLog(), so they are added as they
        // are; doing it again would change text already masked.
        for (const QString& line : file.lines) {
            text += line + u'\n';
        }
    }
    if (!anyLog) {
        text += QStringLiteral(
                    "there is no support log in %1: the client has not run as this user, or could "
                    "not write it\n")
                    .arg(facts.logFolder);
    }

    text += section(QStringLiteral("checks as JSON"));
    text += reportJson + u'\n';
    return text;
}

}  // namespace orvanta::check
