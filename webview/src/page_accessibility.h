// What the display control does for screen readers: hangs the page it shows
// where they look for it, passes the page's events on in an order they
// understand, and says the page's announcements.
#pragma once

#include <QString>
#include <Qt>

class QQuickItem;

namespace orvanta::webview {

class BrowserDisplay;

// Installs, for the process, the page's interfaces (first in Qt's list of
// factories) and the filter of the page's events. The display control does
// so as it is made, and again as it shows a page, since the web engine adds
// its own factory as it makes its first view.
void usePageInterfaces();

// `page` is now shown: from here on screen readers meet its nodes under the
// display control.
void showPageToAssistiveTechnology(QQuickItem* page);
// The shown page is let go of.
void hidePageFromAssistiveTechnology();

// The keyboard is coming to the page shown by `display`, for `reason`. What
// the web engine says of the focus as it comes is the focus it had before.
// Where the focus lands is said when the page says it: by Tab or Shift+Tab
// it always moves to an element and says so; for any other reason it may
// keep its element and say nothing, and then what it reports as focused is
// told a moment later.
void pageTakesKeyboard(BrowserDisplay* display, Qt::FocusReason reason);

// Says `text` for the shown page `page`, without moving the focus.
void announceFromPage(QQuickItem* page, const QString& text);

}  // namespace orvanta::webview
