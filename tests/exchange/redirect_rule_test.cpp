#include <gtest/gtest.h>

#include "exchange/transport/redirect_rule.h"

namespace orvanta::app {
namespace {

using Action = RedirectStep::Action;

const QUrl kEndpoint("https://centre.a.test/center/api/center_login_api.php");

struct RedirectCase {
    const char* name;
    QByteArray method;
    int status;
    QByteArray location;
    int redirectsSoFar;
    Action action;
    QString target = {};
    QByteArray nextMethod = {};
    bool keepsBody = false;
    QString problem = {};
};

class RedirectRuleTable : public ::testing::TestWithParam<RedirectCase> {};

TEST_P(RedirectRuleTable, FollowsOnlyToHttpsAndAtMostFiveTimes) {
    const RedirectCase& c = GetParam();
    const RedirectStep step = nextRedirect(kEndpoint, c.method, c.status, c.location, c.redirectsSoFar);
    ASSERT_EQ(step.action, c.action) << step.problem.toStdString();
    if (c.action == Action::Follow) {
        EXPECT_EQ(step.target.toString(QUrl::FullyEncoded), c.target);
        EXPECT_EQ(step.method, c.nextMethod);
        EXPECT_EQ(step.keepsBody, c.keepsBody);
    }
    if (c.action == Action::Refuse) {
        EXPECT_TRUE(step.problem.contains(c.problem)) << step.problem.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RedirectRuleTable,
    ::testing::Values(
        RedirectCase{"OkIsTheResult", "POST", 200, "", 0, Action::Deliver},
        RedirectCase{"RedirectWithoutLocationIsTheResult", "POST", 302, "", 0, Action::Deliver},
        RedirectCase{"MultipleChoicesIsTheResult", "POST", 300, "/x", 0, Action::Deliver},
        RedirectCase{"NotModifiedIsTheResult", "GET", 304, "/x", 0, Action::Deliver},
        RedirectCase{"TemporaryKeepsThePost", "POST", 307, "/done", 0, Action::Follow,
                     "https://centre.a.test/done", "POST", true},
        RedirectCase{"PermanentKeepsThePost", "POST", 308, "https://www.a.test:8443/x?y=1", 0, Action::Follow,
                     "https://www.a.test:8443/x?y=1", "POST", true},
        RedirectCase{"MovedTurnsThePostIntoAGet", "POST", 301, "/moved", 0, Action::Follow,
                     "https://centre.a.test/moved", "GET", false},
        RedirectCase{"FoundTurnsThePostIntoAGet", "POST", 302, "/found", 0, Action::Follow,
                     "https://centre.a.test/found", "GET", false},
        RedirectCase{"SeeOtherTurnsThePostIntoAGet", "POST", 303, "/other", 0, Action::Follow,
                     "https://centre.a.test/other", "GET", false},
        RedirectCase{"SeeOtherKeepsAHead", "HEAD", 303, "/other", 0, Action::Follow,
                     "https://centre.a.test/other", "HEAD", true},
        RedirectCase{"MovedKeepsAGet", "GET", 301, "/moved", 0, Action::Follow, "https://centre.a.test/moved",
                     "GET", true},
        RedirectCase{"RelativePath", "POST", 307, "other.php", 0, Action::Follow,
                     "https://centre.a.test/center/api/other.php", "POST", true},
        RedirectCase{"SchemeRelative", "POST", 307, "//b.test/x", 0, Action::Follow, "https://b.test/x",
                     "POST", true},
        RedirectCase{"FragmentAndCredentialsAreDropped", "POST", 307, "https://user:pw@b.test/x#part", 0,
                     Action::Follow, "https://b.test/x", "POST", true},
        RedirectCase{"SpacesAndUtf8AreEncoded", "POST", 307, "/a b/\xC3\xA9", 0, Action::Follow,
                     "https://centre.a.test/a%20b/%C3%A9", "POST", true},
        RedirectCase{"FifthRedirectIsFollowed", "POST", 307, "/x", 4, Action::Follow,
                     "https://centre.a.test/x", "POST", true},
        RedirectCase{"SixthRedirectIsRefused",
                     "POST",
                     307,
                     "/x",
                     5,
                     Action::Refuse,
                     {},
                     {},
                     false,
                     "more than 5 times"},
        RedirectCase{"PlainHttpIsRefused",
                     "POST",
                     307,
                     "http://centre.a.test/x",
                     0,
                     Action::Refuse,
                     {},
                     {},
                     false,
                     "http://centre.a.test/x, which is not an HTTPS address"},
        RedirectCase{"OtherSchemeIsRefused",
                     "POST",
                     302,
                     "ftp://b.test/x",
                     0,
                     Action::Refuse,
                     {},
                     {},
                     false,
                     "not an HTTPS address"},
        RedirectCase{"NoHostIsRefused", "POST", 307, "https:///x", 0, Action::Refuse, {}, {}, false, "host"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RedirectRuleAddress, NamesNoCredentialsQueryOrFragment) {
    EXPECT_EQ(describeAddress(QUrl("https://user:secret@b.test:8443/x.php?session=abc#top")),
              "https://b.test:8443/x.php");
}

}  // namespace
}  // namespace orvanta::app
