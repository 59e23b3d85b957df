#include <gtest/gtest.h>

#include "cookie_rules.h"

using namespace orvanta::webview;

namespace {

CookieRecord session(QString name, QString value, QString domain, QString path = "/") {
    CookieRecord cookie;
    cookie.name = std::move(name);
    cookie.value = std::move(value);
    cookie.domain = std::move(domain);
    cookie.path = std::move(path);
    return cookie;
}

}  // namespace

TEST(CookieRecordProblem, RefusesWhatTheBrowserWouldDropSilently) {
    struct Case {
        const char* what;
        CookieRecord cookie;
        bool fit;
    };
    const Case cases[] = {
        {"ordinary session", session("PHPSESSID", "ab,-12", "centre.example"), true},
        {"address host", session("SID", "1", "127.0.0.1"), true},
        {"IPv6 host", session("SID", "1", "::1"), true},
        {"empty value", session("SID", "", "centre.example"), true},
        {"no name", session("", "v", "centre.example"), false},
        {"name with =", session("a=b", "v", "centre.example"), false},
        {"name with space", session("a b", "v", "centre.example"), false},
        {"value with ;", session("SID", "a;path=/x", "centre.example"), false},
        {"value with line feed", session("SID", "a\nb", "centre.example"), false},
        {"no host", session("SID", "v", ""), false},
        {"host with port", session("SID", "v", "centre.example:8443"), false},
        {"host with path", session("SID", "v", "centre.example/x"), false},
        {"relative path", session("SID", "v", "centre.example", "x"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(!cookieRecordProblem(c.cookie).has_value(), c.fit) << c.what;
    }
}

TEST(StoreCookie, IsHostOnlyWithTheRecordsAttributes) {
    CookieRecord record = session("PHPSESSID", "abc", "centre.example");
    const QNetworkCookie stored = toStoreCookie(record);
    EXPECT_TRUE(stored.domain().isEmpty());
    EXPECT_EQ(stored.path(), "/");
    EXPECT_TRUE(stored.isSessionCookie());
    EXPECT_TRUE(stored.isSecure());
    EXPECT_TRUE(stored.isHttpOnly());
    EXPECT_EQ(stored.sameSitePolicy(), QNetworkCookie::SameSite::Lax);
    EXPECT_EQ(cookieOrigin(record), QUrl("https://centre.example/"));
    EXPECT_EQ(cookieOrigin(session("SID", "1", "::1")), QUrl("https://[::1]/"));
}

TEST(ConfirmsRecord, MatchesOnlyTheSameCookieForTheSameHost) {
    const CookieRecord record = session("SID", "abc", "centre.example");
    QNetworkCookie added("SID", "abc");
    added.setPath("/");
    added.setDomain("centre.example");
    EXPECT_TRUE(confirmsRecord(added, record));
    added.setDomain(".centre.example");
    EXPECT_TRUE(confirmsRecord(added, record));
    added.setDomain("other.example");
    EXPECT_FALSE(confirmsRecord(added, record));
    added.setDomain("centre.example");
    added.setValue("old");
    EXPECT_FALSE(confirmsRecord(added, record));
    added.setValue("abc");
    added.setPath("/x");
    EXPECT_FALSE(confirmsRecord(added, record));
}
