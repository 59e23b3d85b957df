#include <gtest/gtest.h>

#include "engine/runtime_readiness.h"

using namespace orvanta::webview;

namespace {

// A process in which the web engine starts: an ordinary user, the helper and
// the resources where they belong.
EngineSurroundings ready() {
    EngineSurroundings here;
    here.helperPath = "/usr/lib/qt6/libexec/QtWebEngineProcess";
    here.helperExecutable = true;
    here.resourcesFolder = "/usr/share/qt6/resources";
    here.resourcesPresent = true;
    return here;
}

// With the defaults this is a process that must not start: root, with the sandbox still on. Either
// argument can lift that.
EngineSurroundings asRoot(QStringList switches = {}, bool sandboxVariableSet = false) {
    EngineSurroundings here = ready();
    here.superuser = true;
    here.browserSwitches = std::move(switches);
    here.sandboxVariableSet = sandboxVariableSet;
    return here;
}

}  // namespace

TEST(BrowserSwitches, SplitAsTheWebEngineSplitsItsVariable) {
    struct Case {
        const char* what;
        QString flags;
        QStringList switches;
    };
    const Case cases[] = {
        {"empty", QString(""), {}},
        {"split at spaces, runs of them too", QString(" --a  --b=1 "), {"--a", "--b=1"}},
        {"a quoted part stays whole",
         QString("\"--user-agent=a b c\" --no-sandbox"),
         {"--user-agent=a b c", "--no-sandbox"}},
        {"quotes inside a switch", QString("--rules=\"a b\""), {"--rules=a b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splitBrowserSwitches(c.flags), c.switches) << c.what;
        // What the client writes back splits into the same switches.
        EXPECT_EQ(splitBrowserSwitches(joinBrowserSwitches(c.switches)), c.switches) << c.what;
    }
}

// Nothing from outside widens the browser's trust or moves its traffic; the
// rest of what a user set is kept, and a locked build takes nothing at all.
TEST(BrowserSwitches, ThoseFromOutsideThatWidenTrustAreRefused) {
    struct Case {
        const char* what;
        std::optional<QString> flags;
        bool locked;
        QStringList kept;
        QStringList refused;
        bool ignored;
    };
    const Case cases[] = {
        {"unset", std::nullopt, false, {}, {}, false},
        {"harmless switches stay",
         QString("--disable-gpu --no-sandbox --log-level=0"),
         false,
         {"--disable-gpu", "--no-sandbox", "--log-level=0"},
         {},
         false},
        {"certificate checks",
         QString("--ignore-certificate-errors --ignore-certificate-errors-spki-list=abc --disable-gpu"),
         false,
         {"--disable-gpu"},
         {"--ignore-certificate-errors", "--ignore-certificate-errors-spki-list=abc"},
         false},
        {"the proxy and the resolver",
         QString("--proxy-server=http://evil:8080 --proxy-pac-url=http://evil/p.pac --proxy-bypass-list=* "
                 "--no-proxy-server \"--host-resolver-rules=MAP * evil\""),
         false,
         {},
         {"--proxy-server=http://evil:8080", "--proxy-pac-url=http://evil/p.pac", "--proxy-bypass-list=*",
          "--no-proxy-server", "--host-resolver-rules=MAP * evil"},
         false},
        {"origins, profile and remote control",
         QString("--disable-web-security --user-data-dir=/tmp/p --remote-debugging-port=9222 "
                 "--disable-features=IsolateOrigins"),
         false,
         {},
         {"--disable-web-security", "--user-data-dir=/tmp/p", "--remote-debugging-port=9222",
          "--disable-features=IsolateOrigins"},
         false},
        {"the sandbox's trust",
         QString("--single-process --disable-setuid-sandbox"),
         false,
         {},
         {"--single-process", "--disable-setuid-sandbox"},
         false},
        {"one dash, upper case",
         QString("-IGNORE-CERTIFICATE-ERRORS -Proxy-Server=x"),
         false,
         {},
         {"-IGNORE-CERTIFICATE-ERRORS", "-Proxy-Server=x"},
         false},
        {"a value that merely mentions one stays",
         QString("--user-agent=--ignore-certificate-errors"),
         false,
         {"--user-agent=--ignore-certificate-errors"},
         {},
         false},
        {"a locked build reads nothing",
         QString("--no-sandbox --ignore-certificate-errors"),
         true,
         {},
         {},
         true},
        {"a locked build with the variable unset", std::nullopt, true, {}, {}, false},
    };
    for (const Case& c : cases) {
        const OutsideSwitches outside = screenOutsideSwitches(c.flags, c.locked);
        EXPECT_EQ(outside.kept, c.kept) << c.what;
        EXPECT_EQ(outside.refused, c.refused) << c.what;
        EXPECT_EQ(outside.ignored, c.ignored) << c.what;
    }
}

// The pages go the login's way: its proxy, and directly to the hosts its
// no_proxy list names (each with the hosts under it) and nowhere else, the
// loopback included.
TEST(BrowserSwitches, ThePagesProxyIsTheLogins) {
    const auto proxy = [](PageProxy::Type type, QStringList direct = {}) {
        PageProxy made;
        made.type = type;
        made.host = QStringLiteral("proxy.centre.example");
        made.port = 3128;
        made.user = QStringLiteral("moderator");
        made.password = QStringLiteral("s3cret");
        made.directHosts = std::move(direct);
        return made;
    };
    PageProxy ipv6 = proxy(PageProxy::Type::Http);
    ipv6.host = QStringLiteral("::1");
    struct Case {
        const char* what;
        PageProxy proxy;
        QStringList switches;
    };
    const Case cases[] = {
        {"direct", proxy(PageProxy::Type::Direct), {"--no-proxy-server"}},
        {"an HTTP proxy",
         proxy(PageProxy::Type::Http),
         {"--proxy-server=http://proxy.centre.example:3128", "--proxy-bypass-list=<-loopback>"}},
        {"a SOCKS5 proxy, hosts reached directly",
         proxy(PageProxy::Type::Socks5, {"intranet.example", "10.1.2.3"}),
         {"--proxy-server=socks5://proxy.centre.example:3128",
          "--proxy-bypass-list=<-loopback>;intranet.example;*.intranet.example;10.1.2.3;*.10.1.2.3"}},
        {"every host directly", proxy(PageProxy::Type::Http, {"a.example", "*"}), {"--no-proxy-server"}},
        {"an entry that would start a rule of its own is left out",
         proxy(PageProxy::Type::Http, {"a.example;*", "b example"}),
         {"--proxy-server=http://proxy.centre.example:3128", "--proxy-bypass-list=<-loopback>"}},
        {"an IPv6 proxy and host",
         [&] {
             PageProxy made = ipv6;
             made.directHosts = {"fd00::1"};
             return made;
         }(),
         {"--proxy-server=http://[::1]:3128", "--proxy-bypass-list=<-loopback>;[fd00::1];*.[fd00::1]"}},
        {"an unusable proxy leads nowhere",
         proxy(PageProxy::Type::Unusable),
         {"--proxy-server=http://unusable-proxy.invalid:9", "--proxy-bypass-list=<-loopback>"}},
    };
    for (const Case& c : cases) {
        const QStringList switches = pageProxySwitches(c.proxy);
        EXPECT_EQ(switches, c.switches) << c.what;
        // Credentials are answered when the proxy asks, never written here.
        EXPECT_FALSE(switches.join(u' ').contains(QStringLiteral("s3cret"))) << c.what;
    }
}

TEST(BrowserSwitches, TheBrowserGetsTheQuietSwitchWhatIsKeptAndLastTheProxy) {
    PageProxy direct;
    OutsideSwitches outside;
    outside.kept = {"--disable-gpu"};
    EXPECT_EQ(switchesForTheBrowser(true, outside, direct),
              QStringList({"--log-level=3", "--disable-gpu", "--no-proxy-server"}));
    EXPECT_EQ(switchesForTheBrowser(false, outside, direct),
              QStringList({"--disable-gpu", "--no-proxy-server"}));
    // A user's own logging switch is kept in place of the quiet one.
    outside.kept = {"--enable-logging", "--v=1"};
    EXPECT_EQ(switchesForTheBrowser(true, outside, direct),
              QStringList({"--enable-logging", "--v=1", "--no-proxy-server"}));
}

TEST(EngineReadiness, RootNeedsTheSandboxTurnedOff) {
    struct Case {
        const char* what;
        EngineSurroundings surroundings;
        bool starts;
    };
    // The switch counts by its whole name, with one or two dashes and with or without a value. So
    // --no-sandbox=1 turns the sandbox off, while --no-sandboxing and a mention inside another
    // switch's value do not.
    const Case cases[] = {
        {"an ordinary user", ready(), true},
        {"root without the variable or a switch", asRoot(), false},
        {"root with QTWEBENGINE_DISABLE_SANDBOX set", asRoot({}, true), true},
        {"root with --no-sandbox", asRoot({"--disable-gpu", "--no-sandbox"}), true},
        {"root with -no-sandbox", asRoot({"-no-sandbox"}), true},
        {"root with --no-sandbox and a value", asRoot({"--no-sandbox=1"}), true},
        {"root with a longer switch of that beginning", asRoot({"--no-sandboxing"}), false},
        {"root with a switch that merely mentions it", asRoot({"--rules=--no-sandbox"}), false},
    };
    for (const Case& c : cases) {
        const std::optional<QString> problem = whyTheEngineCannotStart(c.surroundings);
        EXPECT_EQ(!problem.has_value(), c.starts) << c.what;
        // The reason must name both the cause and the variable that resolves it, so the reader can
        // act on it.
        if (problem) {
            EXPECT_TRUE(problem->contains("as root")) << c.what;
            EXPECT_TRUE(problem->contains("QTWEBENGINE_DISABLE_SANDBOX=1")) << c.what;
        }
    }
}

TEST(EngineReadiness, AMissingPartIsNamedWithWhereItWasLookedFor) {
    // Root with the sandbox on as well, so two things are wrong at once; the missing helper must
    // be named even then.
    EngineSurroundings noHelper = asRoot();
    noHelper.helperPath = "/opt/none/QtWebEngineProcess";
    noHelper.helperExecutable = false;
    EngineSurroundings noResources = ready();
    noResources.resourcesFolder = "/opt/none/resources";
    noResources.resourcesPresent = false;
    struct Case {
        const char* what;
        EngineSurroundings surroundings;
        QStringList mentions;
    };
    const Case cases[] = {
        {"no helper program, whoever runs it",
         noHelper,
         {"helper program /opt/none/QtWebEngineProcess is missing", "Install", "QTWEBENGINEPROCESS_PATH"}},
        {"no resources",
         noResources,
         {"resources are missing from /opt/none/resources", "Install", "QTWEBENGINE_RESOURCES_PATH"}},
    };
    for (const Case& c : cases) {
        const std::optional<QString> problem = whyTheEngineCannotStart(c.surroundings);
        // Stops the test here if there is no reason, because the lines below dereference it.
        ASSERT_TRUE(problem.has_value()) << c.what;
        // The reason has to stay on a single line.
        EXPECT_FALSE(problem->contains('\n')) << c.what;
        for (const QString& mention : c.mentions) {
            EXPECT_TRUE(problem->contains(mention)) << c.what << ": " << qPrintable(*problem);
        }
    }
}
