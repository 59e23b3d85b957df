/*
 * Turns a list of check results into a verdict, an exit code, text and JSON. The verdict is
 * decided in ready() alone, and the exit code, the summary line and the JSON take it from there,
 * so they agree. Nothing is kept between calls and the report is only read, so the order of calls
 * is free. renderText() joins the lines of renderLine(), which passes details through
 * shownOnOneLine(), and ends with summaryLine().
 */
#include "readiness_report.h"

#include <QStringList>
#include <algorithm>

namespace orvanta::check {

namespace {

// Wide enough for the longest check name, so the details line up.
constexpr int kIdWidth = 11;

QStringList idsWith(const ReadinessReport& report, CheckStatus status) {
    QStringList ids;
    for (const CheckResult& check : report.checks) {
        if (check.status == status) {
            ids << QString::fromStdString(check.id);
        }
    }
    return ids;
}

std::string jsonStatus(CheckStatus status) {
    return statusWord(status).toLower().toStdString();
}

}  // namespace

bool ReadinessReport::ready() const {
    // all_of() is true for an empty list, so without the first test a run with no checks would
    // count as ready.
    return !checks.empty() && std::all_of(checks.cbegin(), checks.cend(), [](const CheckResult& check) {
        return check.status == CheckStatus::Pass;
    });
}

QString statusWord(CheckStatus status) {
    switch (status) {
        case CheckStatus::Pass:
            return QStringLiteral("PASS");
        case CheckStatus::Fail:
            return QStringLiteral("FAIL");
        case CheckStatus::Skip:
            return QStringLiteral("SKIP");
    }
    // Reached only by a value outside the enumeration, which then reads as a failure and not as a
    // pass.
    return QStringLiteral("FAIL");
}

QString summaryLine(const ReadinessReport& report) {
    const auto total = static_cast<int>(report.checks.size());
    if (report.ready()) {
        return QStringLiteral("READY: all %1 checks passed").arg(total);
    }
    if (total == 0) {
        return QStringLiteral("NOT READY: no check ran");
    }
    // With 8 checks, tls failed and endpoint skipped, the result is "NOT READY: 1 of 8 checks
    // failed (tls), 1 skipped (endpoint)".
    QStringList parts;
    if (const QStringList failed = idsWith(report, CheckStatus::Fail); !failed.isEmpty()) {
        parts << QStringLiteral("%1 of %2 checks failed (%3)")
                     .arg(failed.size())
                     .arg(total)
                     .arg(failed.join(QStringLiteral(", ")));
    }
    if (const QStringList skipped = idsWith(report, CheckStatus::Skip); !skipped.isEmpty()) {
        parts
            << QStringLiteral("%1 skipped (%2)").arg(skipped.size()).arg(skipped.join(QStringLiteral(", ")));
    }
    return QStringLiteral("NOT READY: ") + parts.join(QStringLiteral(", "));
}

int exitCodeFor(const ReadinessReport& report) {
    return report.ready() ? 0 : 1;
}

QString shownOnOneLine(const QString& text) {
    QString line;
    line.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code == u'\r' || code == u'\n') {
            line.append(u' ');
        } else if (code < 0x20 || (code >= 0x7f && code <= 0x9f)) {
            line.append(QStringLiteral("\\x%1").arg(code, 2, 16, QLatin1Char('0')));
        } else if (code == 0x2028 || code == 0x2029 || code == 0x061c || code == 0x200e || code == 0x200f ||
                   (code >= 0x202a && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069)) {
            line.append(QStringLiteral("\\u%1").arg(code, 4, 16, QLatin1Char('0')));
        } else {
            line.append(c);
        }
    }
    return line;
}

// Ids are padded to kIdWidth, and a longer one is not cut. The values go into a single arg() call,
// so a %1 inside a detail is not taken for a placeholder.
QString renderLine(const CheckResult& check) {
    // A detail is one line, whatever a server or the system put in it.
    return QStringLiteral("%1  %2 %3")
        .arg(statusWord(check.status), QString::fromStdString(check.id).leftJustified(kIdWidth),
             shownOnOneLine(check.detail));
}

QString renderText(const ReadinessReport& report) {
    QString text;
    for (const CheckResult& check : report.checks) {
        text += renderLine(check) + u'\n';
    }
    text += summaryLine(report) + u'\n';
    return text;
}

nlohmann::json renderJson(const ReadinessReport& report, const QString& version) {
    nlohmann::json checks = nlohmann::json::array();
    for (const CheckResult& check : report.checks) {
        // Braced pairs that each begin with a string become a JSON object. The detail goes in
        // unchanged, without shownOnOneLine().
        checks.push_back({{"check", check.id},
                          {"status", jsonStatus(check.status)},
                          {"detail", check.detail.toStdString()},
                          {"facts", check.facts}});
    }
    return {{"program", "orvanta-check"},
            {"version", version.toStdString()},
            {"ready", report.ready()},
            {"exit_code", exitCodeFor(report)},
            {"summary", summaryLine(report).toStdString()},
            {"checks", std::move(checks)}};
}

}  // namespace orvanta::check
