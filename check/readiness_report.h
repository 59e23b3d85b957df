// The report of orvanta-check: one result per check, the summary and the
// exit code, as text for a person and as one JSON document for scripts.
// Pure: no window, no network.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvanta::check {

enum class CheckStatus {
    Pass,
    Fail,
    // Could not be judged because something it needs failed first; the
    // failure that stopped it is reported by its own check.
    Skip,
};

struct CheckResult {
    // Short and stable, for scripts: "adapter", "tls", ...
    std::string id;
    CheckStatus status = CheckStatus::Fail;
    // One line for a person.
    QString detail;
    // The same facts, for scripts.
    nlohmann::json facts = nlohmann::json::object();
};

struct ReadinessReport {
    std::vector<CheckResult> checks;

    // Every check passed.
    bool ready() const;
};

// "PASS", "FAIL" or "SKIP".
QString statusWord(CheckStatus status);

// "READY: all 8 checks passed", or which checks failed and which were
// skipped.
QString summaryLine(const ReadinessReport& report);

// 0 when every check passed, 1 otherwise.
int exitCodeFor(const ReadinessReport& report);

// A text fit to show on one line of a terminal or a report: line breaks
// become spaces, other control characters "\xHH", and the Unicode
// separators and the marks that reorder text "\uHHHH"; a server's words in
// a detail can then neither forge a line nor work the terminal.
QString shownOnOneLine(const QString& text);

// One check's line: status word, check, detail (shownOnOneLine()).
QString renderLine(const CheckResult& check);

// A line per check, then the summary line.
QString renderText(const ReadinessReport& report);

// {"ready", "summary", "checks": [{"check", "status", "detail", "facts"}]},
// with the program's version.
nlohmann::json renderJson(const ReadinessReport& report, const QString& version);

}  // namespace orvanta::check
