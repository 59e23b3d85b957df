#include <gtest/gtest.h>

#include <QStringList>

#include "dashboard/dashboard_rules.h"

using namespace orvanta::app;
namespace webview = orvanta::webview;

TEST(DashboardPageScript, IsThreeFixedLinesOf294Characters) {
    const QString script = dashboardPageScript();
    EXPECT_EQ(script.size(), 294);
    const QStringList lines = script.split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0],
              "        document.addEventListener('wheel', e => { if(e.ctrlKey) e.preventDefault(); }, "
              "{passive:false});");
    EXPECT_EQ(
        lines[1],
        "        var m=document.createElement('meta'); m.name='viewport'; m.content='width=device-width, "
        "initial-scale=1.0, maximum-scale=1.0, user-scalable=no'; document.head.appendChild(m);");
    EXPECT_EQ(lines[2], "      ");
    EXPECT_EQ(dashboardReloadScript(), "window.location.reload();");
}

TEST(DashboardHost, IsTheUrlHostWithoutPortOrTheParsersRejection) {
    struct Case {
        const char* what;
        QString url;
        QString host;
        bool rejected;
        bool notHttps = false;
    };
    const Case cases[] = {
        {"plain", "https://centre.example/center/dashboard.php", "centre.example", false},
        {"port dropped", "https://centre.example:8443/a/b", "centre.example", false},
        {"upper case folded", "https://Centre.Example/", "centre.example", false},
        {"address", "https://127.0.0.1:9000/", "127.0.0.1", false},
        {"IPv6 without brackets", "https://[::1]:9000/", "::1", false},
        {"international name in its sent form", "https://bücher.example/", "xn--bcher-kva.example", false},
        {"scheme in capitals", "HTTPS://centre.example/", "centre.example", false},
        {"HTTPS without host", "https:/dashboard.php", "", false},
        {"relative", "dashboard.php", "", true, true},
        {"plain HTTP", "http://centre.example/center/dashboard.php", "", true, true},
        {"plain HTTP on the loopback", "http://localhost:8080/d.php", "", true, true},
        {"plain HTTP in capitals", "HTTP://centre.example/", "", true, true},
        {"web socket", "wss://centre.example/", "", true, true},
        {"file", "file:///etc/passwd", "", true, true},
        {"data", "data:text/html,<p>x</p>", "", true, true},
        {"script", "javascript:alert(1)", "", true, true},
        {"bad port", "https://centre.example:99999/", "", true},
        {"bad host", "https://cen tre.example/", "", true},
    };
    for (const Case& c : cases) {
        const DashboardHost found = dashboardHost(c.url);
        EXPECT_EQ(found.rejection.has_value(), c.rejected) << c.what;
        if (c.rejected) {
            EXPECT_FALSE(found.rejection->isEmpty()) << c.what;
            EXPECT_EQ(*found.rejection == orvanta::webview::notHttpsNotice(), c.notHttps) << c.what;
        } else {
            EXPECT_EQ(found.host, c.host) << c.what;
        }
    }
}

TEST(SessionCookie, IsAHostSessionCookieForEveryPathOverHttpsOnly) {
    const auto cookie = sessionCookie("PHPSESSID", "abc,-123", "centre.example");
    EXPECT_EQ(cookie.name, "PHPSESSID");
    EXPECT_EQ(cookie.value, "abc,-123");
    EXPECT_EQ(cookie.domain, "centre.example");
    EXPECT_EQ(cookie.path, "/");
    EXPECT_FALSE(cookie.expiry.has_value());
    EXPECT_TRUE(cookie.secure);
    EXPECT_TRUE(cookie.httpOnly);
    EXPECT_EQ(cookie.sameSite, orvanta::webview::SameSite::Lax);
}

TEST(DashboardHost, ARefusedAddressIsNotRepeatedInTheText) {
    const DashboardHost found = dashboardHost("http://centre.example/d.php?PHPSESSID=s3cr3t");
    ASSERT_TRUE(found.rejection);
    EXPECT_FALSE(found.rejection->contains("s3cr3t"));
    EXPECT_FALSE(found.rejection->contains("centre.example"));
}

