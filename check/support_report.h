// The support report of orvanta-check (--report FILE): one text file that a
// centre's IT staff attach to a ticket, with the checks, the versions, the
// settings, the environment the client reads and the end of the support log.
// Pure: the facts are gathered elsewhere; this masks and lays them out.
// Nothing secret leaves it: proxy credentials are removed, and every text
// from the environment or the log passes the login's own mask for
// passwords and session ids.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "check_facts.h"
#include "readiness_report.h"

namespace orvanta::check {

// One file of the support log, as read: its path and the last lines of it.
struct LogFileTail {
    QString path;
    bool exists = false;
    // Why an existing file could not be read; empty when it was.
    QString error;
    QStringList lines;
    // Lines before these were left out.
    bool truncated = false;
};

struct SupportFacts {
    QString generatedAt;  // UTC, ISO 8601
    // The PC's host name.
    QString hostName;
    QString clientVersion;
    QString qtRuntimeVersion;
    QString qtBuildVersion;
    // The web engine's Chromium version, when the engine started.
    QString webEngineVersion;
    // "package version" lines from the package manager, as it knows them.
    QStringList packages;
    QString system;
    bool runAsRoot = false;
    // The settings in force and where each came from.
    SettingsFacts settings;
    // The clients of this user that ran when the report was written.
    ClientsFacts clients;
    // The variables the client reads, by name; unset ones are left out.
    std::vector<std::pair<QString, QString>> environment;
    // The support log's folder, and its files, the older first.
    QString logFolder;
    std::vector<LogFileTail> logFiles;
};

// The support log's folder: $XDG_STATE_HOME/orvanta, or
// ~/.local/state/orvanta when XDG_STATE_HOME is unset or not absolute.
QString supportLogFolder(const app::EnvironmentLookup& environment);

// The names of the variables the report shows: the client's settings, the
// proxy variables, the web engine's and Qt's, the locale and the session.
const QStringList& reportedVariables();

// A variable's value as the report shows it: the credentials of a proxy
// variable (everything before its last "@"), and the user information of
// any host or address in the others (but the locale's), replaced by
// "<credentials removed>"; then the login's mask for passwords and session
// ids; its control characters shown visibly.
QString shownVariable(const QString& name, const QString& value);

// The last `maxLines` of `text`'s lines (a text that ends in a line feed has
// no empty last line), each masked as the login's BODY line is, without
// the user information of any address, its control characters shown
// visibly.
LogFileTail tailOfLog(const QString& path, const QString& text, int maxLines);

// The whole report, as text.
QString renderSupportReport(const SupportFacts& facts, const ReadinessReport& report,
                            const QString& reportJson);

}  // namespace orvanta::check
