/*
 * Checks the two rules applied to a session cookie before it reaches the browser: whether the
 * record can be stored unaltered, and which address it is stored under. The first test runs a
 * table of records through cookieRecordProblem(), where no result means fit, and also makes sure
 * that a reported problem does not give away the cookie's value. The second covers cookieOrigin()
 * for a host name and an IPv6 address.
 */
#include <gtest/gtest.h>

#include "cookie_record.h"
#include "cookie_rules.h"

using namespace orvanta::webview;
using orvanta::webview::testing::session;

// The browser's own limits, found by storing each of these in it: it drops
// or alters every cookie marked unfit here, and stores the fit ones as given.
TEST(CookieRecordProblem, RefusesWhatTheBrowserWouldDropSilently) {
    // The name's 9 bytes and these 4087 make the 4096 allowed; one more character is too many.
    const QString longestId(4087, u'x');     // with "PHPSESSID": 4096 bytes
    // One QChar but two bytes, which tells counting bytes from counting characters: 9 + 4086 + 2
    // is 4097 bytes and unfit, though it is only 4096 characters.
    const QString e = QString(QChar(0xe9));  // two bytes of UTF-8
    struct Case {
        const char* what;
        CookieRecord cookie;
        bool fit;
    };
    // Each unfit row breaks a single rule, so a failure points to that rule. The literal with \x7f
    // is split because the following b would otherwise be read as another hex digit.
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
        {"value with tab inside", session("SID", "a\tb", "centre.example"), false},
        {"value with delete",
         session("SID",
                 "a\x7f"
                 "b",
                 "centre.example"),
         false},
        {"value with space inside", session("SID", "a b", "centre.example"), true},
        {"value with space at its start", session("SID", " ab", "centre.example"), false},
        {"value with space at its end", session("SID", "ab ", "centre.example"), false},
        {"value of spaces only", session("SID", "   ", "centre.example"), false},
        {"value with tab at its end", session("SID", "ab\t", "centre.example"), false},
        {"value with quotes, comma, backslash", session("SID", "\"a,b\\c\"", "centre.example"), true},
        {"value beyond ASCII", session("SID", QString(QChar(0xa0)) + e + "b", "centre.example"), true},
        {"name and value of 4096 bytes", session("PHPSESSID", longestId, "centre.example"), true},
        {"name and value of 4097 bytes", session("PHPSESSID", longestId + "x", "centre.example"), false},
        {"4096 bytes counted in UTF-8", session("PHPSESSID", longestId.left(4085) + e, "centre.example"),
         true},
        {"4097 bytes counted in UTF-8", session("PHPSESSID", longestId.left(4086) + e, "centre.example"),
         false},
        {"long name, empty value", session(QString(4096, u'n'), "", "centre.example"), true},
        {"longer name, empty value", session(QString(4097, u'n'), "", "centre.example"), false},
        {"no host", session("SID", "v", ""), false},
        {"host with port", session("SID", "v", "centre.example:8443"), false},
        {"host with path", session("SID", "v", "centre.example/x"), false},
        {"relative path", session("SID", "v", "centre.example", "x"), false},
    };
    for (const Case& c : cases) {
        const std::optional<QString> problem = cookieRecordProblem(c.cookie);
        EXPECT_EQ(!problem.has_value(), c.fit) << c.what;
        // The description is shown on the screen: it never holds the value.
        if (problem && c.cookie.value.trimmed().size() >= 3) {
            // Values under three characters are left out, since a single letter such as "v" can
            // occur in the description's own words.
            EXPECT_FALSE(problem->contains(c.cookie.value.trimmed())) << c.what;
        }
    }
}

TEST(CookieOrigin, IsTheSecureOriginOfTheRecordsHost) {
    EXPECT_EQ(cookieOrigin(session("PHPSESSID", "abc", "centre.example")), QUrl("https://centre.example/"));
    // An IPv6 address needs brackets in a URL, although the record holds it without them.
    EXPECT_EQ(cookieOrigin(session("SID", "1", "::1")), QUrl("https://[::1]/"));
}
