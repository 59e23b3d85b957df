/*
 * Checks how a cookie record becomes a browser cookie, and when a cookie is taken as the one a
 * record describes. Both cases start from a record made by the session helper, and the second
 * varies one field of a matching cookie at a time.
 */
#include <gtest/gtest.h>

#include "cookie_record.h"
#include "engine/store_cookie.h"

using namespace orvanta::webview;
using orvanta::webview::testing::session;

TEST(StoreCookie, IsHostOnlyWithTheRecordsAttributes) {
    CookieRecord record = session("PHPSESSID", "abc", "centre.example");
    const QNetworkCookie stored = toStoreCookie(record);
    // With no domain set the cookie stays with its own host.
    EXPECT_TRUE(stored.domain().isEmpty());
    EXPECT_EQ(stored.path(), "/");
    EXPECT_TRUE(stored.isSessionCookie());
    EXPECT_TRUE(stored.isSecure());
    EXPECT_TRUE(stored.isHttpOnly());
    EXPECT_EQ(stored.sameSitePolicy(), QNetworkCookie::SameSite::Lax);
}

TEST(ConfirmsRecord, MatchesOnlyTheSameCookieForTheSameHost) {
    const CookieRecord record = session("SID", "abc", "centre.example");
    QNetworkCookie added("SID", "abc");
    added.setPath("/");
    added.setDomain("centre.example");
    EXPECT_TRUE(confirmsRecord(added, record));
    // A leading dot on the domain does not break the match.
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
