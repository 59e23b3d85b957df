// What the moderator reads when the page's browser process fails.
#include <gtest/gtest.h>

#include <vector>

#include "page_faults.h"

namespace orvanta::webview {
namespace {

TEST(RenderProcessEndDescription, SaysHowTheProcessEnded) {
    struct Case {
        int status;
        int exitCode;
        QString expected;
    };
    const std::vector<Case> cases = {
        // The code of a crash or a kill is the signal's number.
        {3, 9, "The page's browser process was killed (signal 9, Killed; or lack of memory)."},
        {2, 11, "The page's browser process crashed (signal 11, Segmentation fault)."},
        {2, 9, "The page's browser process crashed (signal 9, Killed)."},
        {1, 1, "The page's browser process ended abnormally (exit code 1)."},
        {0, 0, "The page's browser process ended (exit code 0)."},
        // A status the engine may add later still reads as an end.
        {7, 4, "The page's browser process ended (exit code 4)."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(renderProcessEndDescription(c.status, c.exitCode), c.expected) << c.status;
    }
}

TEST(UnresponsiveDescription, NamesTheWait) {
    EXPECT_EQ(unresponsiveDescription(), "The page has not responded for 20 seconds.");
}

}  // namespace
}  // namespace orvanta::webview
