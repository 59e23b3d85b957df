#pragma once

namespace orvanta::webview {

// What is known of one accessibility event from the page's part of the tree
// when it is about to go to the screen readers.
struct PageEventFacts {
    enum class Kind { Focus, CaretOrSelection, Other };
    Kind kind = Kind::Other;
    // The page hangs in the dashboard where it is drawn. A page made ahead of
    // need, not yet shown, is not: a screen reader that heard of its nodes
    // then would keep them as a window of their own.
    bool pageShown = true;
    // The event is about the page's container, not one of its nodes: its
    // focus is only the keyboard passing through to the page.
    bool aboutContainer = false;
    // The node says it has the focus now.
    bool nodeFocused = false;
    // The screen readers were last told that this node took the focus.
    bool lastToldFocus = false;
    // The keyboard is just being handed to the page: the browser still
    // names the node it had focused before, and says where the focus lands
    // next.
    bool handingOver = false;
};

enum class PageEventAction {
    Forward,
    Drop,
    // The browser says the caret moved in a field before it says the field
    // took the focus, and a screen reader that hears of the caret first
    // moves its focus there without a word: the event goes out as the
    // field's focus instead, and the later focus event is then one already
    // told.
    TellFocusInstead,
};

PageEventAction decidePageEvent(const PageEventFacts& facts);

}  // namespace orvanta::webview
