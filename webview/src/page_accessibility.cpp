#include "page_accessibility.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <chrono>

#include "browser_display.h"
#include "page_accessible.h"
#include "page_event_rules.h"

namespace orvanta::webview {

namespace {

// Off unless asked for: what the page's events became on their way to the
// screen readers.
Q_LOGGING_CATEGORY(lcPageAccessibility, "orvanta.webview.accessibility", QtWarningMsg)

// How long the page may take to say where the keyboard landed before the
// node it reports as focused is told instead.
constexpr std::chrono::milliseconds kFocusReportWait{300};

struct EventFilter {
    QAccessible::UpdateHandler next = nullptr;
    bool installed = false;
    // The proxy whose focus the screen readers heard last; none once the
    // focus was told elsewhere.
    QAccessible::Id toldFocus = 0;
    // How many page focus events went out, to tell whether the page spoke up
    // after a handover.
    quint64 focusTold = 0;
    int handingOver = 0;
};

EventFilter& filter() {
    static EventFilter state;
    return state;
}

void passOn(QAccessibleEvent* event) {
    // Qt has one handler: while this one is out of the way, the event goes
    // where it would have gone without it.
    const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(filter().next);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

// The same event about `target`, the node's proxy.
void passOnAbout(QAccessibleEvent* event, QAccessibleInterface* target) {
    if (target == event->accessibleInterface()) {
        passOn(event);
        return;
    }
    switch (event->type()) {
        case QAccessible::TextCaretMoved: {
            QAccessibleTextCursorEvent moved(
                target, static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition());
            passOn(&moved);
            return;
        }
        case QAccessible::TextSelectionChanged: {
            const auto* selection = static_cast<QAccessibleTextSelectionEvent*>(event);
            QAccessibleTextSelectionEvent selected(target, selection->selectionStart(),
                                                   selection->selectionEnd());
            passOn(&selected);
            return;
        }
        case QAccessible::TextInserted: {
            const auto* insert = static_cast<QAccessibleTextInsertEvent*>(event);
            QAccessibleTextInsertEvent inserted(target, insert->changePosition(), insert->textInserted());
            passOn(&inserted);
            return;
        }
        case QAccessible::TextRemoved: {
            const auto* remove = static_cast<QAccessibleTextRemoveEvent*>(event);
            QAccessibleTextRemoveEvent removed(target, remove->changePosition(), remove->textRemoved());
            passOn(&removed);
            return;
        }
        case QAccessible::TextUpdated: {
            const auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
            QAccessibleTextUpdateEvent updated(target, update->changePosition(), update->textRemoved(),
                                               update->textInserted());
            passOn(&updated);
            return;
        }
        case QAccessible::ValueChanged: {
            QAccessibleValueChangeEvent changed(target,
                                                static_cast<QAccessibleValueChangeEvent*>(event)->value());
            passOn(&changed);
            return;
        }
        case QAccessible::StateChanged: {
            QAccessibleStateChangeEvent changed(
                target, static_cast<QAccessibleStateChangeEvent*>(event)->changedStates());
            passOn(&changed);
            return;
        }
        case QAccessible::TableModelChanged: {
            const auto* model = static_cast<QAccessibleTableModelChangeEvent*>(event);
            QAccessibleTableModelChangeEvent changed(target, model->modelChangeType());
            changed.setFirstRow(model->firstRow());
            changed.setFirstColumn(model->firstColumn());
            changed.setLastRow(model->lastRow());
            changed.setLastColumn(model->lastColumn());
            passOn(&changed);
            return;
        }
        default: {
            QAccessibleEvent same(target, event->type());
            passOn(&same);
            return;
        }
    }
}

struct Place {
    bool inPage = false;
    bool shown = false;
    bool container = false;
    // What screen readers hear of: the node's proxy for a page's node.
    QAccessibleInterface* told = nullptr;
    PageViewAccessible* page = nullptr;
};

// Where an event's interface stands: inside a page or not, whether that
// page is shown, and whether it is the page's container rather than one of
// its nodes.
Place placeOf(QAccessibleInterface* iface) {
    if (PageViewAccessible* page = PageViewAccessible::from(iface)) {
        return {true, page->display() != nullptr, true, iface, page};
    }
    if (PageViewAccessible* page = PageViewAccessible::pageOfProxy(iface)) {
        return {true, page->display() != nullptr, false, iface, page};
    }
    QObject* object = iface->object();
    if (object != nullptr && object->inherits("QtWebEngineCore::RenderWidgetHostViewQtDelegateItem")) {
        // The engine's item that draws the page: its interface only repeats
        // the view's.
        auto* drawing = static_cast<QQuickItem*>(object);
        PageViewAccessible* page =
            PageViewAccessible::from(QAccessible::queryAccessibleInterface(drawing->parentItem()));
        return {true, page != nullptr && page->display() != nullptr, true, iface, page};
    }
    if (PageViewAccessible* page = PageViewAccessible::pageOfNode(iface)) {
        return {true, page->display() != nullptr, false, page->proxyFor(iface), page};
    }
    if (PageViewAccessible::isNodeOfUnshownPage(iface) ||
        (object != nullptr && object->inherits("QQuickWebEngineView"))) {
        return {true, false, true, iface};
    }
    return {};
}

PageEventFacts::Kind kindOf(const QAccessibleEvent* event) {
    switch (event->type()) {
        case QAccessible::Focus:
            return PageEventFacts::Kind::Focus;
        case QAccessible::TextCaretMoved:
        case QAccessible::TextSelectionChanged:
            return PageEventFacts::Kind::CaretOrSelection;
        default:
            return PageEventFacts::Kind::Other;
    }
}

void tellFocus(const Place& place) {
    filter().toldFocus = QAccessible::uniqueId(place.told);
    ++filter().focusTold;
    if (BrowserDisplay* display = place.page != nullptr ? place.page->display() : nullptr) {
        display->pageFocusTold();
    }
}

void filterEvent(QAccessibleEvent* event) {
    QAccessibleInterface* iface = event->accessibleInterface();
    if (iface == nullptr || !iface->isValid()) {
        passOn(event);
        return;
    }
    const Place place = placeOf(iface);
    if (!place.inPage) {
        if (event->type() == QAccessible::Focus) {
            filter().toldFocus = 0;
        }
        passOn(event);
        return;
    }
    PageEventFacts facts;
    facts.kind = kindOf(event);
    facts.pageShown = place.shown;
    facts.aboutContainer = place.container;
    facts.nodeFocused = place.told->state().focused;
    facts.lastToldFocus = filter().toldFocus != 0 && filter().toldFocus == QAccessible::uniqueId(place.told);
    facts.handingOver = filter().handingOver > 0;
    const PageEventAction action = decidePageEvent(facts);
    qCDebug(lcPageAccessibility) << "event" << event->type() << "role" << iface->role() << "focused"
                                 << facts.nodeFocused << "shown" << facts.pageShown << "container"
                                 << facts.aboutContainer << "action" << static_cast<int>(action);
    switch (action) {
        case PageEventAction::Drop:
            return;
        case PageEventAction::Forward:
            if (facts.kind == PageEventFacts::Kind::Focus) {
                tellFocus(place);
            }
            passOnAbout(event, place.told);
            return;
        case PageEventAction::TellFocusInstead: {
            tellFocus(place);
            QAccessibleEvent focus(place.told, QAccessible::Focus);
            passOn(&focus);
            return;
        }
    }
}

}  // namespace

void usePageInterfaces() {
    // The web engine puts its own factory in the list as it makes its first
    // view; taken out and put in again, ours comes after it, which is the
    // one asked first.
    QAccessible::removeFactory(&pageAccessibleFactory);
    QAccessible::installFactory(&pageAccessibleFactory);
    if (!filter().installed) {
        filter().installed = true;
        filter().next = QAccessible::installUpdateHandler(&filterEvent);
    }
}

void showPageToAssistiveTechnology(QQuickItem* page) {
    usePageInterfaces();
    // The page made ahead of need has the engine's own interface already;
    // dropped, it is made again by the factory above, under a name that no
    // screen reader has heard of before it hung in the dashboard.
    QAccessibleInterface* current = QAccessible::queryAccessibleInterface(page);
    if (current != nullptr && PageViewAccessible::from(current) == nullptr) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(current));
    }
    if (QAccessible::isActive()) {
        // Qt 6.4's bridge sends a reordering with a malformed signature: the
        // view is told as a child made.
        QAccessibleEvent told(page, QAccessible::ObjectCreated);
        QAccessible::updateAccessibility(&told);
    }
}

