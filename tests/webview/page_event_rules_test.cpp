// Which of the page's accessibility events go to the screen readers, and in
// what form.
#include <gtest/gtest.h>

#include <vector>

#include "page_event_rules.h"

namespace orvanta::webview {
namespace {

using Kind = PageEventFacts::Kind;

// Checks how decidePageEvent sorts an event into forward, drop, or tell the focus instead, from a
// few facts about it. facts() fills in three of them and leaves the others at the struct's
// defaults; some cases then change one more field. Nothing carries over between rows: what was
// told before comes in as `lastToldFocus`.
PageEventFacts facts(Kind kind, bool focused, bool told = false) {
    PageEventFacts made;
    made.kind = kind;
    made.nodeFocused = focused;
    made.lastToldFocus = told;
    return made;
}

TEST(DecidePageEvent, TellsEachFocusOnceAndBeforeItsCaret) {
    struct Case {
        const char* name;
        PageEventFacts facts;
        PageEventAction expected;
    };
    // Differs from the first row in `pageShown` alone, which turns Forward into Drop.
    PageEventFacts notShown = facts(Kind::Focus, true);
    notShown.pageShown = false;
    PageEventFacts notShownOther = facts(Kind::Other, false);
    notShownOther.pageShown = false;
    PageEventFacts container = facts(Kind::Focus, true);
    container.aboutContainer = true;
    PageEventFacts handover = facts(Kind::Focus, true);
    handover.handingOver = true;
    // Without `handingOver` these facts give TellFocusInstead; the handover wins, so the caret
    // cannot bring in the old focus.
    PageEventFacts caretInHandover = facts(Kind::CaretOrSelection, true);
    caretInHandover.handingOver = true;
    // Being about the container drops a focus event but not a caret, which is forwarded as it is
    // instead of being turned into a focus.
    PageEventFacts caretOfContainer = facts(Kind::CaretOrSelection, true);
    caretOfContainer.aboutContainer = true;
    const std::vector<Case> cases = {
        {"a node that takes the focus", facts(Kind::Focus, true), PageEventAction::Forward},
        {"the same node again", facts(Kind::Focus, true, true), PageEventAction::Drop},
        {"a node that no longer has the focus", facts(Kind::Focus, false), PageEventAction::Drop},
        {"the caret of a field heard of before its focus", facts(Kind::CaretOrSelection, true),
         PageEventAction::TellFocusInstead},
        {"the caret of the field told focused", facts(Kind::CaretOrSelection, true, true),
         PageEventAction::Forward},
        {"the caret of a field without the focus", facts(Kind::CaretOrSelection, false),
         PageEventAction::Forward},
        {"a state change", facts(Kind::Other, true), PageEventAction::Forward},
        {"a page made ahead of need, not shown", notShown, PageEventAction::Drop},
        {"anything else of such a page", notShownOther, PageEventAction::Drop},
        {"the page's container taking the focus on its way in", container, PageEventAction::Drop},
        {"the old focus said as the keyboard comes", handover, PageEventAction::Drop},
        {"a caret as the keyboard comes", caretInHandover, PageEventAction::Drop},
        {"the container's caret", caretOfContainer, PageEventAction::Forward},
    };
    // A failure prints the row's name, as the line is the same for all rows, and the remaining
    // rows still run.
    for (const Case& c : cases) {
        EXPECT_EQ(decidePageEvent(c.facts), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace orvanta::webview
