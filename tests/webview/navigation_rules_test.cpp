/*
 * Checks which addresses a page may open, by running a table of URLs through pageMayOpen(), and
 * that the notice for a refused address mentions HTTPS without quoting any address.
 */
#include <gtest/gtest.h>

#include "navigation_rules.h"

using namespace orvanta::webview;

TEST(PageMayOpen, OnlyHttpsAndTheBrowsersOwnLocalSchemes) {
    struct Case {
        const char* url;
        bool allowed;
    };
    // Local hosts get no exception for plain http, and an empty URL is refused. Upper-case schemes
    // are judged like lower-case ones, as QUrl lowers them.
    const Case cases[] = {
        {"https://centre.example/center/dashboard.php", true},
        {"HTTPS://centre.example/", true},
        {"https://127.0.0.1:8443/", true},
        {"about:blank", true},
        {"blob:https://centre.example/4f1c", true},
        {"data:text/html,<p>x</p>", true},
        {"http://centre.example/center/dashboard.php", false},
        {"http://localhost:8080/", false},
        {"http://127.0.0.1/", false},
        {"HTTP://centre.example/", false},
        {"ftp://centre.example/file", false},
        {"file:///etc/passwd", false},
        {"mailto:office@centre.example", false},
        {"custom-app:open", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pageMayOpen(QUrl(c.url)), c.allowed) << c.url;
    }
}

TEST(NotHttpsNotice, SaysWhatHappenedWithoutTheAddress) {
    const QString notice = notHttpsNotice();
    EXPECT_TRUE(notice.contains("HTTPS"));
    EXPECT_FALSE(notice.contains("://"));
}