void hidePageFromAssistiveTechnology() {
    filter().toldFocus = 0;
}

void pageTakesKeyboard(BrowserDisplay* display, Qt::FocusReason reason) {
    // The engine says the focus it had before as the keyboard comes, from
    // inside the delivery of the focus; what it says later is where the
    // focus landed.
    ++filter().handingOver;
    QTimer::singleShot(0, QCoreApplication::instance(), [] { --filter().handingOver; });
    // The page's earlier focus may have been told while it had the keyboard
    // before: it is news again now.
    filter().toldFocus = 0;
    if (!QAccessible::isActive() || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
        return;
    }
    QTimer::singleShot(kFocusReportWait, display,
                       [display = QPointer<BrowserDisplay>(display), told = filter().focusTold] {
                           QQuickItem* page = display ? display->shownPage() : nullptr;
                           if (page == nullptr || !display->hasActiveFocus() || filter().focusTold != told) {
                               return;
                           }
                           QAccessibleInterface* view = QAccessible::queryAccessibleInterface(page);
                           QAccessibleInterface* focused = view != nullptr ? view->focusChild() : nullptr;
                           if (focused != nullptr && focused->isValid() && focused->state().focused) {
                               QAccessibleEvent focus(focused, QAccessible::Focus);
                               QAccessible::updateAccessibility(&focus);
                           }
                       });
}

void announceFromPage(QQuickItem* page, const QString& text) {
    if (!QAccessible::isActive() || page == nullptr) {
        return;
    }
    if (PageViewAccessible* view = PageViewAccessible::from(QAccessible::queryAccessibleInterface(page))) {
        view->announce(text);
    }
}

}  // namespace orvanta::webview
