#include "page_event_rules.h"

namespace orvanta::webview {

PageEventAction decidePageEvent(const PageEventFacts& facts) {
    if (!facts.pageShown) {
        return PageEventAction::Drop;
    }
    switch (facts.kind) {
        case PageEventFacts::Kind::Focus:
            if (facts.aboutContainer || facts.handingOver || !facts.nodeFocused || facts.lastToldFocus) {
                return PageEventAction::Drop;
            }
            return PageEventAction::Forward;
        case PageEventFacts::Kind::CaretOrSelection:
            // Heard before the focus, the caret would move the screen
            // reader's focus without a word, and the focus that follows would
            // then be no news to it.
            if (facts.handingOver) {
                return PageEventAction::Drop;
            }
            if (facts.nodeFocused && !facts.lastToldFocus && !facts.aboutContainer) {
                return PageEventAction::TellFocusInstead;
            }
            return PageEventAction::Forward;
        case PageEventFacts::Kind::Other:
            break;
    }
    return PageEventAction::Forward;
}

}  // namespace orvanta::webview
