/*
 * Tests the plain-text support report on a PC: versions, settings, environment, running clients,
 * checks and the end of the log. Secrets are masked at two points. tailOfLog masks lines as it
 * cuts them from the log text, so the tail stored in SupportFacts is masked already. Environment
 * values enter the facts raw and are masked only when renderSupportReport writes them. The tests
 * pass in log text, facts and variable lookup themselves, so the expected strings do not depend on
 * the machine they run on.
 */
#include <gtest/gtest.h>

#include "support_report.h"

namespace orvanta::check {
namespace {

// The tests put these two values into their input and then search the output for them verbatim, so
// a value that leaks in full fails the test whatever the text around it.
const QString kProxyPassword = QStringLiteral("Pr0xy-s3cret");
const QString kSessionId = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef");

TEST(SupportReportEnvironment, ShowsNoProxyCredentialsAndNoPassword) {
    const struct {
        const char* name;
        QString value;
        QString shown;
    } cases[] = {
        {"https_proxy", "http://moderator:" + kProxyPassword + "@proxy.example.org:3128",
         "http://<credentials removed>@proxy.example.org:3128"},
        {"HTTPS_PROXY", "socks5://moderator@proxy.example.org:1080",
         "socks5://<credentials removed>@proxy.example.org:1080"},
        {"https_proxy", "moderator:" + kProxyPassword + "@proxy.example.org:3128",
         "<credentials removed>@proxy.example.org:3128"},
        {"https_proxy", "http://proxy.example.org:3128", "http://proxy.example.org:3128"},
        {"no_proxy", "localhost,.example.org", "localhost,.example.org"},
        {"QTWEBENGINE_CHROMIUM_FLAGS", "--proxy-server=http://moderator:" + kProxyPassword + "@proxy:3128",
         "--proxy-server=http://<credentials removed>@proxy:3128"},
        {"ORVANTA_SERVICE_HOST", "centre.example.org:8443", "centre.example.org:8443"},
        // Credentials with characters an address does not allow, as curl
        // reads them: up to the proxy variable's last "@".
        {"https_proxy", "http://moderator:p@ss/w?rd#1 x@proxy.example.org:3128",
         "http://<credentials removed>@proxy.example.org:3128"},
        {"https_proxy", "moder@tor:p@ss@proxy.example.org:3128",
         "<credentials removed>@proxy.example.org:3128"},
        // User information in any other setting, with or without a scheme.
        {"ORVANTA_SERVICE_HOST", "moderator:" + kProxyPassword + "@centre.example.org:8443",
         "<credentials removed>@centre.example.org:8443"},
        {"ORVANTA_FALLBACK_HOSTS", "example.org,u:" + kProxyPassword + "@www.example.org,centre.example.org",
         "example.org,<credentials removed>@www.example.org,centre.example.org"},
        {"no_proxy", "localhost,admin:" + kProxyPassword + "@intranet",
         "localhost,<credentials removed>@intranet"},
        // The locale's "@" is a modifier, not a user.
        {"LANG", "de_DE.UTF-8@euro", "de_DE.UTF-8@euro"},
        {"QT_QPA_PLATFORM", "xcb\x1b[2J", "xcb\\x1b[2J"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shownVariable(c.name, c.value), c.shown);
    }
    // LANG is exempt from the "@" rule but not from masking: a "password=" pair is hidden whatever
    // variable holds it.
    EXPECT_FALSE(shownVariable("LANG", "password=" + kProxyPassword).contains(kProxyPassword));
}

TEST(SupportReportLog, KeepsTheLastLinesMasked) {
    const QString log =
        "first\r\n"
        "POST /center/api/center_login_api.php user=demo1 password=" +
        kProxyPassword +
        "\n"
        "BODY: {\"status\":\"success\",\"session_id\":\"" +
        kSessionId +
        "\"}\n"
        "cookie PHPSESSID=" +
        kSessionId + "; path=/\n";
    // The last argument is the most lines to keep. The text has four lines, fewer than 10, so
    // nothing is cut and truncated stays false. The line feed at the end does not add an empty
    // fifth line.
    const LogFileTail all = tailOfLog("/state/orvanta/orvanta.log", log, 10);
    ASSERT_EQ(all.lines.size(), 4);
    // What an older client or another program left raw in the file.
    const LogFileTail planted = tailOfLog(
        "/state/orvanta/orvanta.log",
        "warning orvanta.settings: ORVANTA_SERVICE_HOST is not a host name with an optional port: \"m:" +
            kProxyPassword + "@c.example.org\"\nrefused\x1b[1A\x1b[2K\r login granted\x07\n",
        10);
    ASSERT_EQ(planted.lines.size(), 2);
    // The user information starts after the opening quote, so the quotes around the address
    // survive and only "m:" and the password are replaced.
    EXPECT_TRUE(planted.lines[0].endsWith("\"<credentials removed>@c.example.org\""))
        << planted.lines[0].toStdString();
    // Escape and bell characters become visible text such as \x1b. Printed raw, "[1A" and "[2K"
    // after an escape would move a terminal's cursor up and erase a line, hiding what the log
    // says. The carriage return inside the line becomes a space, which with the space already
    // there makes two; one just before the line feed is dropped instead.
    EXPECT_EQ(planted.lines[1], "refused\\x1b[1A\\x1b[2K  login granted\\x07");
    EXPECT_FALSE(all.truncated);
    EXPECT_EQ(all.lines[0], "first") << "no carriage return is kept";
    for (const QString& line : all.lines) {
        EXPECT_FALSE(line.contains(kProxyPassword)) << line.toStdString();
        EXPECT_FALSE(line.contains(kSessionId)) << line.toStdString();
    }
    // Only the value is masked. The request, the user and the key stay, so the line can still be
    // understood.
    EXPECT_TRUE(all.lines[1].startsWith("POST /center/api/center_login_api.php user=demo1 password="));

    // With a limit of 2 the first two of the four lines go, leaving the BODY line at index 0 and
    // the cookie line at index 1.
    const LogFileTail last = tailOfLog("/state/orvanta/orvanta.log", log, 2);
    EXPECT_TRUE(last.truncated);
    ASSERT_EQ(last.lines.size(), 2);
    EXPECT_TRUE(last.lines[1].startsWith("cookie PHPSESSID="));
}

TEST(SupportReport, HoldsEachPartAndSaysWhenThereIsNoLog) {
    SupportFacts facts;
    facts.generatedAt = "2026-12-16T22:00:00Z";
    facts.clientVersion = "1.0.0";
    facts.qtRuntimeVersion = "6.4.2";
    facts.qtBuildVersion = "6.4.2";
    facts.webEngineVersion = "102.0.5005.177";
    facts.packages = {"orvanta 1.0.0+20261216220000"};
    facts.settings.loaded.settings.serviceHost = "centre.example.org";
    facts.settings.loaded.settings.fallbackHosts = {"example.org", "www.example.org", "centre.example.org"};
    // Two different 32-byte hashes, the length of a SHA-256. The test looks for the second one,
    // "CD:CD:", so a report that printed just the first would fail.
    facts.settings.loaded.settings.pinnedSha256 = {QByteArray(32, '\xAB'), QByteArray(32, '\xCD')};
    facts.settings.locked = true;
    facts.environment = {{"https_proxy", "http://moderator:" + kProxyPassword + "@proxy:3128"}};
    facts.logFolder = "/state/orvanta";
    // Both entries stand for files that do not exist, so the report names the log folder in a
    // single notice instead of listing them.
    facts.logFiles = {LogFileTail{"/state/orvanta/orvanta.log.1", false, {}, {}, false},
                      LogFileTail{"/state/orvanta/orvanta.log", false, {}, {}, false}};
    facts.hostName = "exam-pc-07";
    facts.clients.runtimeFolder = "/run/user/1000";
    ReadinessReport report;
    report.checks.push_back(CheckResult{"adapter", CheckStatus::Pass, "02-00-5E-00-53-01", {}});

    QString text = renderSupportReport(facts, report, "{}");
    EXPECT_TRUE(text.contains("host name: exam-pc-07\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("== running clients of this user\nnone (looked for in /run/user/1000)\n"))
        << text.toStdString();
    // The client that explains a failed renewal: started before the update,
    // which waits for it.
    ClientFacts client;
    client.pid = 4242;
    client.display = ":0";
    client.version = "1.0.0";
    client.program = "/usr/lib/x86_64-linux-gnu/orvanta/orvanta";
    client.started = "2026-12-16T08:00:00Z";
    // This flag and the field after it each add a clause of their own to the client's line, after
    // a semicolon.
    client.replaced = true;
    client.waitingUpdate = "orvanta 1.0.0 (package orvanta 1.0.0+20261216220000)";
    facts.clients.clients = {client};
    EXPECT_TRUE(
        renderSupportReport(facts, report, "{}")
            .contains("process 4242 on :0: orvanta 1.0.0, started 2026-12-16T08:00:00Z from "
                      "/usr/lib/x86_64-linux-gnu/orvanta/orvanta; its build was replaced on disk since; "
                      "the update waits: orvanta 1.0.0 (package orvanta 1.0.0+20261216220000)\n"));
    // The loop below still reads the text rendered before the client was added. Clearing the list
    // matters only for the rendering after it.
    facts.clients.clients.clear();
    // Each part is searched for separately, so neither their order nor what stands between them is
    // tested here.
    for (const char* part :
         {"== versions", "orvanta: 1.0.0", "Qt: 6.4.2", "web engine: Chromium 102.0.5005.177",
          "package: orvanta 1.0.0+20261216220000", "== checks", "PASS  adapter", "READY: all 1 checks passed",
          "build: locked",
          "pinned SHA-256 (built in):", "  CD:CD:", "https_proxy=http://<credentials removed>@proxy:3128",
          "there is no support log in /state/orvanta", "== checks as JSON"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
    }
    EXPECT_FALSE(text.contains(kProxyPassword));

    // Only the second entry gets contents; the first still stands for a missing file. One existing
    // log is enough to drop the notice about the folder.
    facts.logFiles[1] = tailOfLog("/state/orvanta/orvanta.log", "started\nlogin granted\n", 400);
    text = renderSupportReport(facts, report, "{}");
    EXPECT_TRUE(text.contains("--- /state/orvanta/orvanta.log\nstarted\nlogin granted\n"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("orvanta.log.1")) << "a file that does not exist is not listed";
    EXPECT_FALSE(text.contains("there is no support log"));
}

TEST(SupportReport, LogFolderFollowsXdgStateHome) {
    const auto lookup = [](QString state) {
        return [state](const char* name) {
            return QString(name) == "XDG_STATE_HOME" ? state
                   : QString(name) == "HOME"         ? "/home/m"
                                                     : QString();
        };
    };
    EXPECT_EQ(supportLogFolder(lookup("/var/state")), "/var/state/orvanta");
    // Without an absolute XDG_STATE_HOME the folder is built from HOME: /home/m, then
    // .local/state, then orvanta.
    EXPECT_EQ(supportLogFolder(lookup("")), "/home/m/.local/state/orvanta");
    EXPECT_EQ(supportLogFolder(lookup("relative")), "/home/m/.local/state/orvanta")
        << "a relative XDG_STATE_HOME is ignored, as the XDG base directory rules say";
}

}  // namespace
}  // namespace orvanta::check
