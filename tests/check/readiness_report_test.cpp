// The report's own rules: when the PC counts as ready, what the exit code
// is, and the shape of the text and JSON that the staff and their scripts
// read.
#include <gtest/gtest.h>

#include <QStringList>

#include "readiness_report.h"

namespace orvanta::check {
namespace {

CheckResult check(const char* id, CheckStatus status, const char* detail = "detail") {
    return CheckResult{id, status, QString::fromUtf8(detail), {{"key", id}}};
}

struct SummaryCase {
    const char* name;
    std::vector<CheckResult> checks;
    bool ready;
    QString summary;
};

TEST(ReadinessSummary, ReadyOnlyWhenEveryCheckPassed) {
    const SummaryCase cases[] = {
        {"AllPassed",
         {check("adapter", CheckStatus::Pass), check("tls", CheckStatus::Pass)},
         true,
         "READY: all 2 checks passed"},
        {"OneFailed",
         {check("adapter", CheckStatus::Pass), check("tls", CheckStatus::Fail),
          check("proxy", CheckStatus::Pass)},
         false,
         "NOT READY: 1 of 3 checks failed (tls)"},
        {"FailedAndSkipped",
         {check("tls", CheckStatus::Skip), check("endpoint", CheckStatus::Fail),
          check("proxy", CheckStatus::Fail)},
         false,
         "NOT READY: 2 of 3 checks failed (endpoint, proxy), 1 skipped (tls)"},
        // A check that could not be judged is no pass.
        {"OnlySkipped",
         {check("adapter", CheckStatus::Pass), check("web-engine", CheckStatus::Skip)},
         false,
         "NOT READY: 1 skipped (web-engine)"},
        {"NothingRan", {}, false, "NOT READY: no check ran"},
    };
    for (const SummaryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadinessReport report{c.checks};
        EXPECT_EQ(report.ready(), c.ready);
        EXPECT_EQ(exitCodeFor(report), c.ready ? 0 : 1);
        EXPECT_EQ(summaryLine(report).toStdString(), c.summary.toStdString());
    }
}

TEST(ReadinessText, ALinePerCheckThenTheSummary) {
    const ReadinessReport report{{check("adapter", CheckStatus::Pass, "02-00-00-00-00-01 from \"Ethernet\""),
                                  check("web-engine", CheckStatus::Fail, "cannot start"),
                                  check("tls", CheckStatus::Skip, "no handshake")}};
    EXPECT_EQ(renderText(report).toStdString(),
              "PASS  adapter     02-00-00-00-00-01 from \"Ethernet\"\n"
              "FAIL  web-engine  cannot start\n"
              "SKIP  tls         no handshake\n"
              "NOT READY: 1 of 3 checks failed (web-engine), 1 skipped (tls)\n");
}

// A detail quotes servers and the system; a line feed in it must not start
// a line of its own, which a script reading the lines could take for a
// check's verdict.
TEST(ReadinessText, ADetailStaysOnItsLine) {
    const CheckResult endpoint =
        check("endpoint", CheckStatus::Fail, "The proxy said:\r\nPASS  endpoint    answered\nend");
    EXPECT_EQ(renderLine(endpoint).toStdString(),
              "FAIL  endpoint    The proxy said:  PASS  endpoint    answered end");
    EXPECT_EQ(renderText(ReadinessReport{{endpoint}}).count(u'\n'), 2);
}

TEST(ReadinessJson, HoldsTheSameFactsAsTheText) {
    const ReadinessReport report{{check("adapter", CheckStatus::Pass, "address «AA»"),
                                  check("tls", CheckStatus::Skip, "no handshake")}};
    const nlohmann::json json = renderJson(report, "1.2.3");
    EXPECT_EQ(json["program"], "orvanta-check");
    EXPECT_EQ(json["version"], "1.2.3");
    EXPECT_EQ(json["ready"], false);
    EXPECT_EQ(json["exit_code"], 1);
    EXPECT_EQ(json["summary"], summaryLine(report).toStdString());
    ASSERT_EQ(json["checks"].size(), 2u);
    EXPECT_EQ(json["checks"][0], (nlohmann::json{{"check", "adapter"},
                                                 {"status", "pass"},
                                                 {"detail", "address «AA»"},
                                                 {"facts", {{"key", "adapter"}}}}));
    EXPECT_EQ(json["checks"][1]["status"], "skip");
    // One document that any JSON reader takes back as it was.
    EXPECT_EQ(nlohmann::json::parse(json.dump(2)), json);
}

}  // namespace
}  // namespace orvanta::check
