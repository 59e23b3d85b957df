/*
 * Checks the decision whether the web engine can start, made from a plain description of the
 * process rather than from the machine itself. browserSwitches() first settles which switches
 * count, and whyTheEngineCannotStart() then gives a reason or nothing. The helpers build one
 * description that starts and one run by root, and each test changes only what it is about.
 */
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

TEST(BrowserSwitches, AreTheEnginesFlagsWhenSetAndTheApplicationsArgumentsOtherwise) {
    struct Case {
        const char* what;
        // Unset and empty differ: unset falls back to the application's arguments, while an empty
        // string counts as set and yields no switches.
        std::optional<QString> flags;
        QStringList arguments;
        QStringList switches;
    };
    const Case cases[] = {
        {"no flags: the arguments after the program name",
         std::nullopt,
         {"orvanta", "--no-sandbox"},
         {"--no-sandbox"}},
        {"flags set: the arguments no longer count", QString("--a"), {"orvanta", "--no-sandbox"}, {"--a"}},
        {"flags set but empty", QString(""), {"orvanta", "--no-sandbox"}, {}},
        {"split at spaces, runs of them too", QString(" --a  --b=1 "), {"orvanta"}, {"--a", "--b=1"}},
        {"a quoted part stays whole",
         QString("\"--host-resolver-rules=MAP *.test 127.0.0.1\" --no-sandbox"),
         {"orvanta"},
         {"--host-resolver-rules=MAP *.test 127.0.0.1", "--no-sandbox"}},
        {"quotes inside a switch", QString("--rules=\"a b\""), {"orvanta"}, {"--rules=a b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(browserSwitches(c.flags, c.arguments), c.switches) << c.what;
    }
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