// Whatever the parser choked on, the text names the kind of fault and
// repeats nothing of the address: not its query or fragment, where a
// session may travel, nor its user information or host.
TEST(DashboardHost, AnUnparsableAddressIsNotRepeatedInTheText) {
    struct Case {
        const char* what;
        QString url;
        QString fault;
    };
    const Case cases[] = {
        {"bad port", "https://user:pw1@centre.example:99999/d.php?PHPSESSID=s3cr3t#tok=f4g", "port"},
        {"bad host", "https://cen tre.example/d.php?PHPSESSID=s3cr3t#tok=f4g", "hostname"},
        {"bad IPv6 address", "https://[::g]/d.php?PHPSESSID=s3cr3t#tok=f4g", "IPv6"},
    };
    for (const Case& c : cases) {
        const DashboardHost found = dashboardHost(c.url);
        ASSERT_TRUE(found.rejection) << c.what;
        EXPECT_TRUE(found.rejection->startsWith("The dashboard address is not a valid URL")) << c.what;
        EXPECT_TRUE(found.rejection->contains(c.fault, Qt::CaseInsensitive))
            << c.what << ": " << found.rejection->toStdString();
        for (const char* secret : {"s3cr3t", "f4g", "pw1", "centre", "tre.example", "::g"}) {
            EXPECT_FALSE(found.rejection->contains(secret))
                << c.what << ": " << found.rejection->toStdString();
        }
    }
}

TEST(MissingRuntime, HasItsFixedMessage) {
    EXPECT_EQ(missingRuntimeMessage(), "WebView2 Runtime not installed");
}

// The page is never weaker than the browser: the login's verdict overrides
// only the browser's "unknown authority", and a pin overrides anything.
TEST(PageCertificateDecision, OverridesOnlyAnUnknownAuthorityUnlessPinned) {
    using webview::BrowserObjection;
    using Outcome = CertificateVerdict::Outcome;
    const auto verdict = [](Outcome outcome, const QString& reason) {
        CertificateVerdict made;
        made.outcome = outcome;
        made.host = QStringLiteral("centre.example");
        made.reason = reason;
        return made;
    };
    const CertificateVerdict validated = verdict(Outcome::Validated, "validated against the trusted roots");
    const CertificateVerdict pinned = verdict(Outcome::Pinned, "pinned for the fallback host centre.example");
    const CertificateVerdict refused = verdict(Outcome::Refused, "The certificate has expired");
    struct Case {
        const char* what;
        BrowserObjection objection;
        CertificateVerdict verdict;
        bool pinnedLeaf;
        bool accepted;
        QString reason;
    };
    const Case cases[] = {
        {"an authority the browser does not know, validated", BrowserObjection::UnknownAuthority, validated,
         false, true, "validated against the trusted roots"},
        {"an authority the browser does not know, refused", BrowserObjection::UnknownAuthority, refused,
         false, false, "The certificate has expired"},
        {"any objection, validation refused, the pin accepts", BrowserObjection::Other, pinned, true, true,
         "pinned for the fallback host centre.example"},
        {"another objection stands against a validated chain", BrowserObjection::Other, validated, false,
         false, "the browser's own objection stands"},
        {"another objection, a validated chain that is pinned", BrowserObjection::Other, validated, true,
         true, "pinned for the fallback host centre.example"},
        {"another objection, the refusal in the login's words", BrowserObjection::Other, refused, false,
         false, "The certificate has expired"},
    };
    for (const Case& c : cases) {
        const webview::CertificateDecision decision =
            pageCertificateDecision(c.objection, c.verdict, c.pinnedLeaf);
        EXPECT_EQ(decision.accept, c.accepted) << c.what;
        EXPECT_TRUE(decision.reason.contains(c.reason)) << c.what << ": " << decision.reason.toStdString();
    }
}
